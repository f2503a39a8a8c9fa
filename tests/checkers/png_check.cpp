// Checks a batch-mode screenshot: its size, and either that each half (the
// two stereo views) shows the demonstration's background with a scene over
// it, or (--color R G B) that every pixel has the one colour given.
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// The demonstration's clear colour (0, 0.3, 0.5) as stored bytes.
constexpr int BACKGROUND[3] = {0, 77, 128};
constexpr int TOLERANCE = 2;
// A drawn scene covers part of each view, leaving part of the background,
// and its coloured cubes give many distinct colours.
constexpr double MIN_BACKGROUND = 0.02;
constexpr double MAX_BACKGROUND = 0.90;
constexpr size_t MIN_COLOURS = 16;

bool IsBackground(const RGBQUAD& c) {
    return std::abs(c.rgbRed - BACKGROUND[0]) <= TOLERANCE &&
           std::abs(c.rgbGreen - BACKGROUND[1]) <= TOLERANCE &&
           std::abs(c.rgbBlue - BACKGROUND[2]) <= TOLERANCE;
}

// Answers 1 when the columns [x0, x1) look like a drawn view.
int CheckView(FIBITMAP* image, unsigned x0, unsigned x1, unsigned height, const char* name) {
    size_t background = 0;
    std::set<unsigned> colours;
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = x0; x < x1; ++x) {
            RGBQUAD c = {};
            FreeImage_GetPixelColor(image, x, y, &c);
            if (IsBackground(c)) ++background;
            colours.insert((unsigned(c.rgbRed) << 16) | (unsigned(c.rgbGreen) << 8) | c.rgbBlue);
        }
    }
    const double share = double(background) / double((x1 - x0) * height);
    std::printf("%s view: %.1f%% background, %zu colours\n", name, share * 100.0, colours.size());
    if (share < MIN_BACKGROUND || share > MAX_BACKGROUND) {
        std::printf("%s view: background share outside %.0f%%..%.0f%%\n", name,
                    MIN_BACKGROUND * 100.0, MAX_BACKGROUND * 100.0);
        return 0;
    }
    if (colours.size() < MIN_COLOURS) {
        std::printf("%s view: fewer than %zu colours\n", name, MIN_COLOURS);
        return 0;
    }
    return 1;
}

// Answers 1 when every pixel is the colour given (0..255 each).
int CheckUniform(FIBITMAP* image, unsigned width, unsigned height, const int colour[3]) {
    for (unsigned y = 0; y < height; ++y) {
        for (unsigned x = 0; x < width; ++x) {
            RGBQUAD c = {};
            FreeImage_GetPixelColor(image, x, y, &c);
            if (std::abs(c.rgbRed - colour[0]) > TOLERANCE ||
                std::abs(c.rgbGreen - colour[1]) > TOLERANCE ||
                std::abs(c.rgbBlue - colour[2]) > TOLERANCE) {
                std::printf("pixel (%u, %u) is (%d, %d, %d), expected (%d, %d, %d)\n", x, y,
                            c.rgbRed, c.rgbGreen, c.rgbBlue, colour[0], colour[1], colour[2]);
                return 0;
            }
        }
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const bool uniform = argc == 8 && std::strcmp(argv[4], "--color") == 0;
    if (argc != 4 && !uniform) {
        std::fprintf(stderr, "usage: %s FILE.png WIDTH HEIGHT [--color R G B]\n", argv[0]);
        return 2;
    }
    const unsigned width = static_cast<unsigned>(std::atoi(argv[2]));
    const unsigned height = static_cast<unsigned>(std::atoi(argv[3]));
    FreeImage_Initialise(FALSE);
    int ok = 0;
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, argv[1], 0);
    FIBITMAP* image = loaded ? FreeImage_ConvertTo24Bits(loaded) : nullptr;
    if (!image) {
        std::printf("%s: not a readable PNG\n", argv[1]);
    } else if (FreeImage_GetWidth(image) != width || FreeImage_GetHeight(image) != height) {
        std::printf("%s: %u x %u, expected %u x %u\n", argv[1], FreeImage_GetWidth(image),
                    FreeImage_GetHeight(image), width, height);
    } else if (uniform) {
        const int colour[3] = {std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
        ok = CheckUniform(image, width, height, colour);
    } else {
        const int left = CheckView(image, 0, width / 2, height, "left");
        const int right = CheckView(image, width / 2, width, height, "right");
        ok = left && right;
    }
    if (image) FreeImage_Unload(image);
    if (loaded) FreeImage_Unload(loaded);
    FreeImage_DeInitialise();
    return ok ? 0 : 1;
}

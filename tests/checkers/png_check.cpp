// Checks a batch-mode screenshot: its size, and either that each half (the
// two stereo views) shows the demonstration's background with a scene over
// it, or (--color R G B) that every pixel has the one colour given, or
// (--same OTHER.png MAX) that at most MAX pixels differ from another picture.
#include <FreeImage.h>

#include <algorithm>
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

// Counts the pixels that differ from another picture of the same size and
// says how many and by how much; answers 1 when at most `allowed` differ.
int CheckSame(FIBITMAP* image, unsigned width, unsigned height, const char* otherName,
              long allowed) {
    FIBITMAP* loaded = FreeImage_Load(FIF_PNG, otherName, 0);
    FIBITMAP* other = loaded ? FreeImage_ConvertTo24Bits(loaded) : nullptr;
    int ok = 0;
    if (!other) {
        std::printf("%s: not a readable PNG\n", otherName);
    } else if (FreeImage_GetWidth(other) != width || FreeImage_GetHeight(other) != height) {
        std::printf("%s: %u x %u, expected %u x %u\n", otherName, FreeImage_GetWidth(other),
                    FreeImage_GetHeight(other), width, height);
    } else {
        long differing = 0;
        int largest = 0;
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                RGBQUAD a = {}, b = {};
                FreeImage_GetPixelColor(image, x, y, &a);
                FreeImage_GetPixelColor(other, x, y, &b);
                const int d = std::max({std::abs(a.rgbRed - b.rgbRed),
                                        std::abs(a.rgbGreen - b.rgbGreen),
                                        std::abs(a.rgbBlue - b.rgbBlue)});
                if (d != 0) ++differing;
                largest = std::max(largest, d);
            }
        }
        std::printf("%ld of %u pixels differ, by at most %d\n", differing, width * height, largest);
        ok = differing <= allowed;
    }
    if (other) FreeImage_Unload(other);
    if (loaded) FreeImage_Unload(loaded);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const bool uniform = argc == 8 && std::strcmp(argv[4], "--color") == 0;
    const bool same = argc == 7 && std::strcmp(argv[4], "--same") == 0;
    if (argc != 4 && !uniform && !same) {
        std::fprintf(stderr, "usage: %s FILE.png WIDTH HEIGHT [--color R G B | --same OTHER.png MAX]\n",
                     argv[0]);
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
    } else if (same) {
        ok = CheckSame(image, width, height, argv[5], std::atol(argv[6]));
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

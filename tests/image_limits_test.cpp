// Image size limits: headers that claim huge pictures are refused before
// anything is decoded (the two committed oversized files among them),
// refusals are logged once with the file name, and images within the limits
// read as before, from a file or from memory.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/image_reader.h"
#include "assets/texture_upload.h"
#include "core/scene.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "model_test_util.h"
#include "texture_test_images.h"

namespace {

// tests/fixtures/images/, made by tools/make_fuzz_corpus.py.
std::string ImageFixtureFolder() {
    std::filesystem::path here = __FILE__;
    std::error_code error;
    if (here.is_relative())
        here = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().parent_path() /
               here;
    return (here.parent_path() / "fixtures" / "images").string() + "/";
}

void Append16(std::vector<uint8_t>* out, unsigned value) {
    out->push_back(static_cast<uint8_t>(value & 0xFF));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

// A GIF with a two-colour table and the given frames; each frame's data is
// one LZW block drawing a single pixel.
std::vector<uint8_t> GifFile(unsigned screenWidth, unsigned screenHeight,
                             const std::vector<std::pair<unsigned, unsigned>>& frames) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    Append16(&out, screenWidth);
    Append16(&out, screenHeight);
    out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    for (const auto& [width, height] : frames) {
        out.push_back(0x2C);
        Append16(&out, 0);
        Append16(&out, 0);
        Append16(&out, width);
        Append16(&out, height);
        out.insert(out.end(), {0, 2, 2, 0x44, 0x01, 0});
    }
    out.push_back(0x3B);
    return out;
}

std::vector<uint8_t> TgaHeader(unsigned width, unsigned height, int type) {
    std::vector<uint8_t> out = {0, 0, static_cast<uint8_t>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Append16(&out, width);
    Append16(&out, height);
    out.insert(out.end(), {24, 0x20, 0xFF, 1, 2, 3});
    return out;
}

std::vector<uint8_t> SgiHeader(unsigned width, unsigned height, unsigned channels) {
    std::vector<uint8_t> out(512, 0);
    const unsigned fields[] = {0x01DA, 0x0001, 3, width, height, channels};
    // Magic, storage and bytes per channel, dimension, then the sizes; all
    // big-endian.
    out[0] = 0x01;
    out[1] = 0xDA;
    out[2] = 0;
    out[3] = 1;
    for (int i = 2; i < 6; ++i) {
        out[2 * i] = static_cast<uint8_t>(fields[i] >> 8);
        out[2 * i + 1] = static_cast<uint8_t>(fields[i] & 0xFF);
    }
    return out;
}

std::vector<uint8_t> DdsHeader(uint32_t width, uint32_t height) {
    std::vector<uint8_t> out(128, 0);
    const uint32_t fields[] = {0x20534444u, 124, 0x1007, height, width};
    for (int i = 0; i < 5; ++i) {
        for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(fields[i] >> (8 * b));
    }
    return out;
}

class ImageLimits : public ::testing::Test {
protected:
    void SetUp() override {
        InitImageLibrary();
        ASSERT_FALSE(data.path().empty());
    }
    void TearDown() override {
        ReleaseImage(&image);
        ReleaseImageLibrary();
    }
    int Read(const std::string& folder, const char* name) {
        ReleaseImage(&image);
        return ReadImage(folder.c_str(), name, 0, &image);
    }
    int ReadWritten(const char* name, const std::vector<uint8_t>& bytes) {
        WriteBytes(data.File(name), bytes);
        return Read(data.path(), name);
    }
    void ExpectCleared() const {
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
    }

    cTempDataFolder data;
    cImage image = {nullptr, 0, 0, 0};
};

}  // namespace

TEST(ImageSizeAllowed, SidesAndDecodedBytes) {
    const struct {
        int64_t width, height, bits;
        int allowed;
    } cases[] = {
        {MAX_IMAGE_SIDE, 1, 8, 1},
        {MAX_IMAGE_SIDE + 1, 1, 8, 0},
        {1, MAX_IMAGE_SIDE + 1, 1, 0},
        {8192, 8192, 32, 1},  // 256 MB exactly
        {8192, 8193, 32, 0},
        {8192, 8193, 1, 0},    // small samples still cost 4 bytes once converted
        {4096, 4096, 128, 1},  // 16-byte float pixels
        {4096, 4097, 128, 0},
        {MAX_IMAGE_SIDE, MAX_IMAGE_SIDE, 8, 0},
        {0, 0, 24, 1},
        {-1, 4, 24, 0},
        {4, 4, -8, 0},
        {4, 4, 1 << 20, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageSizeAllowed(c.width, c.height, c.bits), c.allowed)
            << c.width << " x " << c.height << " at " << c.bits << " bits";
    }
}

// The two files of a few dozen bytes that once asked for gigabytes: a GIF
// frame of 19,720 x 19,789 and a run-length TGA of 65,399 x 65,529. Under
// the sanitizer build an attempt to allocate either would abort the test.
TEST_F(ImageLimits, OversizedFixturesAreRefusedUnreadAndLoggedOnce) {
    const std::string folder = ImageFixtureFolder();
    ASSERT_EQ(std::filesystem::file_size(folder + "frame_bomb.gif"), 81u);
    const struct {
        const char* name;
        const char* size;
    } cases[] = {
        {"frame_bomb.gif", "19720 x 19789"},
        {"run_length_bomb.tga", "65399 x 65529"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_FALSE(Read(folder, c.name)) << c.name;
        ExpectCleared();
        EXPECT_FALSE(Read(folder, c.name)) << c.name;
        EXPECT_EQ(log.Size(), 1u) << c.name;
        EXPECT_EQ(log.Count(std::string("image ") + c.name + " refused: " + c.size), 1) << c.name;
    }
}

TEST_F(ImageLimits, HeadersOverTheLimitsAreRefusedInEveryMeasuredFormat) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* size;
    } cases[] = {
        {"screen.gif", GifFile(40000, 10, {{1, 1}}), "40000 x 10"},
        {"second_frame.gif", GifFile(1, 1, {{1, 1}, {30000, 30000}}), "30000 x 30000"},
        {"wide.tga", TgaHeader(MAX_IMAGE_SIDE + 1, 1, 2), "32769 x 1"},
        {"costly.tga", TgaHeader(20000, 20000, 10), "20000 x 20000"},
        {"deep.sgi", SgiHeader(9000, 9000, 4), "9000 x 9000"},
        {"huge.dds", DdsHeader(4000000000u, 4), "4000000000 x 4"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_FALSE(ReadWritten(c.name, c.bytes)) << c.name;
        ExpectCleared();
        EXPECT_EQ(log.Count(std::string("image ") + c.name + " refused: " + c.size), 1)
            << c.name << (log.Size() ? ": " + LogCapture::Lines()[0] : std::string());
    }
}

// Found by fuzzing: a run-length TGA whose identification text runs past
// the end of the file made the library ask for 2^64 - 7 bytes, and one with
// fewer bytes left than rows made it read (and then write) past an empty
// line cache.
TEST_F(ImageLimits, TgaHeadersClaimingMoreThanTheFileAreRefused) {
    std::vector<uint8_t> idPastEnd = TgaHeader(3, 3, 10);
    idPastEnd[0] = 58;  // identification text length
    std::vector<uint8_t> fewBytes = TgaHeader(3, 12056, 10);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"id_past_end.tga", idPastEnd},
        {"few_bytes.tga", fewBytes},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_FALSE(ReadWritten(c.name, c.bytes)) << c.name;
        ExpectCleared();
        EXPECT_EQ(log.Count(std::string("image ") + c.name +
                            " refused: its TGA header claims more bytes than the file holds"),
                  1)
            << c.name;
    }
    // With the text and one byte a row there the file reads.
    idPastEnd.resize(18 + 58 + 9 * 4, 0x80);
    EXPECT_TRUE(ReadWritten("whole.tga", idPastEnd));
}

TEST_F(ImageLimits, ImagesWithinTheLimitsStillRead) {
    // A frame of one pixel, the widest side allowed, and a PNG one pixel
    // too wide (refused from its header).
    ASSERT_TRUE(ReadWritten("pixel.gif", GifFile(1, 1, {{1, 1}})));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
    ASSERT_TRUE(
        WriteTestImage(data.File("widest.png"), MAX_IMAGE_SIDE, 1, 24, SolidColour(10, 20, 30)));
    ASSERT_TRUE(Read(data.path(), "widest.png"));
    EXPECT_EQ(image.width, 4096);
    EXPECT_EQ(image.height, 64);
    EXPECT_NEAR(image.pixels[0], 10, 1);

    LogCapture log;
    ASSERT_TRUE(WriteTestImage(data.File("too_wide.png"), MAX_IMAGE_SIDE + 1, 1, 24,
                               SolidColour(10, 20, 30)));
    EXPECT_FALSE(Read(data.path(), "too_wide.png"));
    EXPECT_EQ(log.Count("image too_wide.png refused: 32769 x 1"), 1);
}

TEST_F(ImageLimits, FormatsThatCannotBeMeasuredAreRefused) {
    // XBM: the library reads it only by decoding it whole.
    const std::string xbm =
        "#define mark_width 8\n#define mark_height 2\n"
        "static char mark_bits[] = { 0x0f, 0xf0 };\n";
    LogCapture log;
    EXPECT_FALSE(ReadWritten("mark.xbm", std::vector<uint8_t>(xbm.begin(), xbm.end())));
    EXPECT_EQ(log.Count("image mark.xbm refused: its format (XBM) cannot be measured"), 1);
}

TEST_F(ImageLimits, BytesInMemoryReadLikeTheFile) {
    ASSERT_TRUE(WriteTestImage(data.File("tile.png"), 96, 40, 32, [](int x, int y, uint8_t c[4]) {
        c[0] = static_cast<uint8_t>(x * 2);
        c[1] = static_cast<uint8_t>(y * 5);
        c[2] = 77;
        c[3] = 200;
    }));
    ASSERT_TRUE(Read(data.path(), "tile.png"));
    const std::vector<uint8_t> bytes = FileBytes(data.File("tile.png"));
    cImage fromMemory = {nullptr, 0, 0, 0};
    // A misleading name: the bytes decide the format.
    ASSERT_TRUE(ReadImageBytes(bytes.data(), bytes.size(), "tile.bmp", 0, &fromMemory));
    EXPECT_EQ(fromMemory.width, image.width);
    EXPECT_EQ(fromMemory.height, image.height);
    ASSERT_EQ(fromMemory.components, image.components);
    const size_t size = static_cast<size_t>(image.width) * image.height * image.components;
    EXPECT_EQ(std::vector<uint8_t>(fromMemory.pixels, fromMemory.pixels + size),
              std::vector<uint8_t>(image.pixels, image.pixels + size));
    ReleaseImage(&fromMemory);

    // Every cut of a GIF, and the oversized TGA header from memory, where
    // only the name tells the format.
    const std::vector<uint8_t> gif = GifFile(1, 1, {{1, 1}});
    for (size_t keep = 0; keep < gif.size(); ++keep) {
        if (ReadImageBytes(gif.data(), keep, "cut.gif", 0, &fromMemory)) ReleaseImage(&fromMemory);
        EXPECT_EQ(fromMemory.pixels, nullptr);
    }
    LogCapture log;
    // Cut inside the frame descriptor: the library would size the frame from
    // bytes it never read.
    EXPECT_FALSE(ReadImageBytes(gif.data(), 22, "descriptor.gif", 0, &fromMemory));
    EXPECT_EQ(log.Count("image descriptor.gif refused: its GIF header is cut short"), 1);
    const std::vector<uint8_t> tga = TgaHeader(65399, 65529, 10);
    EXPECT_FALSE(ReadImageBytes(tga.data(), tga.size(), "bomb.tga", 0, &fromMemory));
    EXPECT_EQ(log.Count("image bomb.tga refused: 65399 x 65529"), 1);
}

// A negative size limit names the mipmapped side itself; the most negative
// one would need 3 GB of scratch memory and is refused (logged once); a
// sensible one still scales.
class ImageLimitsUpload : public EngineTest {};

TEST_F(ImageLimitsUpload, NegativeSizeLimitBeyondTheImageLimitsIsRefused) {
    const std::vector<uint8_t> pixels(64 * 64 * 3, 128);
    scene->textureFilter = 2;  // mipmapped
    scene->anisotropic = 0;
    scene->trilinear = 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    BindTexture2D(name);
    const struct {
        int limit;
        int ok;
        int side;
    } cases[] = {{-32768, 0, 64}, {-128, 1, 128}};
    for (const auto& c : cases) {
        LogCapture log;
        scene->textureSizeLimit = c.limit;
        int width = 64, height = 64;
        EXPECT_EQ(UploadTexture(scene, GL_TEXTURE_2D, GL_TEXTURE_2D, 3, GL_RGB, &width, &height,
                                pixels.data()),
                  c.ok)
            << c.limit;
        EXPECT_EQ(width, c.side) << c.limit;
        EXPECT_EQ(log.Count("texture upload refused: 64 x 64 pixels scaled to 32768 x 32768"),
                  c.ok ? 0 : 1)
            << c.limit;
    }
    scene->textureSizeLimit = 0;
    BindTexture2D(0);
    glDeleteTextures(1, &name);
    RestoreRestingGLState();
    char what[256] = {};
    EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
}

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
std::string ImageFixtureFolder() { return (TestsFolder() / "fixtures" / "images").string() + "/"; }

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

void AppendBig32(std::vector<uint8_t>* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG, MNG or JNG chunk; declared replaces the length field when given.
std::vector<uint8_t> Chunk(const char* type, const std::vector<uint8_t>& data,
                           int64_t declared = -1) {
    std::vector<uint8_t> out;
    AppendBig32(
        &out, declared >= 0 ? static_cast<uint32_t>(declared) : static_cast<uint32_t>(data.size()));
    const size_t body = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    AppendBig32(&out, Crc32(out.data() + body, out.size() - body));
    return out;
}

std::vector<uint8_t> Join(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

const std::vector<uint8_t> PNG_SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The header of an 8 x 8 RGB PNG (33 bytes with the signature).
std::vector<uint8_t> PngStart() {
    std::vector<uint8_t> header;
    AppendBig32(&header, 8);
    AppendBig32(&header, 8);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    return Join({PNG_SIGNATURE, Chunk("IHDR", header)});
}

// A chunk that declares far more than the few bytes that follow it.
std::vector<uint8_t> Bomb(const char* type) {
    const std::string text = "Comment";
    return Chunk(type, std::vector<uint8_t>(text.begin(), text.end()), 1911881765);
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
        // 313 bytes of a valid 8 x 8 PNG whose second text chunk declares
        // 1.9 GB: the library allocated and filled that much before finding
        // the file short. Its cost is measured by the ImageRefusal benchmark.
        {"text_chunk_bomb.png",
         "its PNG chunk \"tEXt\" at byte 165 declares 1911881765 bytes, past the end of the "
         "file (313 bytes)"},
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

// Every chunk of a PNG, MNG or JNG, each section and image resource of a
// PSD and every PNG inside an icon must lie inside the file before the
// library reads any of it: it allocates such chunks by their declared
// length first.
TEST_F(ImageLimits, DeclaredLengthsPastTheFileAreRefusedUnread) {
    std::vector<uint8_t> psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 3};
    AppendBig32(&psd, 8);  // rows
    AppendBig32(&psd, 8);  // columns
    psd.insert(psd.end(), {0, 8, 0, 3});
    std::vector<uint8_t> colourBomb = psd;
    AppendBig32(&colourBomb, 1911881765);
    colourBomb.resize(colourBomb.size() + 16, 0);
    std::vector<uint8_t> resource = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0};
    AppendBig32(&resource, 1911881765);
    resource.resize(resource.size() + 8, 0);
    std::vector<uint8_t> resourceBomb = psd;
    AppendBig32(&resourceBomb, 0);
    AppendBig32(&resourceBomb, static_cast<uint32_t>(resource.size()));
    resourceBomb.insert(resourceBomb.end(), resource.begin(), resource.end());
    AppendBig32(&resourceBomb, 0);
    const std::vector<uint8_t> pngBomb = Join({PngStart(), Bomb("tEXt")});
    // One icon entry (little-endian): 8 x 8, 32 bits, the image at byte 22.
    std::vector<uint8_t> icon = {0, 0, 1, 0, 1, 0, 8, 8, 0, 0, 1, 0, 32, 0};
    const uint32_t imageBytes = static_cast<uint32_t>(pngBomb.size());
    for (int shift = 0; shift < 32; shift += 8)
        icon.push_back(static_cast<uint8_t>(imageBytes >> shift));
    icon.insert(icon.end(), {22, 0, 0, 0});
    icon.insert(icon.end(), pngBomb.begin(), pngBomb.end());
    std::vector<uint8_t> mngHeader;
    for (uint32_t v : {8u, 8u, 1u, 1u, 1u, 1u, 0u}) AppendBig32(&mngHeader, v);
    std::vector<uint8_t> jngHeader;
    AppendBig32(&jngHeader, 8);
    AppendBig32(&jngHeader, 8);
    jngHeader.insert(jngHeader.end(), {10, 8, 8, 0, 0, 0, 0, 0});

    const std::string BOMB = "declares 1911881765 bytes, past the end of the file";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string why;
    } cases[] = {
        {"text.png", pngBomb, "its PNG chunk \"tEXt\" at byte 33 " + BOMB},
        {"ztext.png", Join({PngStart(), Bomb("zTXt")}), "its PNG chunk \"zTXt\" at byte 33"},
        {"itext.png", Join({PngStart(), Bomb("iTXt")}), "its PNG chunk \"iTXt\" at byte 33"},
        {"palette.png", Join({PngStart(), Bomb("sPLT")}), "its PNG chunk \"sPLT\" at byte 33"},
        {"icc.png", Join({PngStart(), Bomb("iCCP")}), "its PNG chunk \"iCCP\" at byte 33"},
        {"cut.png", Join({PngStart(), {0, 0, 0}}), "its PNG chunk header at byte 33 is cut short"},
        {"bomb.mng",
         Join({{0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'},
               Chunk("MHDR", mngHeader),
               Bomb("tEXt")}),
         "its MNG chunk \"tEXt\" at byte 48"},
        {"bomb.jng",
         Join({{0x8B, 'J', 'N', 'G', '\r', '\n', 0x1A, '\n'},
               Chunk("JHDR", jngHeader),
               Bomb("JDAT")}),
         "its JNG chunk \"JDAT\" at byte 36"},
        {"colour.psd", colourBomb, "its PSD colour mode data at byte 26 " + BOMB},
        {"resource.psd", resourceBomb, "its PSD image resource at byte 34 declares 1911881765"},
        {"icon.ico", icon, "its PNG chunk \"tEXt\" at byte 55"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        cImage fromMemory = {nullptr, 0, 0, 0};
        EXPECT_FALSE(ReadImageBytes(c.bytes.data(), c.bytes.size(), c.name, 0, &fromMemory));
        EXPECT_FALSE(ReadWritten(c.name, c.bytes));
        ExpectCleared();
        EXPECT_EQ(log.Size(), 1u) << (log.Size() ? LogCapture::Lines()[0] : std::string());
        EXPECT_EQ(log.Count(std::string("image ") + c.name + " refused: " + c.why), 1)
            << (log.Size() ? LogCapture::Lines()[0] : std::string());
    }
}

// Chunks that fit, text and compressed text among them, and bytes after
// the end chunk, read as before.
TEST_F(ImageLimits, ChunksInsideTheFileStillRead) {
    ASSERT_TRUE(WriteTestImage(data.File("plain.png"), 8, 8, 24, SolidColour(200, 100, 50)));
    const std::vector<uint8_t> plain = FileBytes(data.File("plain.png"));
    ASSERT_GT(plain.size(), 33u);
    const std::string comment = "Comment";
    std::vector<uint8_t> text(comment.begin(), comment.end());
    text.insert(text.end(), {0, 'h', 'i'});
    std::vector<uint8_t> compressed(comment.begin(), comment.end());
    compressed.insert(compressed.end(), {0, 0, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    const std::vector<uint8_t> withChunks =
        Join({std::vector<uint8_t>(plain.begin(), plain.begin() + 33),
              Chunk("tEXt", text),
              Chunk("zTXt", compressed),
              std::vector<uint8_t>(plain.begin() + 33, plain.end()),
              {1, 2, 3}});
    LogCapture log;
    ASSERT_TRUE(ReadWritten("chunks.png", withChunks));
    EXPECT_EQ(image.width, 64);
    EXPECT_NEAR(image.pixels[0], 200, 1);
    EXPECT_EQ(log.Size(), 0u);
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
        const cTextureOptions mipmapped = {2, 1, static_cast<int16_t>(c.limit)};
        int width = 64, height = 64;
        EXPECT_EQ(UploadTexture(mipmapped, GL_TEXTURE_2D, GL_TEXTURE_2D, 3, GL_RGB, &width, &height,
                                pixels.data()),
                  c.ok)
            << c.limit;
        EXPECT_EQ(width, c.side) << c.limit;
        EXPECT_EQ(log.Count("texture upload refused: 64 x 64 pixels scaled to 32768 x 32768"),
                  c.ok ? 0 : 1)
            << c.limit;
    }
    BindTexture2D(0);
    glDeleteTextures(1, &name);
    RestoreRestingGLState();
    char what[256] = {};
    EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
}

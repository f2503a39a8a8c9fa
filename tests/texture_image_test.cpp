// Reading image files into packed pixel buffers: name lookup, power-of-two
// rescaling, channel order, conversions of unusual pixel formats and bad
// files. No GL context needed.
#include <gtest/gtest.h>

#include <FreeImage.h>

#include <string>
#include <vector>

#include "assets/image_reader.h"
#include "texture_test_images.h"

namespace {

// Writes small image files into a temporary data folder, reads them back through ReadImage and
// checks the size, component count and bytes of the resulting buffer. The fixture holds one image
// at a time and one reference to the image library, both given back in TearDown. Most tests go
// through Read, which frees the previous image first, and Pixel, which relies on rows lying bottom
// first without padding. Files with unusual pixel formats are made directly with FreeImage.
class TextureImage : public ::testing::Test {
protected:
    void SetUp() override {
        InitImageLibrary();
        ASSERT_FALSE(data.path().empty());
    }
    void TearDown() override {
        // The image goes before the library, while the library is still initialised.
        ReleaseImage(&image);
        ReleaseImageLibrary();
    }
    int Read(const char* name, int limit = 0) {
        // Lets a test read many files in a row without leaking, and means that a failed read
        // cannot show the pixels of the one before.
        ReleaseImage(&image);
        return ReadImage(data.path().c_str(), name, limit, &image);
    }
    const uint8_t* Pixel(int x, int y) const {
        // Rows are tightly packed, so no pitch is involved. In a 64 by 64 image with 4 components,
        // Pixel(63, 63) is at byte (63 * 64 + 63) * 4 = 16380, the last texel.
        return image.pixels + (static_cast<size_t>(y) * image.width + x) * image.components;
    }

    cTempDataFolder data;
    cImage image = {nullptr, 0, 0, 0};
};

TEST_F(TextureImage, PixelsComeBottomRowFirstInRedGreenBlueOrder) {
    // Bottom half red, top half blue, alpha 128 on the left column.
    ASSERT_TRUE(WriteTestImage(data.File("order.png"), 64, 64, 32, [](int x, int y, uint8_t c[4]) {
        c[0] = y < 32 ? 255 : 0;
        c[1] = 10;
        c[2] = y < 32 ? 0 : 255;
        c[3] = x == 0 ? 128 : 255;
    }));
    ASSERT_TRUE(Read("order.png"));
    ASSERT_EQ(image.components, 4);
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 64);
    const uint8_t* bottomLeft = Pixel(0, 0);
    // Red and blue differ in both halves, so a swapped channel order or a flipped image would
    // show: swapped, this texel would start with 0 and end its colour with 255.
    EXPECT_EQ(bottomLeft[0], 255);
    EXPECT_EQ(bottomLeft[1], 10);
    EXPECT_EQ(bottomLeft[2], 0);
    EXPECT_EQ(bottomLeft[3], 128);
    const uint8_t* topRight = Pixel(63, 63);
    EXPECT_EQ(topRight[0], 0);
    EXPECT_EQ(topRight[2], 255);
    EXPECT_EQ(topRight[3], 255);
}

TEST_F(TextureImage, SidesBecomePowersOfTwoWithinTheLimit) {
    struct Case {
        int w, h, limit, outW, outH;
    };
    // Without a limit, 300 goes down to 256 and 200 down to 128, although 256 is nearer to 200,
    // while 40 goes up to 64. A limit of 128 then cuts the 256 to 128 as well.
    const Case cases[] = {
        {300, 200, 0, 256, 128},
        {300, 200, 128, 128, 128},
        {40, 40, 0, 64, 64},
        {512, 256, -256, 512, 256},  // a negative limit acts at upload only
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteTestImage(data.File("size.png"), c.w, c.h, 24, SolidColour(9, 99, 199)));
        ASSERT_TRUE(Read("size.png", c.limit)) << c.w << "x" << c.h;
        EXPECT_EQ(image.width, c.outW) << c.w << "x" << c.h << " limit " << c.limit;
        EXPECT_EQ(image.height, c.outH) << c.w << "x" << c.h << " limit " << c.limit;
        EXPECT_EQ(image.components, 3);
        // The middle is compared with a tolerance of 1, since rescaling may round a solid colour
        // slightly.
        const uint8_t* p = Pixel(image.width / 2, image.height / 2);
        EXPECT_NEAR(p[0], 9, 1);
        EXPECT_NEAR(p[1], 99, 1);
        EXPECT_NEAR(p[2], 199, 1);
    }
}

TEST_F(TextureImage, RowsWithPaddedPitchAreGatheredOneByOne) {
    // 50 RGB texels make 150 bytes a row; decoded rows are padded to 152.
    ASSERT_TRUE(WriteTestImage(data.File("pitch.png"), 128, 128, 24, [](int, int y, uint8_t c[4]) {
        // Red rises and green falls with the row while blue is constant. Doubling y stays within a
        // byte, at most 254 for row 127.
        c[0] = static_cast<uint8_t>(y * 2);
        c[1] = static_cast<uint8_t>(255 - y);
        c[2] = 7;
    }));
    // The limit is taken as it is, even though 50 is no power of two; that is what produces rows
    // whose length is not a multiple of four.
    ASSERT_TRUE(Read("pitch", 50));
    ASSERT_EQ(image.width, 50);
    ASSERT_EQ(image.height, 50);
    for (int y = 0; y < 50; ++y) {
        const uint8_t* first = Pixel(0, y);
        for (int x = 0; x < 50; ++x) {
            const uint8_t* p = Pixel(x, y);
            // Copying the image as one block would shift the channels by two bytes a row, and blue
            // would soon stop being 7. Comparing with the row's first texel also catches texels
            // taken from a neighbouring row.
            ASSERT_EQ(p[2], 7) << x << "," << y;
            ASSERT_EQ(p[0], first[0]) << x << "," << y;
            ASSERT_EQ(p[1], first[1]) << x << "," << y;
        }
    }
    // Still bottom row first: red grows upwards.
    EXPECT_LT(Pixel(0, 0)[0], Pixel(0, 49)[0]);
}

TEST_F(TextureImage, NameIsTriedAsWrittenThenJpgThenPng) {
    // Tell the three files apart by their size.
    ASSERT_TRUE(WriteTestImage(data.File("wall"), 64, 64, 24, SolidColour(1, 2, 3)));
    ASSERT_TRUE(WriteTestImage(data.File("wall.jpg"), 128, 64, 24, SolidColour(1, 2, 3), FIF_JPEG));
    ASSERT_TRUE(WriteTestImage(data.File("wall.png"), 64, 128, 24, SolidColour(1, 2, 3)));
    ASSERT_TRUE(Read("wall"));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
    // Removing the winner each time lets the next candidate be found, which proves the order and
    // not just that each name works.
    std::filesystem::remove(data.File("wall"));
    ASSERT_TRUE(Read("wall"));
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.height, 64);
    std::filesystem::remove(data.File("wall.jpg"));
    ASSERT_TRUE(Read("wall"));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 128);
    std::filesystem::remove(data.File("wall.png"));
    EXPECT_FALSE(Read("wall"));
    // After a failed read the image is empty, so a caller may test the pointer or release it
    // again.
    EXPECT_EQ(image.pixels, nullptr);
}

TEST_F(TextureImage, FileNamesMatchWithoutRegardToCase) {
    ASSERT_TRUE(WriteTestImage(data.File("Brick.PNG"), 64, 64, 24, SolidColour(5, 6, 7)));
    // The match has to ignore case in both the name and the added extension, also on file systems
    // that distinguish them.
    ASSERT_TRUE(Read("brick"));
    EXPECT_EQ(image.width, 64);
}

TEST_F(TextureImage, FormatComesFromTheContentsFirst) {
    // A PNG stored under a JPEG name still reads, with its alpha.
    ASSERT_TRUE(WriteTestImage(data.File("liar.jpg"), 64, 64, 32, SolidColour(1, 2, 3, 4)));
    // The name leads to liar.jpg, but a JPEG decoder could not read it. JPEG has no alpha either,
    // so the fourth component shows that the contents decided.
    ASSERT_TRUE(Read("liar"));
    EXPECT_EQ(image.components, 4);
    EXPECT_EQ(Pixel(5, 5)[3], 4);
}

TEST_F(TextureImage, NamesLeavingTheDataFolderReadNothing) {
    std::filesystem::create_directories(data.File("inner"));
    ASSERT_TRUE(WriteTestImage(data.File("outside.png"), 64, 64, 24, SolidColour(1, 2, 3)));
    // The sub-folder acts as the data folder here, so outside.png exists and is readable but lies
    // one level above it.
    const std::string inner = data.path() + "inner/";
    EXPECT_FALSE(ReadImage(inner.c_str(), "../outside.png", 0, &image));
    EXPECT_FALSE(ReadImage(inner.c_str(), "../outside", 0, &image));
    // A full path to an existing file is refused as well, not only names with dots.
    EXPECT_FALSE(ReadImage(inner.c_str(), data.File("outside.png").c_str(), 0, &image));
    // Going up, back in and up again ends outside, so looking at the start of the name alone would
    // not be enough.
    EXPECT_TRUE(ReadImage(inner.c_str(), "../inner/../outside", 0, &image) == 0);
    // A sub-folder inside the data folder is fine.
    ASSERT_TRUE(WriteTestImage(data.File("inner/deep.png"), 64, 64, 24, SolidColour(1, 2, 3)));
    EXPECT_TRUE(Read("inner/deep"));
}

TEST_F(TextureImage, BrokenFilesReadNothing) {
    // Truncated PNG.
    ASSERT_TRUE(WriteTestImage(data.File("cut.png"), 128, 128, 24, [](int x, int y, uint8_t c[4]) {
        // A varied pattern does not compress to almost nothing, so cutting the file in half
        // removes real pixel data.
        c[0] = static_cast<uint8_t>(x * 7 + y);
        c[1] = static_cast<uint8_t>(y * 3);
        c[2] = static_cast<uint8_t>(x ^ y);
    }));
    const uintmax_t full = std::filesystem::file_size(data.File("cut.png"));
    ASSERT_TRUE(TruncateFile(data.File("cut.png"), full / 2));
    EXPECT_FALSE(Read("cut"));
    // A PNG signature followed by garbage.
    const unsigned char garbage[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 1, 2, 3, 4,
                                     5,    6,   7,   8,   9,    10,   11,   12};
    // The signature alone makes the file look like a PNG, so this one has to fail while decoding,
    // not while the format is being recognised.
    ASSERT_TRUE(WriteBytes(data.File("junk.png"), garbage, sizeof(garbage)));
    EXPECT_FALSE(Read("junk"));
    // Nothing at all, and text under an image name.
    ASSERT_TRUE(WriteBytes(data.File("empty.png"), "", 0));
    EXPECT_FALSE(Read("empty"));
    ASSERT_TRUE(WriteBytes(data.File("text.bmp"), "not an image", 12));
    EXPECT_FALSE(Read("text.bmp"));
    // A JPEG cut in half must not crash; whatever decodes is a whole buffer.
    ASSERT_TRUE(WriteTestImage(data.File("half.jpg"), 128, 128, 24, SolidColour(200, 100, 50),
                               FIF_JPEG));
    ASSERT_TRUE(TruncateFile(data.File("half.jpg"),
                             std::filesystem::file_size(data.File("half.jpg")) / 2));
    // Either outcome is accepted, because a decoder may fill in the missing part of a JPEG. If it
    // reports success, the size must be the full one.
    if (Read("half")) {
        EXPECT_EQ(image.width, 128);
        EXPECT_EQ(image.components, 3);
        // Touch every byte: the sanitiser run catches a short buffer.
        uint64_t sum = 0;
        // 128 * 128 * 3 is 49,152 bytes, the whole buffer that the size and component count
        // promise.
        for (size_t i = 0; i < static_cast<size_t>(128) * 128 * 3; ++i) sum += image.pixels[i];
        EXPECT_GT(sum, 0u);
    }
    EXPECT_FALSE(Read("missing"));
}

// Writes an 8-bit palettised image: left half palette entry 1, right half 2.
bool WritePaletteImage(const std::string& path, int bpp, bool transparent) {
    // The depth is the caller's choice. Palette entries up to 2 are used, so it needs to be at
    // least 4 bits.
    FIBITMAP* dib = FreeImage_Allocate(64, 64, bpp);
    if (!dib) return false;
    RGBQUAD* palette = FreeImage_GetPalette(dib);
    palette[0] = RGBQUAD{0, 0, 0, 0};
    palette[1].rgbRed = 250;
    palette[1].rgbGreen = 20;
    palette[1].rgbBlue = 30;
    palette[2].rgbRed = 40;
    palette[2].rgbGreen = 50;
    palette[2].rgbBlue = 240;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            BYTE index = x < 32 ? 1 : 2;
            FreeImage_SetPixelIndex(dib, x, y, &index);
        }
    if (transparent) {
        // One alpha value for each palette entry from 0 on, so the left half stays opaque and the
        // right half vanishes.
        BYTE table[3] = {255, 255, 0};  // entry 2 fully transparent
        FreeImage_SetTransparencyTable(dib, table, 3);
    }
    // The result is kept so that the bitmap is freed whether or not saving worked.
    const bool ok = FreeImage_Save(FIF_PNG, dib, path.c_str(), 0) != 0;
    FreeImage_Unload(dib);
    return ok;
}

TEST_F(TextureImage, PalettisedImagesBecomeTheirColours) {
    // At 4 bits two texels share a byte, at 8 bits each has its own; both must give the same
    // colours.
    for (int bpp : {8, 4}) {
        ASSERT_TRUE(WritePaletteImage(data.File("pal.png"), bpp, false)) << bpp;
        ASSERT_TRUE(Read("pal")) << bpp;
        ASSERT_EQ(image.components, 3) << bpp;
        EXPECT_EQ(Pixel(3, 3)[0], 250);
        EXPECT_EQ(Pixel(3, 3)[1], 20);
        EXPECT_EQ(Pixel(3, 3)[2], 30);
        EXPECT_EQ(Pixel(60, 60)[0], 40);
        EXPECT_EQ(Pixel(60, 60)[2], 240);
    }
    ASSERT_TRUE(WritePaletteImage(data.File("tpal.png"), 8, true));
    ASSERT_TRUE(Read("tpal"));
    // The transparency table is what adds the fourth component: the same palette without it gave
    // three above.
    ASSERT_EQ(image.components, 4);
    EXPECT_EQ(Pixel(3, 3)[0], 250);
    EXPECT_EQ(Pixel(3, 3)[3], 255);
    EXPECT_EQ(Pixel(60, 60)[3], 0);
}

TEST_F(TextureImage, GreyImagesStayOneComponent) {
    // 8-bit grey.
    ASSERT_TRUE(WriteTestImage(data.File("grey.png"), 64, 64, 8,
                               [](int x, int, uint8_t c[4]) { c[0] = x < 32 ? 30 : 220; }));
    ASSERT_TRUE(Read("grey"));
    ASSERT_EQ(image.components, 1);
    EXPECT_EQ(Pixel(0, 0)[0], 30);
    EXPECT_EQ(Pixel(63, 0)[0], 220);

    // 1-bit black and white.
    FIBITMAP* mono = FreeImage_Allocate(64, 64, 1);
    ASSERT_NE(mono, nullptr);
    RGBQUAD* palette = FreeImage_GetPalette(mono);
    palette[0] = RGBQUAD{0, 0, 0, 0};
    palette[1] = RGBQUAD{255, 255, 255, 0};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The palette makes index 0 black and index 1 white. The reader has to widen the bit
            // to 0 or 255; passing the index through would leave 1 on the right.
            BYTE bit = x < 32 ? 0 : 1;
            FreeImage_SetPixelIndex(mono, x, y, &bit);
        }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, mono, data.File("mono.png").c_str(), 0));
    FreeImage_Unload(mono);
    ASSERT_TRUE(Read("mono"));
    ASSERT_EQ(image.components, 1);
    EXPECT_EQ(Pixel(0, 0)[0], 0);
    EXPECT_EQ(Pixel(63, 0)[0], 255);
}

TEST_F(TextureImage, SixteenBitSamplesAreBroughtToEightBits) {
    FIBITMAP* grey = FreeImage_AllocateT(FIT_UINT16, 64, 64);
    ASSERT_NE(grey, nullptr);
    for (int y = 0; y < 64; ++y) {
        uint16_t* row = reinterpret_cast<uint16_t*>(FreeImage_GetScanLine(grey, y));
        // The two ends of the 16-bit range must land on the ends of the 8-bit one, 0 and 255.
        for (int x = 0; x < 64; ++x) row[x] = x < 32 ? 0 : 65535;
    }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, grey, data.File("deep.png").c_str(), 0));
    FreeImage_Unload(grey);
    ASSERT_TRUE(Read("deep"));
    ASSERT_EQ(image.components, 1);
    EXPECT_EQ(Pixel(0, 0)[0], 0);
    EXPECT_EQ(Pixel(63, 0)[0], 255);

    FIBITMAP* colour = FreeImage_AllocateT(FIT_RGBA16, 64, 64);
    ASSERT_NE(colour, nullptr);
    for (int y = 0; y < 64; ++y) {
        FIRGBA16* row = reinterpret_cast<FIRGBA16*>(FreeImage_GetScanLine(colour, y));
        // 32896 is 128 * 257, the 16-bit form of 128, so blue should come out as 128, with 1
        // allowed for rounding.
        for (int x = 0; x < 64; ++x) row[x] = FIRGBA16{65535, 0, 32896, 65535};
    }
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, colour, data.File("deep4.png").c_str(), 0));
    FreeImage_Unload(colour);
    ASSERT_TRUE(Read("deep4"));
    ASSERT_EQ(image.components, 4);
    EXPECT_EQ(Pixel(9, 9)[0], 255);
    EXPECT_EQ(Pixel(9, 9)[1], 0);
    EXPECT_NEAR(Pixel(9, 9)[2], 128, 1);
    EXPECT_EQ(Pixel(9, 9)[3], 255);
}

TEST_F(TextureImage, SeparatedCmykBecomesRgb) {
    // The Windows build's FreeImage has no TIFF codec (the README lists its formats).
    if (!FreeImage_FIFSupportsWriting(FIF_TIFF)) GTEST_SKIP() << "this FreeImage has no TIFF codec";
    // Raw C, M, Y, K samples: magenta on the left, full black ink on the right.
    FIBITMAP* dib = FreeImage_Allocate(64, 64, 32);
    ASSERT_NE(dib, nullptr);
    for (int y = 0; y < 64; ++y) {
        BYTE* row = FreeImage_GetScanLine(dib, y);
        for (int x = 0; x < 64; ++x) {
            BYTE* p = row + x * 4;
            // The four bytes are ink amounts, not colours. The save flag below stores them as
            // separated ink, so the reader has to do the conversion.
            p[0] = 0;
            p[1] = 255;
            p[2] = 0;
            p[3] = x < 32 ? 0 : 255;
        }
    }
    ASSERT_TRUE(FreeImage_Save(FIF_TIFF, dib, data.File("ink.tif").c_str(), TIFF_CMYK));
    FreeImage_Unload(dib);
    // The extension is written out because only jpg and png are tried for a bare name.
    ASSERT_TRUE(Read("ink.tif"));
    ASSERT_EQ(image.components, 3);
    EXPECT_EQ(Pixel(0, 0)[0], 255);
    EXPECT_EQ(Pixel(0, 0)[1], 0);
    EXPECT_EQ(Pixel(0, 0)[2], 255);
    // Full black ink wins over the magenta: without it red would be 255 here as on the left.
    EXPECT_EQ(Pixel(63, 0)[0], 0);
    EXPECT_EQ(Pixel(63, 0)[2], 0);
}

TEST_F(TextureImage, LibraryReferenceCountSurvivesNestedUse) {
    // SetUp already took one reference, so this makes two and the next two releases bring the
    // count to zero. The extra one must not take it below: at -1, the following initialisation
    // would only get back to zero. The last call leaves one reference for TearDown to give back.
    InitImageLibrary();
    ReleaseImageLibrary();
    ReleaseImageLibrary();  // the last reference: de-initialised
    ReleaseImageLibrary();  // one release too many must be harmless
    InitImageLibrary();
    ASSERT_TRUE(WriteTestImage(data.File("after.png"), 64, 64, 24, SolidColour(1, 2, 3)));
    // A real read shows that the library works again after being shut down and started a second
    // time.
    EXPECT_TRUE(Read("after"));
}

}  // namespace

// Pure texture rules: sizes, size-limit paths, filter modes, pixel shuffles,
// asset-name checks. No GL context needed.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "assets/texture_rules.h"

// Inputs at or below 64, including zero and negative ones, come back as 64, so a result can be
// larger than its input: 63 gives 64. Between the ends the value rounds down, 1023 giving 512, and
// anything above 4096 stays at 4096.
TEST(TextureRules, SizeBelowPicksLargestPowerOfTwoWithin64To4096) {
    const int cases[][2] = {{0, 64},     {-5, 64},   {63, 64},    {64, 64},     {65, 64},
                            {127, 64},   {128, 128}, {200, 128},  {300, 256},   {1023, 512},
                            {4096, 4096}, {5000, 4096}, {100000, 4096}};
    for (const auto& c : cases) EXPECT_EQ(TextureSizeBelow(c[0]), c[1]) << "n=" << c[0];
}

// The size is written on failure as well as on success, so a caller has to read the return value
// to know whether the rounded-up power was really available.
TEST(TextureRules, SizeAboveFindsSmallestPowerAndReportsClamping) {
    int size = 0;
    EXPECT_TRUE(TextureSizeAboveLimit(1, 8192, &size));
    // The smallest answer is 64, even for an input of 1.
    EXPECT_EQ(size, 64);
    EXPECT_TRUE(TextureSizeAboveLimit(300, 8192, &size));
    EXPECT_EQ(size, 512);
    EXPECT_TRUE(TextureSizeAboveLimit(4096, 8192, &size));
    EXPECT_EQ(size, 4096);
    // None fits: n comes back unchanged.
    EXPECT_FALSE(TextureSizeAboveLimit(5000, 8192, &size));
    // The powers end at 4096, so 5000 has no match although the driver limit of 8192 passed here
    // would leave room for a larger one.
    EXPECT_EQ(size, 5000);
    // Found, but the driver cannot hold it.
    EXPECT_FALSE(TextureSizeAboveLimit(3000, 2048, &size));
    // 3000 rounds up to 4096, which exceeds the limit of 2048, so the limit itself is stored and
    // the call answers false.
    EXPECT_EQ(size, 2048);
}

// Both sides are first rounded as TextureSizeBelow does and then capped by a positive limit. For
// 300 x 200 with limit 128, the sides become 256 and 128, and the cap brings the first down to
// 128. The return value tells whether the target differs from the source, so 256 x 256 with limit
// 512 answers 0.
TEST(TextureRules, ImageTargetSizeFollowsPowersOfTwoAndPositiveLimit) {
    struct Case {
        int w, h, limit, rescale, outW, outH;
    };
    const Case cases[] = {
        {300, 200, 0, 1, 256, 128},    // powers of two below
        {300, 200, 128, 1, 128, 128},  // limit caps the wider side
        {300, 200, -256, 1, 256, 128}, // negative limit ignored while reading
        {40, 100, 0, 1, 64, 64},       // narrower than 64 is enlarged
        {256, 256, 0, 0, 256, 256},
        {256, 256, 512, 0, 256, 256},
        {256, 128, 128, 1, 128, 128},  // within powers but over the limit
        {128, 128, 50, 1, 50, 50},     // a limit below 64 gives odd-pitch rows
        {8192, 64, 0, 1, 4096, 64},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(ImageTargetSize(c.w, c.h, c.limit, &w, &h), c.rescale) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " limit " << c.limit;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " limit " << c.limit;
    }
}

// A positive limit that is exceeded gives a square of that side and drops the proportions. An
// exceeded negative limit keeps them, but only when mipmaps are built. With limit 0, or an image
// within the limit, the image keeps its own size.
TEST(TextureRules, UploadTargetSizeChoosesOneOfThreePaths) {
    struct Case {
        int w, h, limit, mipmaps, path, outW, outH;
    };
    // In the proportional path the longer side becomes the limit and the other is scaled by
    // integer division: 200 * 64 / 300 is 42. For 4096 x 1 the same division gives 0, which is
    // raised to 1.
    const Case cases[] = {
        {256, 128, 0, 1, UPLOAD_OWN_SIZE, 256, 128},
        {256, 128, 256, 1, UPLOAD_OWN_SIZE, 256, 128},
        {512, 256, -256, 1, UPLOAD_PROPORTIONAL, 256, 128},
        {256, 512, -256, 1, UPLOAD_PROPORTIONAL, 128, 256},
        {512, 512, -256, 1, UPLOAD_PROPORTIONAL, 256, 256},
        {300, 200, -64, 1, UPLOAD_PROPORTIONAL, 64, 42},  // truncated
        {512, 256, -256, 0, UPLOAD_OWN_SIZE, 512, 256},   // no mipmaps: own size
        {512, 256, 128, 1, UPLOAD_SQUARE, 128, 128},
        {512, 256, 128, 0, UPLOAD_SQUARE, 128, 128},
        {4096, 1, -64, 1, UPLOAD_PROPORTIONAL, 64, 1},     // never below one texel
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(UploadTargetSize(c.w, c.h, c.limit, c.mipmaps, &w, &h), c.path)
            << c.w << "x" << c.h << " limit " << c.limit;
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " limit " << c.limit;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " limit " << c.limit;
    }
}

// The flags move a mode within its family: anisotropic turns 1, 2 and 5 into 3, 4 and 6, and its
// absence turns 3, 4 and 6 back into 1, 2 and 5. Trilinear lifts modes 0 and 2 to 5, or to 6 with
// anisotropic. Mode 0 without trilinear and the unknown mode 9 pass through unchanged.
TEST(TextureRules, DerivedFilterModeTable) {
    // {mode, anisotropic, trilinear, derived}
    const int cases[][4] = {
        {0, 0, 0, 0}, {1, 0, 0, 1}, {2, 0, 0, 2}, {3, 0, 0, 1}, {4, 0, 0, 2}, {5, 0, 0, 5},
        {6, 0, 0, 5}, {0, 1, 0, 0}, {1, 1, 0, 3}, {2, 1, 0, 4}, {3, 1, 0, 3}, {4, 1, 0, 4},
        {5, 1, 0, 6}, {6, 1, 0, 6}, {2, 0, 1, 5}, {0, 0, 1, 5}, {2, 1, 1, 6}, {0, 1, 1, 6},
        {9, 0, 0, 9}, {9, 1, 0, 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeriveFilterMode(c[0], c[1], c[2]), c[3])
            << "mode " << c[0] << " aniso " << c[1] << " tri " << c[2];
    // Trilinear on, anisotropic off: mode 2 filters with linear mipmap blending.
    EXPECT_EQ(FilterParamsFor(DeriveFilterMode(2, 0, 1)).minFilter, GL_LINEAR_MIPMAP_LINEAR);
}

// Modes whose minification filter reads mipmaps are exactly those with mipmaps set to 1, since
// such a filter needs the smaller levels to exist. A filter of 0 is not a GL filter value; the
// anisotropic modes have it for magnification, and modes outside 0 to 6 have it for both.
TEST(TextureRules, FilterParamsPerMode) {
    struct Case {
        int mode, minFilter, magFilter, anisotropy, mipmaps;
    };
    const Case cases[] = {
        {0, GL_NEAREST, GL_NEAREST, ANISOTROPY_NONE, 0},
        {1, GL_LINEAR, GL_LINEAR, ANISOTROPY_NONE, 0},
        {2, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, ANISOTROPY_NONE, 1},
        {3, GL_LINEAR, 0, ANISOTROPY_FIXED, 0},
        {4, GL_LINEAR_MIPMAP_NEAREST, 0, ANISOTROPY_LEVEL, 1},
        {5, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, ANISOTROPY_NONE, 1},
        {6, GL_LINEAR_MIPMAP_LINEAR, 0, ANISOTROPY_LEVEL, 1},
        {7, 0, 0, ANISOTROPY_NONE, 0},
        {-1, 0, 0, ANISOTROPY_NONE, 0},
    };
    for (const Case& c : cases) {
        const cFilterParams p = FilterParamsFor(c.mode);
        EXPECT_EQ(p.minFilter, c.minFilter) << "mode " << c.mode;
        EXPECT_EQ(p.magFilter, c.magFilter) << "mode " << c.mode;
        EXPECT_EQ(p.anisotropy, c.anisotropy) << "mode " << c.mode;
        EXPECT_EQ(p.mipmaps, c.mipmaps) << "mode " << c.mode;
    }
}

// Modes 0 to 6 are taken as given along with the flags they imply. Values outside that range,
// negative ones included, fall back to mode 2 with both flags off.
TEST(TextureRules, FilterSettingForTfilterValues) {
    // {n, mode, anisotropic, trilinear}
    const int cases[][4] = {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 3, 1, 0},
                            {4, 4, 1, 0}, {5, 5, 0, 1}, {6, 6, 1, 1}, {9, 2, 0, 0},
                            {-3, 2, 0, 0}, {7, 2, 0, 0}};
    for (const auto& c : cases) {
        const cFilterSetting s = FilterSettingFor(c[0]);
        EXPECT_EQ(s.mode, c[1]) << "n=" << c[0];
        EXPECT_EQ(s.anisotropic, c[2]) << "n=" << c[0];
        EXPECT_EQ(s.trilinear, c[3]) << "n=" << c[0];
    }
}

// Whole pixels change places within a row while the bytes inside a pixel keep their order. With
// three pixels per row the middle one, 4 5 6, stays where it is, and rows do not mix.
TEST(TextureRules, MirrorReversesPixelsKeepingByteOrder) {
    // 3 x 2 RGB
    std::vector<uint8_t> p = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    MirrorPixelRows(p.data(), 3, 2, 3);
    const std::vector<uint8_t> want = {7, 8, 9, 4, 5, 6, 1, 2, 3, 16, 17, 18, 13, 14, 15, 10, 11, 12};
    EXPECT_EQ(p, want);
    std::vector<uint8_t> grey = {1, 2, 3, 4};
    MirrorPixelRows(grey.data(), 4, 1, 1);
    EXPECT_EQ(grey, (std::vector<uint8_t>{4, 3, 2, 1}));
    std::vector<uint8_t> rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    MirrorPixelRows(rgba.data(), 2, 1, 4);
    EXPECT_EQ(rgba, (std::vector<uint8_t>{5, 6, 7, 8, 1, 2, 3, 4}));
}

// The arguments are width, height and bytes per pixel. With three rows the outer two swap and the
// middle row, 3 4, stays in place.
TEST(TextureRules, FlipExchangesRows) {
    std::vector<uint8_t> p = {1, 2, 3, 4, 5, 6};  // 1 x 3 RG... as 2-byte pixels
    FlipPixelRows(p.data(), 1, 3, 2);
    EXPECT_EQ(p, (std::vector<uint8_t>{5, 6, 3, 4, 1, 2}));
}

// Each byte v becomes 255 - v, so 128 turns into 127.
TEST(TextureRules, InvertBytes) {
    std::vector<uint8_t> p = {0, 1, 128, 255};
    InvertPixelBytes(p.data(), 4);
    EXPECT_EQ(p, (std::vector<uint8_t>{255, 254, 127, 0}));
}

// Two dots are refused only when they form a whole path component, which is why "a..b" and
// "..hidden" pass. Backslashes count as separators on every platform, and a leading separator or a
// drive colon is refused.
TEST(TextureRules, AssetNamesStayInsideTheDataFolder) {
    EXPECT_TRUE(IsAssetName("Plain"));
    EXPECT_TRUE(IsAssetName("sub/wall.png"));
    EXPECT_TRUE(IsAssetName("a..b"));
    EXPECT_TRUE(IsAssetName("..hidden"));
    EXPECT_FALSE(IsAssetName(nullptr));
    EXPECT_FALSE(IsAssetName(""));
    EXPECT_FALSE(IsAssetName("/etc/passwd"));
    EXPECT_FALSE(IsAssetName("\\windows"));
    EXPECT_FALSE(IsAssetName("C:stuff"));
    EXPECT_FALSE(IsAssetName(".."));
    EXPECT_FALSE(IsAssetName("../secret"));
    EXPECT_FALSE(IsAssetName("sub/../../secret"));
    EXPECT_FALSE(IsAssetName("sub\\..\\secret"));
    // Length alone is enough to refuse a name. The temporary string lives until the end of the
    // full expression, so its pointer stays valid during the call.
    EXPECT_FALSE(IsAssetName(std::string(300, 'a').c_str()));
}

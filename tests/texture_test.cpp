// The texture table with a real GL context: loading and lookup, size
// limits, filter modes, bump pairs, cube maps, sky faces, pixel buffers,
// render targets, deletion and the companion textures of face groups.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/scene.h"
#include "assets/mesh.h"
#include "assets/text.h"
#include "assets/texture.h"
#include "assets/texture_upload.h"
#include "engine_fixture.h"
#include "gl/gl_extensions.h"
#include "platform/log.h"
#include "scene/object.h"
#include "texture_test_images.h"

namespace {

// Gives each test a scene whose data folder is a temporary directory and whose size limit is 0,
// plus helpers that write images there and read the resulting textures back from the driver. Tests
// index the scene's table by the ids the loaders return.
class TextureManager : public EngineTest {
protected:
    // The base set-up has to run first because the lines after it use the scene. A fatal failure
    // here makes the test framework skip the test body.
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(data.path().empty());
        // The folder path is joined directly with file names, so it must end in a separator. A
        // path longer than the buffer would be cut, though still terminated.
        snprintf(scene->dataFolder, sizeof(scene->dataFolder), "%s", data.path().c_str());
        scene->textureSizeLimit = 0;
        // Slot 0 belongs to the font; hold it when the engine left it free so
        // every id a test loads is a real one.
        if (!scene->textures[0].inUse) {
            const uint8_t texel[64 * 64 * 3] = {};
            ASSERT_EQ(TextureFromPixels(scene, texel, 64, 64, GL_REPEAT), 0);
            ASSERT_TRUE(scene->textures[0].inUse);
        }
        // One call of glGetError may clear only one recorded error, hence the loop. Errors left
        // over from set-up would otherwise fail the GL_NO_ERROR checks at the end of the tests.
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    void Write(const std::string& file, int width, int height, int bpp = 24,
               const cPixelFunction& colour = SolidColour(90, 160, 30)) {
        // A failed ASSERT returns from this helper only; the calling test records the failure and
        // runs on.
        ASSERT_TRUE(WriteTestImage(data.File(file), width, height, bpp, colour)) << file;
    }

    // There is no range check, so the id must be a valid table index. A failed load gives 0, which
    // indexes slot 0, so tests assert that an id is positive before they use it.
    const cTextureEntry& Entry(int id) const { return scene->textures[id]; }

    // Size of level 0 of a 2D texture as the driver holds it.
    void LevelSize(int id, int* width, int* height) {
        // The texture stays bound afterwards, as it does after Parameter and ReadBack.
        glBindTexture(GL_TEXTURE_2D, Entry(id).glName);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
    }

    // Leaves the texture bound to the target, and the anisotropy check in the filter test relies
    // on that. The value stays 0 if GL rejects the query.
    GLint Parameter(GLenum target, GLuint glName, GLenum name) {
        glBindTexture(target, glName);
        GLint value = 0;
        glGetTexParameteriv(target, name, &value);
        return value;
    }

    // Level 0 of a texture target read back in the given format.
    std::vector<uint8_t> ReadBack(GLenum bindTarget, GLuint glName, GLenum imageTarget,
                                  GLenum format, int components) {
        // Two targets are needed because a cube map is bound as a whole but its images are read
        // face by face. For a 2D texture both are GL_TEXTURE_2D.
        glBindTexture(bindTarget, glName);
        GLint width = 0, height = 0;
        glGetTexLevelParameteriv(imageTarget, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv(imageTarget, 0, GL_TEXTURE_HEIGHT, &height);
        // The cast comes first so that the whole product is computed in size_t.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * components);
        // Rows must be written without padding to fit the vector. At the default alignment of 4, a
        // row of three RGB pixels would take 12 bytes instead of 9 and overrun it. The default is
        // put back after the read.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(imageTarget, 0, format, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return pixels;
    }

    // Slot 0 is counted too, so an entirely empty table gives MAX_TEXTURES.
    int FreeSlots() const {
        int free = 0;
        for (const cTextureEntry& entry : scene->textures) free += entry.inUse ? 0 : 1;
        return free;
    }

    cTempDataFolder data;
};

// The second call finds the entry by name and returns it without touching GL, so the clamp mode it
// asks for is ignored and the first wrap mode, GL_REPEAT, remains.
TEST_F(TextureManager, SameNameTwiceGivesTheSameIdAndKeepsItsWrap) {
    Write("stone.png", 64, 64);
    const int16_t id = LoadTexture(scene, "stone", GL_REPEAT);
    ASSERT_GT(id, 0);
    EXPECT_EQ(LoadTexture(scene, "stone", GL_CLAMP_TO_EDGE), id);
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, Entry(id).glName, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_STREQ(Entry(id).name, "stone");
    EXPECT_EQ(Entry(id).components, 3);
    EXPECT_EQ(Entry(id).inUse, 1);
    EXPECT_EQ(FindTexture(scene, "stone"), id);
    EXPECT_EQ(FindTexture(scene, "Stone"), -1);  // lookups are exact
    EXPECT_EQ(FindTexture(scene, nullptr), -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The three files have different sizes, so the size of the loaded entry tells which file was read.
TEST_F(TextureManager, NameIsTriedAsWrittenThenJpgThenPng) {
    ASSERT_TRUE(WriteTestImage(data.File("tile.jpg"), 128, 64, 24, SolidColour(1, 2, 3), FIF_JPEG));
    Write("tile.png", 64, 256);
    const int16_t fromJpg = LoadTexture(scene, "tile", GL_REPEAT);
    ASSERT_GT(fromJpg, 0);
    EXPECT_EQ(Entry(fromJpg).width, 128);
    EXPECT_EQ(Entry(fromJpg).height, 64);
    // While the entry exists, loading "tile" again would return it without looking at the disk, so
    // it has to go before each new attempt.
    DeleteTexture(scene, fromJpg);
    // The JPEG has to be removed as well, since it is tried before the PNG.
    std::filesystem::remove(data.File("tile.jpg"));
    const int16_t fromPng = LoadTexture(scene, "tile", GL_REPEAT);
    ASSERT_GT(fromPng, 0);
    EXPECT_EQ(Entry(fromPng).width, 64);
    EXPECT_EQ(Entry(fromPng).height, 256);
    // The exact name wins over both.
    DeleteTexture(scene, fromPng);
    Write("tile", 256, 64);
    const int16_t exact = LoadTexture(scene, "tile", GL_REPEAT);
    ASSERT_GT(exact, 0);
    EXPECT_EQ(Entry(exact).width, 256);
    EXPECT_STREQ(Entry(exact).name, "tile");
}

// Two rules act in turn: the image is brought to powers of two under a positive limit, then the
// upload applies a negative limit if the mode builds mipmaps. Case "c" goes from 512 x 256 to 256
// x 128 in mode 6, while "d" keeps its size in mode 1.
TEST_F(TextureManager, SizesFollowPowersOfTwoAndTheSizeLimit) {
    struct Case {
        const char* name;
        int w, h, limit, filter, outW, outH;
    };
    // Every case has its own name, because the earlier textures stay loaded and a repeated name
    // would return the old entry.
    const Case cases[] = {
        {"a", 300, 200, 0, 6, 256, 128},
        {"b", 300, 200, 128, 6, 128, 128},
        {"c", 512, 256, -256, 6, 256, 128},  // mipmapping mode
        {"d", 512, 256, -256, 1, 512, 256},  // no mipmaps: own size
        {"e", 32, 128, 0, 6, 64, 128},       // narrower than 64
        {"f", 512, 512, 256, 1, 256, 256},
    };
    for (const Case& c : cases) {
        Write(std::string(c.name) + ".png", c.w, c.h);
        scene->textureSizeLimit = static_cast<int16_t>(c.limit);
        SetFilterMode(scene, c.filter);
        const int16_t id = LoadTexture(scene, c.name, GL_REPEAT);
        ASSERT_GT(id, 0) << c.name;
        EXPECT_EQ(Entry(id).width, c.outW) << c.name;
        EXPECT_EQ(Entry(id).height, c.outH) << c.name;
        int w = 0, h = 0;
        // The table and the driver are checked separately, since the recorded size could differ
        // from the size that was really uploaded.
        LevelSize(id, &w, &h);
        EXPECT_EQ(w, c.outW) << c.name;
        EXPECT_EQ(h, c.outH) << c.name;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Both sides become 64 although the source is twice as wide as high. With a uniform value of 77,
// rescaling must return 77 from the first byte to the last.
TEST_F(TextureManager, PositiveLimitScalesPixelBuffersToASquare) {
    std::vector<uint8_t> pixels(256 * 128 * 3, 77);
    scene->textureSizeLimit = 64;
    const int16_t id = TextureFromPixels(scene, pixels.data(), 256, 128, GL_REPEAT);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Entry(id).width, 64);
    EXPECT_EQ(Entry(id).height, 64);
    const std::vector<uint8_t> back =
        ReadBack(GL_TEXTURE_2D, Entry(id).glName, GL_TEXTURE_2D, GL_RGB, 3);
    ASSERT_EQ(back.size(), 64u * 64u * 3u);
    EXPECT_EQ(back[0], 77);
    EXPECT_EQ(back.back(), 77);
}

// With no free slot, loaders answer 0 and the render target call answers false. A lookup by name
// comes before the search for a slot, so textures that are already loaded stay reachable.
TEST_F(TextureManager, FullTableMakesEveryLoaderAnswerZero) {
    Write("known.png", 64, 64);
    Write("late.png", 64, 64);
    Write("sky_right.png", 64, 64);
    const int16_t known = LoadTexture(scene, "known", GL_REPEAT);
    ASSERT_GT(known, 0);
    std::vector<uint8_t> pixels(64 * 64 * 3, 1);
    // The loop ends because each successful upload takes one slot. If an upload fails, the ASSERT
    // leaves the test instead of looping on.
    while (FindFreeTextureSlot(scene) >= 0)
        ASSERT_GT(TextureFromPixels(scene, pixels.data(), 64, 64, GL_REPEAT), 0);
    EXPECT_EQ(LoadTexture(scene, "late", GL_REPEAT), 0);
    EXPECT_EQ(LoadBumpPair(scene, "late"), 0);
    EXPECT_EQ(LoadCubeMap(scene, "sky", 0), 0);
    EXPECT_EQ(TextureFromPixels(scene, pixels.data(), 64, 64, GL_REPEAT), 0);
    EXPECT_FALSE(RecreateRenderTarget(scene, 255, 0));
    // A name already loaded is still found.
    EXPECT_EQ(LoadTexture(scene, "known", GL_REPEAT), known);
    DeleteAllTextures(scene);
    // Deleting everything empties slot 0 as well, so the count reaches the full table size.
    EXPECT_EQ(FreeSlots(), MAX_TEXTURES);
}

// The upload writes the derived mode back into the scene: mode 2 with trilinear on leaves
// textureFilter at 5. Each case therefore sets the mode and both flags afresh. A magFilter of -1
// means the value is not checked.
TEST_F(TextureManager, UploadDerivesTheFilterModeFromTheFlags) {
    struct Case {
        int mode, anisotropic, trilinear, derived, minFilter, magFilter;
    };
    const Case cases[] = {
        {0, 0, 0, 0, GL_NEAREST, GL_NEAREST},
        {1, 0, 0, 1, GL_LINEAR, GL_LINEAR},
        {2, 0, 0, 2, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {2, 0, 1, 5, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},  // trilinear, no anisotropy
        {4, 0, 0, 2, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {6, 0, 0, 5, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {1, 1, 0, 3, GL_LINEAR, -1},
        {2, 1, 0, 4, GL_LINEAR_MIPMAP_NEAREST, -1},
        {0, 1, 1, 6, GL_LINEAR_MIPMAP_LINEAR, -1},
    };
    std::vector<uint8_t> pixels(64 * 64 * 3, 200);
    for (const Case& c : cases) {
        scene->textureFilter = c.mode;
        scene->anisotropic = static_cast<uint8_t>(c.anisotropic);
        scene->trilinear = static_cast<uint8_t>(c.trilinear);
        scene->anisotropy = 4;
        const int16_t id = TextureFromPixels(scene, pixels.data(), 64, 64, GL_REPEAT);
        ASSERT_GT(id, 0);
        EXPECT_EQ(scene->textureFilter, c.derived) << "mode " << c.mode;
        const GLuint name = Entry(id).glName;
        EXPECT_EQ(Parameter(GL_TEXTURE_2D, name, GL_TEXTURE_MIN_FILTER), c.minFilter)
            << "mode " << c.mode;
        if (c.magFilter >= 0) {
            EXPECT_EQ(Parameter(GL_TEXTURE_2D, name, GL_TEXTURE_MAG_FILTER), c.magFilter)
                << "mode " << c.mode;
        }
        if (c.anisotropic && gExt.offered.textureFilterAnisotropic) {
            GLfloat level = 0;
            // Reads from the texture that the last Parameter call left bound.
            glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &level);
            // Mode 3 uses a fixed level of 2, while modes 4 and 6 take the scene's anisotropy, set
            // to 4 above.
            EXPECT_FLOAT_EQ(level, c.derived == 3 ? 2.0f : 4.0f) << "mode " << c.mode;
        }
        DeleteTexture(scene, id);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The unknown value 9 becomes mode 2 with both flags off, and the upload then derives mode 2
// again. Going from 6 to 5 shows that a call also clears a flag set by the one before it.
TEST_F(TextureManager, TfilterValuesSetModeAndFlags) {
    SetFilterMode(scene, 9);
    EXPECT_EQ(scene->textureFilter, 2);
    EXPECT_EQ(scene->anisotropic, 0);
    EXPECT_EQ(scene->trilinear, 0);
    std::vector<uint8_t> pixels(64 * 64 * 3, 5);
    const int16_t id = TextureFromPixels(scene, pixels.data(), 64, 64, GL_REPEAT);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, Entry(id).glName, GL_TEXTURE_MIN_FILTER),
              GL_LINEAR_MIPMAP_NEAREST);
    SetFilterMode(scene, 6);
    EXPECT_EQ(scene->textureFilter, 6);
    EXPECT_EQ(scene->anisotropic, 1);
    EXPECT_EQ(scene->trilinear, 1);
    SetFilterMode(scene, 5);
    EXPECT_EQ(scene->anisotropic, 0);
    EXPECT_EQ(scene->trilinear, 1);
}

// One greyscale file fills two neighbouring slots: the returned id holds v / 2 and id + 1 holds
// (255 - v) / 2. For 200 these are 100 and 27, for 40 they are 20 and 107. The comparisons allow a
// difference of 1 for rounding.
TEST_F(TextureManager, BumpPairHoldsHalfIntensityAndItsInverse) {
    Write("rock_BUMP.png", 64, 64, 8, [](int x, int, uint8_t c[4]) { c[0] = x < 32 ? 200 : 40; });
    SetFilterMode(scene, 1);
    const int16_t id = LoadBumpPair(scene, "rock_BUMP");
    ASSERT_GT(id, 0);
    // The inverse sits at id + 1, so the id must not be the last index of the table.
    ASSERT_LT(id, MAX_TEXTURES - 1);
    EXPECT_EQ(Entry(id).components, 1);
    EXPECT_EQ(Entry(id + 1).components, 1);
    EXPECT_STREQ(Entry(id + 1).name, "rock_BUMP");
    EXPECT_EQ(Entry(id + 1).inUse, 1);
    // Both slots carry the same name, and the lookup has to return the lower one; otherwise id + 1
    // would point past the pair.
    EXPECT_EQ(LoadBumpPair(scene, "rock_BUMP"), id);

    const std::vector<uint8_t> base =
        ReadBack(GL_TEXTURE_2D, Entry(id).glName, GL_TEXTURE_2D, GL_RED, 1);
    const std::vector<uint8_t> inverse =
        ReadBack(GL_TEXTURE_2D, Entry(id + 1).glName, GL_TEXTURE_2D, GL_RED, 1);
    ASSERT_EQ(base.size(), 64u * 64u);
    ASSERT_EQ(inverse.size(), 64u * 64u);
    EXPECT_NEAR(base[0], 100, 1);                 // 200 / 2
    EXPECT_NEAR(base[63], 20, 1);                 // 40 / 2
    EXPECT_NEAR(inverse[0], (255 - 200) / 2, 1);  // inverted, then halved
    EXPECT_NEAR(inverse[63], (255 - 40) / 2, 1);
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, Entry(id).glName, GL_TEXTURE_WRAP_S), GL_REPEAT);

    // The colour scales are GL state that outlives the upload. A scale left at one half would
    // darken every later upload and read-back.
    GLfloat scales[3] = {0, 0, 0};
    glGetFloatv(GL_RED_SCALE, &scales[0]);
    glGetFloatv(GL_GREEN_SCALE, &scales[1]);
    glGetFloatv(GL_BLUE_SCALE, &scales[2]);
    EXPECT_FLOAT_EQ(scales[0], 1.0f);
    EXPECT_FLOAT_EQ(scales[1], 1.0f);
    EXPECT_FLOAT_EQ(scales[2], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Face images: a left-to-right ramp in red, a bottom-to-top ramp in green.
void WriteCubeFaces(const cTempDataFolder& data, const char* name, bool withTop) {
    // With 64 pixels per side the largest value is 63 * 4 = 252, so both ramps fit in a byte
    // without wrapping. Blue is constant.
    const cPixelFunction ramp = [](int x, int y, uint8_t c[4]) {
        c[0] = static_cast<uint8_t>(x * 4);
        c[1] = static_cast<uint8_t>(y * 4);
        c[2] = 9;
    };
    for (const char* face : {"_right", "_left", "_top", "_bottom", "_back", "_front"}) {
        // Leaving out the top face produces a set that fails partway, after the right and left
        // faces.
        if (!withTop && strcmp(face, "_top") == 0) continue;
        ASSERT_TRUE(WriteTestImage(data.File(std::string(name) + face + ".png"), 64, 64, 24, ramp));
    }
}

// The ramps show how a face was turned: a mirrored face has its red reversed and its green kept, a
// flipped one the opposite. The last argument decides whether the new map also becomes the scene's
// cube map.
TEST_F(TextureManager, CubeMapFacesAreMirroredOrFlipped) {
    if (!gExt.offered.textureCubeMap) GTEST_SKIP() << "no cube maps";
    scene->environmentMaps = 1;
    WriteCubeFaces(data, "hall", true);
    // Mode 6 would normally give mipmaps and trilinear filtering. The faces must still come out
    // with GL_LINEAR, and the mode and flags must read the same after the call.
    SetFilterMode(scene, 6);
    const int16_t id = LoadCubeMap(scene, "hall", 1);
    ASSERT_GT(id, 0);
    EXPECT_EQ(scene->sceneCubeMap, id);
    // The name is built from the slot number rather than from "hall", so looking up the file name
    // cannot find the map.
    EXPECT_EQ(Entry(id).name, "CUBEMAP" + std::to_string(id));
    EXPECT_EQ(Entry(id).width, 64);
    EXPECT_EQ(Entry(id).components, 3);
    // Settings as before the call; faces built without mipmaps.
    EXPECT_EQ(scene->textureFilter, 6);
    EXPECT_EQ(scene->anisotropic, 1);
    EXPECT_EQ(scene->trilinear, 1);
    EXPECT_EQ(Parameter(GL_TEXTURE_CUBE_MAP, Entry(id).glName, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(Parameter(GL_TEXTURE_CUBE_MAP, Entry(id).glName, GL_TEXTURE_WRAP_R),
              GL_CLAMP_TO_EDGE);

    // Right face: mirrored, so red falls from left to right; green unchanged.
    const std::vector<uint8_t> right = ReadBack(GL_TEXTURE_CUBE_MAP, Entry(id).glName,
                                                GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_RGB, 3);
    ASSERT_EQ(right.size(), 64u * 64u * 3u);
    // The first pixel of the row now holds the source's last red value, 63 * 4 = 252, and the last
    // pixel holds 0.
    EXPECT_EQ(right[0], 63 * 4);
    EXPECT_EQ(right[63 * 3], 0);
    EXPECT_EQ(right[1], 0);
    // Top face: flipped, so green falls from the first row to the last.
    const std::vector<uint8_t> top = ReadBack(GL_TEXTURE_CUBE_MAP, Entry(id).glName,
                                              GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_RGB, 3);
    ASSERT_EQ(top.size(), 64u * 64u * 3u);
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(top[1], 63 * 4);
    // The index is the green byte of the first pixel in the last row: 63 rows of 64 pixels with 3
    // bytes each, plus 1.
    EXPECT_EQ(top[63 * 64 * 3 + 1], 0);

    // Never found by name: every call makes a new one.
    const int16_t again = LoadCubeMap(scene, "hall", 0);
    EXPECT_GT(again, 0);
    EXPECT_NE(again, id);
    // The second map was loaded with 0 as its last argument, so the scene keeps the first one.
    EXPECT_EQ(scene->sceneCubeMap, id);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Uploads read the extension flags of start-up: a driver that offers only
// the cube-map array extension gets no cube maps.
TEST_F(TextureManager, CubeMapsNeedTheWholeExtensionName) {
    if (!gExt.offered.textureCubeMap) GTEST_SKIP() << "no cube maps";
    scene->environmentMaps = 1;
    WriteCubeFaces(data, "hall", true);
    // The real flags must be cleared before the made-up list is read, or the cube map flag found
    // at start-up would remain set. The name in that list begins with the wanted name, so a plain
    // substring search would wrongly accept it.
    ClearExtensions();
    LoadExtensionsFrom(scene, "GL_ARB_multitexture GL_ARB_texture_cube_map_array", 1);
    EXPECT_EQ(LoadCubeMap(scene, "hall", 0), 0);
    // The flags are global, so the driver's real list has to be restored for later tests. The load
    // that follows also proves that the files were good and only the flag stopped the first
    // attempt.
    ClearExtensions();
    LoadExtensions();
    EXPECT_GT(LoadCubeMap(scene, "hall", 0), 0);
}

// Faces found before the missing one must not leave traces: no slot stays taken, the filter
// settings return to their earlier values, and the scene gets no cube map although the last
// argument asked for it.
TEST_F(TextureManager, CubeMapWithoutTopFaceFailsAndKeepsTheFilterMode) {
    scene->environmentMaps = 1;
    WriteCubeFaces(data, "broken", false);
    scene->textureFilter = 4;
    scene->anisotropic = 1;
    scene->trilinear = 0;
    const int freeBefore = FreeSlots();
    EXPECT_EQ(LoadCubeMap(scene, "broken", 1), 0);
    EXPECT_EQ(scene->textureFilter, 4);
    EXPECT_EQ(scene->anisotropic, 1);
    EXPECT_EQ(scene->trilinear, 0);
    EXPECT_EQ(scene->sceneCubeMap, 0);
    EXPECT_EQ(FreeSlots(), freeBefore);
    // Environment maps switched off: nothing is loaded.
    WriteCubeFaces(data, "whole", true);
    scene->environmentMaps = 0;
    EXPECT_EQ(LoadCubeMap(scene, "whole", 0), 0);
}

// The returned id belongs to the top face and the others follow in the order bottom, left, right,
// back, front. Thus top + 3 is the right face and top + 5 the front, and callers can reach a face
// by adding its offset.
TEST_F(TextureManager, SkyFacesTakeConsecutiveClampedSlots) {
    for (const char* face : {"_top", "_bottom", "_left", "_right", "_back", "_front"})
        Write(std::string("sky") + face + ".png", 64, 64);
    const int16_t top = LoadSkyFaces(scene, "sky");
    ASSERT_GT(top, 0);
    EXPECT_STREQ(Entry(top).name, "sky_top");
    EXPECT_STREQ(Entry(top + 5).name, "sky_front");
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, Entry(top + 3).glName, GL_TEXTURE_WRAP_T),
              GL_CLAMP_TO_EDGE);
    EXPECT_EQ(LoadSkyFaces(scene, "nosky"), 0);
}

// Options passed with the call replace the scene's filter and size limit for that upload, and
// nothing is written back. The same pixels without options are reduced from 64 to 32 and change
// the scene's mode from 2 to 5.
TEST_F(TextureManager, OptionsOfTheCallerLeaveTheSceneSettingsAlone) {
    // Mode 2 with trilinear wanted is mode 5 once the scene's settings upload.
    scene->textureFilter = 2;
    scene->anisotropic = 0;
    scene->trilinear = 1;
    scene->textureSizeLimit = 32;
    std::vector<uint8_t> pixels(64 * 64 * 3, 70);
    const cTextureOptions linear = LinearTextureOptions(0);
    const int16_t own = TextureFromPixels(scene, pixels.data(), 64, 64, GL_REPEAT, &linear);
    ASSERT_GT(own, 0);
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, Entry(own).glName, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(Entry(own).width, 64);
    EXPECT_EQ(scene->textureFilter, 2);
    EXPECT_EQ(scene->textureSizeLimit, 32);

    const int16_t scenes = TextureFromPixels(scene, pixels.data(), 64, 64, GL_REPEAT);
    ASSERT_GT(scenes, 0);
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, Entry(scenes).glName, GL_TEXTURE_MIN_FILTER),
              GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(Entry(scenes).width, 32);
    EXPECT_EQ(scene->textureFilter, 5);
    scene->textureSizeLimit = 0;
}

TEST_F(TextureManager, OnlyTheFontTakesSlotZero) {
    // A cleanup frees slot 0; other textures pass it by, and loading the
    // font's name again puts it back there.
    ReleaseFont(scene);
    ASSERT_FALSE(Entry(0).inUse);
    Write("stone.png", 64, 64);
    Write(std::string(FONT_TEXTURE_NAME) + ".png", 64, 64);
    EXPECT_GT(LoadTexture(scene, "stone", GL_REPEAT), 0);
    std::vector<uint8_t> pixels(64 * 64 * 3, 9);
    EXPECT_GT(TextureFromPixels(scene, pixels.data(), 64, 64, GL_REPEAT), 0);
    EXPECT_FALSE(Entry(0).inUse);
    // Here 0 is a real slot, while elsewhere it means failure. The return value cannot tell the
    // two apart, so the in-use flag and the name are checked next.
    EXPECT_EQ(LoadTexture(scene, FONT_TEXTURE_NAME, GL_REPEAT), 0);
    EXPECT_TRUE(Entry(0).inUse);
    EXPECT_STREQ(Entry(0).name, FONT_TEXTURE_NAME);
}

// A buffer of 3 x 5 pixels keeps its size, because only image files are rounded to powers of two.
TEST_F(TextureManager, PixelBufferIsUploadedAsGiven) {
    // Odd width: rows are tightly packed.
    const int width = 3, height = 5;
    std::vector<uint8_t> pixels(width * height * 3);
    // The product wraps past 255, i = 24 giving 264 and so 8, but all 45 bytes stay different, so
    // a shifted or padded row cannot go unnoticed.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 11);
    SetFilterMode(scene, 1);
    const int16_t id = TextureFromPixels(scene, pixels.data(), width, height, GL_CLAMP_TO_EDGE);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Entry(id).name, "BUF" + std::to_string(id));
    EXPECT_EQ(Entry(id).components, 3);
    EXPECT_EQ(Entry(id).width, width);
    EXPECT_EQ(Entry(id).height, height);
    EXPECT_EQ(ReadBack(GL_TEXTURE_2D, Entry(id).glName, GL_TEXTURE_2D, GL_RGB, 3), pixels);
    EXPECT_EQ(TextureFromPixels(scene, nullptr, 4, 4, GL_REPEAT), 0);
    EXPECT_EQ(TextureFromPixels(scene, pixels.data(), 0, 4, GL_REPEAT), 0);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // A 9-byte row needs an unpack alignment other than the default 4, and the upload has to
    // restore that default for later GL calls.
    EXPECT_EQ(alignment, 4);
}

TEST_F(TextureManager, RenderTargetIsRebuiltAtWindowDerivedSize) {
    std::vector<uint8_t> pixels(64 * 64 * 3, 1);
    const int16_t slot = TextureFromPixels(scene, pixels.data(), 64, 64, GL_REPEAT);
    ASSERT_GT(slot, 0);
    const GLuint old = Entry(slot).glName;
    SetFilterMode(scene, 6);
    // The side is the largest power of two that fits the smaller window dimension; a window of 800
    // x 600 would give 512.
    const int side = TextureSizeBelow(std::min<int>(scene->windowWidth, scene->windowHeight));
    ASSERT_TRUE(RecreateRenderTarget(scene, slot, 0));
    EXPECT_FALSE(glIsTexture(old));
    EXPECT_EQ(Entry(slot).width, side);
    EXPECT_EQ(Entry(slot).height, side);
    EXPECT_EQ(Entry(slot).name, "BUF" + std::to_string(slot));
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, Entry(slot).glName, GL_TEXTURE_WRAP_S), GL_CLAMP);
    // The target is filtered linearly and without mipmaps even though the scene is in mode 6, and
    // the scene's settings are the same afterwards.
    EXPECT_EQ(Parameter(GL_TEXTURE_2D, Entry(slot).glName, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(scene->textureFilter, 6);
    EXPECT_EQ(scene->anisotropic, 1);
    EXPECT_EQ(scene->trilinear, 1);

    // The last argument set to 1 turns the same slot into a cube map. GL ties a texture name to
    // the target it was first bound to, so this needs a new name and not just new images.
    ASSERT_TRUE(RecreateRenderTarget(scene, slot, 1));
    glBindTexture(GL_TEXTURE_CUBE_MAP, Entry(slot).glName);
    GLint faceWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 0, GL_TEXTURE_WIDTH, &faceWidth);
    EXPECT_EQ(faceWidth, side);
    EXPECT_FALSE(RecreateRenderTarget(scene, -1, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureManager, DeleteSwapAndDeleteAll) {
    Write("one.png", 64, 64);
    Write("two.png", 64, 64, 32, SolidColour(1, 2, 3, 4));
    Write("three.png", 64, 64);
    const int16_t one = LoadTexture(scene, "one", GL_REPEAT);
    const int16_t two = LoadTexture(scene, "two", GL_REPEAT);
    ASSERT_GT(one, 0);
    ASSERT_GT(two, 0);
    const GLuint oneName = Entry(one).glName;
    // The swap exchanges the names and component counts but leaves the GL textures in their slots.
    // Slot one then answers to "two" with 4 components while its glName is still the old one.
    SwapTextureNames(scene, one, two);
    EXPECT_STREQ(Entry(one).name, "two");
    EXPECT_EQ(Entry(one).components, 4);
    EXPECT_EQ(Entry(one).glName, oneName);
    EXPECT_EQ(FindTexture(scene, "two"), one);
    SwapTextureNames(scene, one, 300);  // ignored
    SwapTextureNames(scene, one, 254);  // slot not in use: ignored
    EXPECT_STREQ(Entry(one).name, "two");

    DeleteTexture(scene, 255);
    DeleteTexture(scene, -1);
    // Deleting releases the GL texture and clears the entry, name included, so that a later lookup
    // cannot return a dead slot. The two calls before it use ids with no effect.
    DeleteTexture(scene, one);
    EXPECT_FALSE(glIsTexture(oneName));
    EXPECT_EQ(Entry(one).inUse, 0);
    EXPECT_EQ(Entry(one).glName, 0u);
    EXPECT_EQ(Entry(one).name[0], '\0');
    EXPECT_EQ(FindTexture(scene, "two"), -1);
    // Slot two now carries the name "one"; the freed slot is the lowest
    // free one again.
    EXPECT_EQ(LoadTexture(scene, "one", GL_REPEAT), two);
    // Since "three" is not loaded yet, it takes the slot just freed, the lowest one available.
    EXPECT_EQ(LoadTexture(scene, "three", GL_REPEAT), one);

    DeleteAllTextures(scene);
    EXPECT_EQ(FreeSlots(), MAX_TEXTURES);
}

TEST_F(TextureManager, BadNamesAndBrokenFilesLoadNothing) {
    std::filesystem::create_directories(data.File("inner"));
    Write("outer.png", 64, 64);
    // The data folder moves one level down, so "../outer" points at a file that really exists. The
    // refusal must then come from the name and not from a missing file.
    snprintf(scene->dataFolder, sizeof(scene->dataFolder), "%sinner/", data.path().c_str());
    const int freeBefore = FreeSlots();
    EXPECT_EQ(LoadTexture(scene, "../outer", GL_REPEAT), 0);
    EXPECT_EQ(LoadTexture(scene, data.File("outer.png").c_str(), GL_REPEAT), 0);
    EXPECT_EQ(LoadBumpPair(scene, "../outer"), 0);
    EXPECT_EQ(LoadTexture(scene, nullptr, GL_REPEAT), 0);
    EXPECT_EQ(LoadTexture(scene, "", GL_REPEAT), 0);

    Write("inner/cut.png", 128, 128, 24, [](int x, int y, uint8_t c[4]) {
        c[0] = static_cast<uint8_t>(x * y);
        c[1] = static_cast<uint8_t>(x + y);
        c[2] = static_cast<uint8_t>(x ^ y);
    });
    // A third of the file still holds the signature and the header, so the format is recognised
    // and reading fails only in the image data.
    ASSERT_TRUE(TruncateFile(data.File("inner/cut.png"),
                             std::filesystem::file_size(data.File("inner/cut.png")) / 3));
    EXPECT_EQ(LoadTexture(scene, "cut", GL_REPEAT), 0);
    ASSERT_TRUE(WriteBytes(data.File("inner/noise.png"), "\x89PNG\r\n\x1a\nxxxxxxxx", 16));
    EXPECT_EQ(LoadTexture(scene, "noise", GL_REPEAT), 0);
    // None of the failed loads may keep a slot.
    EXPECT_EQ(FreeSlots(), freeBefore);
}

// Uses the running driver's limit, so the first case needs a driver that can hold textures of 512.
// For 5000 no power fits and the number comes back unchanged.
TEST_F(TextureManager, SizeAboveIsClampedToTheDriver) {
    int size = 0;
    EXPECT_TRUE(TextureSizeAbove(300, &size));
    EXPECT_EQ(size, 512);
    EXPECT_FALSE(TextureSizeAbove(5000, &size));
    EXPECT_EQ(size, 5000);
}

// One object with one surface holding one face group, on the test's stack.
struct cGroupFixture {
    cObject object;
    cSurface surface = {};
    cFaceGroup group = {};
    explicit cGroupFixture(cScene* scene) {
        // The pointers lead to members of this same struct, so a copy would still point into the
        // original.
        object.scene = scene;
        object.surfaceCount = 1;
        object.surfaces = &surface;
        surface.groupCount = 1;
        surface.faceGroups = &group;
    }
    // Members are destroyed after this body in reverse order, which leaves the object until last,
    // when the surface is already gone. Clearing the pointer and the count keeps it from reaching
    // that surface.
    ~cGroupFixture() {
        // Nothing here is heap-owned.
        object.surfaces = nullptr;
        object.surfaceCount = 0;
    }
};

// Switches on all four kinds of companion texture, so that a missing id in a test comes from its
// files or from a switch the test turned off itself.
class TextureGroups : public TextureManager {
protected:
    void SetUp() override {
        TextureManager::SetUp();
        scene->lightmaps = 1;
        scene->environmentMaps = 1;
        scene->normalMaps = 1;
        scene->bumpMaps = 1;
    }
};

// The mark follows from the component count of the loaded base texture: a 32-bit image has 4 and a
// 24-bit one has 3. A separate fixture for the wood starts with zeroed group fields, so the glass
// result cannot carry over.
TEST_F(TextureGroups, FourComponentBaseMarksGroupAndObjectTransparent) {
    Write("glass.png", 64, 64, 32, SolidColour(10, 20, 30, 100));
    Write("wood.png", 64, 64, 24);
    cGroupFixture glass(scene);
    AssignGroupTextures(&glass.object, 0, 0, "glass");
    EXPECT_GT(glass.group.baseTexture, 0);
    EXPECT_EQ(glass.group.transparent, 1);
    EXPECT_EQ(glass.object.transparent, 1);

    cGroupFixture wood(scene);
    AssignGroupTextures(&wood.object, 0, 0, "wood");
    EXPECT_GT(wood.group.baseTexture, 0);
    EXPECT_EQ(wood.group.transparent, 0);
    EXPECT_EQ(wood.object.transparent, 0);
}

// Companions are found by adding a suffix to the base name. Without a _NORMAL or _SPECULAR file
// those ids stay 0 although their switch is on, and the bump pair supplies two neighbouring ids.
TEST_F(TextureGroups, CompanionsFollowTheSwitches) {
    Write("brick.png", 64, 64);
    Write("brick_LITE.png", 64, 64);
    Write("brick_ENV.png", 64, 64);
    Write("brick_BUMP.png", 64, 64, 8);
    cGroupFixture g(scene);
    AssignGroupTextures(&g.object, 0, 0, "brick");
    EXPECT_GT(g.group.baseTexture, 0);
    EXPECT_GT(g.group.lightmap, 0);
    EXPECT_GT(g.group.environmentMap, 0);
    EXPECT_EQ(g.group.normalMap, 0);
    EXPECT_EQ(g.group.specularMap, 0);
    EXPECT_GT(g.group.bumpTexture, 0);
    EXPECT_EQ(g.group.invertedBumpTexture, g.group.bumpTexture + 1);
    EXPECT_EQ(g.object.tangentsWanted, 0);

    scene->lightmaps = 0;
    scene->environmentMaps = 0;
    scene->bumpMaps = 0;
    // The companions are still loaded in the table, but the switches decide, so a second call on
    // the same group must reset its old ids to 0.
    AssignGroupTextures(&g.object, 0, 0, "brick");
    EXPECT_GT(g.group.baseTexture, 0);
    EXPECT_EQ(g.group.lightmap, 0);
    EXPECT_EQ(g.group.environmentMap, 0);
    EXPECT_EQ(g.group.bumpTexture, 0);
    EXPECT_EQ(g.group.invertedBumpTexture, 0);

    // No name: every id and the flag cleared.
    g.group.transparent = 1;
    AssignGroupTextures(&g.object, 0, 0, nullptr);
    EXPECT_EQ(g.group.baseTexture, 0);
    EXPECT_EQ(g.group.transparent, 0);
    // Out-of-range surface or group: left alone.
    AssignGroupTextures(&g.object, 1, 0, "brick");
    AssignGroupTextures(&g.object, 0, 5, "brick");
    EXPECT_EQ(g.group.baseTexture, 0);
}

// A lone _SPECULAR image fills both the normal and the specular id, and the object then asks for
// tangents. When a _NORMAL image exists too, it takes the normal id and the specular id stays 0.
TEST_F(TextureGroups, SpecularOnlyCompanionServesAsNormalAndSpecularMap) {
    Write("metal.png", 64, 64);
    Write("metal_SPECULAR.png", 64, 64);
    Write("metal_BUMP.png", 64, 64, 8);
    cGroupFixture g(scene);
    AssignGroupTextures(&g.object, 0, 0, "metal");
    const int16_t specular = FindTexture(scene, "metal_SPECULAR");
    ASSERT_GT(specular, 0);
    EXPECT_EQ(g.group.normalMap, specular);
    EXPECT_EQ(g.group.specularMap, specular);
    EXPECT_EQ(g.object.tangentsWanted, 1);
    // A normal map rules out the bump pair.
    EXPECT_EQ(g.group.bumpTexture, 0);
    // The bump file is on disk, yet it is not even loaded once a normal map was found.
    EXPECT_EQ(FindTexture(scene, "metal_BUMP"), -1);

    Write("steel.png", 64, 64);
    Write("steel_NORMAL.png", 64, 64);
    Write("steel_SPECULAR.png", 64, 64);
    cGroupFixture h(scene);
    AssignGroupTextures(&h.object, 0, 0, "steel");
    EXPECT_EQ(h.group.normalMap, FindTexture(scene, "steel_NORMAL"));
    EXPECT_EQ(h.group.specularMap, 0);
}

// Shared by the log sink and the tests that read it. The sink is a plain function and cannot carry
// state of its own, so each test empties this list before it installs the sink.
std::vector<std::string> sWarnings;

// Keeps warnings only, so messages of other levels do not disturb the exact comparison of the
// lists.
void KeepWarning(int level, const char* line) {
    if (level == LOG_WARNING) sWarnings.push_back(line);
}

// Missing and broken files are said once per name, with the name and the
// data folder; optional companions that are simply absent are not.
TEST_F(TextureGroups, MissingFilesAreReportedOncePerName) {
    Write("wall.png", 64, 64);
    ASSERT_TRUE(WriteBytes(data.File("broken.png"), "\x89PNG\r\n\x1a\nxxxxxxxx", 16));
    for (const char* face : {"_right", "_left"})
        Write(std::string("half") + face + ".png", 64, 64);
    // Forgets which messages were already given; a name reported by an earlier test would
    // otherwise stay silent here.
    ClearLogOnce();
    sWarnings.clear();
    SetLogSink(KeepWarning);
    // The second round repeats every failure, and the expected list still holds each message once.
    // Its order is that of the calls in the first round.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(LoadTexture(scene, "absent", GL_REPEAT), 0);
        EXPECT_EQ(LoadTexture(scene, "broken", GL_REPEAT), 0);
        EXPECT_EQ(LoadTexture(scene, "../outside", GL_REPEAT), 0);
        cGroupFixture g(scene);
        AssignGroupTextures(&g.object, 0, 0, "wall");  // no companion exists
        EXPECT_EQ(LoadCubeMap(scene, "nocube", 0), 0);  // no face at all: not there
        if (gExt.offered.textureCubeMap) {
            EXPECT_EQ(LoadCubeMap(scene, "half", 0), 0);  // breaks off at the top face
        }
    }
    // The sink is removed before the comparison, so later log lines no longer reach the list.
    SetLogSink(nullptr);
    const std::string folder = scene->dataFolder;
    // The eight bytes after the 8-byte signature are read as a chunk length and a chunk type. Four
    // "x" characters, 0x78 each, make the big-endian length 2021161080, far beyond the 16 bytes of
    // the file. That file therefore gives two warnings, one about the image and one about the
    // texture.
    std::vector<std::string> expected = {
        "texture \"absent\" not loaded: no file absent, absent.jpg or absent.png in " + folder,
        // Its first chunk declares more than the file holds.
        "image broken.png refused: its PNG chunk \"xxxx\" at byte 8 declares 2021161080 bytes, "
        "past the end of the file (16 bytes)",
        "texture \"broken\" not loaded: its file in " + folder +
            " is not an image the image library reads",
        "texture \"../outside\" not loaded: not a plain name inside the data folder " + folder,
    };
    // Without cube map support the "half" load is not attempted, so no warning about its top face
    // can appear.
    if (gExt.offered.textureCubeMap) {
        expected.push_back("cube map face \"half_top\" not loaded: no file half_top, half_top.jpg "
                           "or half_top.png in " + folder);
    }
    EXPECT_EQ(sWarnings, expected);
}

// The temporary folder is empty, so both the font's image and its description are missing, and
// each gets its own warning. Loading twice must not repeat them, and the scene is left with no
// glyphs.
TEST_F(TextureManager, MissingFontFilesAreReported) {
    ClearLogOnce();
    sWarnings.clear();
    SetLogSink(KeepWarning);
    LoadFont(scene);
    LoadFont(scene);
    SetLogSink(nullptr);
    const std::string folder = scene->dataFolder;
    const std::vector<std::string> expected = {
        "texture \"font\" not loaded: no file font, font.jpg or font.png in " + folder,
        "font description font.fnt not found in " + folder + ": no text will be drawn",
    };
    EXPECT_EQ(sWarnings, expected);
    EXPECT_EQ(scene->glyphCount, 0);
}

}  // namespace

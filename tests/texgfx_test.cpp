// Texture graphics: frame animation and scrolling on schedule, render to a
// 2D texture and to the six faces of a cube map, their commands, and
// records that name what is not there.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "command/execute.h"
#include "core/mesh.h"
#include "core/object.h"
#include "core/texgfx.h"
#include "effect_test_util.h"
#include "effects/texgfx.h"
#include "gl/gl_extensions.h"
#include "registry/registry.h"

using effect_test::DrawFrame;
using effect_test::EffectTest;
using effect_test::ExpectResting;

namespace {

// Drives texgfx records, which animate, scroll and render to textures, against the scene of the
// effect fixture. A test makes a square, ties a record to it by object index with MakeTexgfx, and
// sets the record's due times. It then either moves scene->frameClock and calls UpdateTexgfx, or
// calls DrawFrame when the rendering itself is wanted. Results are read back from face group
// slots, texture coordinates or, through TexturePixels, the texels themselves. Tests that delete a
// record assume it sits at index 0, so they keep one record alive at a time.
class TexgfxTest : public EffectTest {
protected:
    // Returns null when CreateTexgfx gives a negative index, so callers assert on the result. The
    // record is switched on here because an inactive one does nothing in UpdateTexgfx.
    cTexgfx* MakeTexgfx(int object) {
        const int index = CreateTexgfx(scene);
        if (index < 0) return nullptr;
        cTexgfx* t = scene->texgfxs[index];
        t->object = object;
        t->active = 1;
        return t;
    }
    cFaceGroup& Group(cObject* object) { return object->surfaces[0].faceGroups[0]; }
    // The texels of a 2D texture slot, RGB.
    std::vector<uint8_t> TexturePixels(int slot, GLenum target = GL_TEXTURE_2D) {
        const cTextureEntry& entry = scene->textures[slot];
        // Three bytes a texel, matching the GL_RGB and GL_UNSIGNED_BYTE read below. The size comes
        // from the slot's own width and height, so these must agree with the GL texture or the
        // read would not fit.
        std::vector<uint8_t> pixels(static_cast<size_t>(entry.width) * entry.height * 3);
        // With the default alignment of 4, GL pads each row to a multiple of four bytes. A row of
        // 2 texels would take 8 bytes instead of 6 and the read would run past the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        if (target == GL_TEXTURE_2D) {
            glBindTexture(GL_TEXTURE_2D, entry.glName);
        } else {
            // A cube map is bound under its own target, while the read below names the single
            // face.
            glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, entry.glName);
        }
        glGetTexImage(target, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        // Puts back GL's default so that later reads and the resting state checks see what they
        // expect.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        return pixels;
    }
    // Counts texels with strong red and little green. The wide thresholds leave room for shading
    // and filtering; blue is not looked at.
    static int RedTexels(const std::vector<uint8_t>& pixels) {
        int count = 0;
        for (size_t i = 0; i < pixels.size(); i += 3) {
            if (pixels[i] > 200 && pixels[i + 1] < 60) ++count;
        }
        return count;
    }
};

// Runs the same two-frame animation once for each target value and checks which face group field
// receives the frame. The member pointer in the table lets one loop serve fields of different
// names. Targets 999 and 1005 animate the base texture, just as 0 does.
TEST_F(TexgfxTest, AnimationWritesItsFramesOnSchedule) {
    cObject* object = AddSquare(0.0f, 1.0f);
    ASSERT_TRUE(object);
    struct {
        int target;
        int16_t cFaceGroup::*written;
    } const targets[] = {
        {0, &cFaceGroup::baseTexture},    {1, &cFaceGroup::environmentMap},
        {2, &cFaceGroup::lightmap},       {3, &cFaceGroup::bumpTexture},
        {4, &cFaceGroup::normalMap},      {999, &cFaceGroup::baseTexture},
        {1005, &cFaceGroup::baseTexture},
    };
    for (const auto& c : targets) {
        cTexgfx* t = MakeTexgfx(0);
        ASSERT_TRUE(t);
        t->target = c.target;
        // The animate flag is not set by hand in this test: adding a frame is enough to switch the
        // animation on.
        ASSERT_EQ(AddTexgfxFrame(t, 5), 1);
        ASSERT_EQ(AddTexgfxFrame(t, 6), 1);
        t->frameDelay = 10;
        t->nextFrameTime = 1000;
        Group(object).*c.written = 0;
        struct {
            uint32_t clock;
            // A frame is due only when the clock is past nextFrameTime, and the next time counts
            // from the clock of the change. At 1000 nothing happens; at 1001 frame 5 appears and
            // the next time becomes 1011. So 1011 still shows 5, 1012 shows 6 and sets 1022, and
            // 1030 wraps round to 5.
            int16_t shown;
        } const steps[] = {{1000, 0}, {1001, 5}, {1005, 5}, {1011, 5}, {1012, 6}, {1030, 5}};
        for (const auto& s : steps) {
            scene->frameClock = s.clock;
            UpdateTexgfx(t);
            EXPECT_EQ(Group(object).*c.written, s.shown)
                << "target " << c.target << " at " << s.clock;
        }
        // The bump target writes a second field along with bumpTexture, and both hold the last
        // frame shown, 5.
        if (c.target == 3) {
            EXPECT_EQ(Group(object).invertedBumpTexture, 5);
        }
        // Frees index 0 so that the next target starts from a new record with its own frame list
        // and times.
        DeleteTexgfx(scene, 0);
    }
}

TEST_F(TexgfxTest, ScrollingShiftsEveryCoordinateOncePerDueFrame) {
    cObject* object = AddSquare(0.0f, 1.0f);
    ASSERT_TRUE(object);
    cTexgfx* t = MakeTexgfx(0);
    ASSERT_TRUE(t);
    t->shiftOn = 1;
    t->shiftU = 0.25f;
    t->shiftV = -0.5f;
    t->shiftInterval = 10;
    t->nextShiftTime = 100;
    // Coordinates lie in u, v pairs, so indices 2 and 3 belong to the second vertex. Checking that
    // one shows that the shift reaches beyond the first.
    const float u0 = object->surfaces[0].texCoords[2];
    const float v0 = object->surfaces[0].texCoords[3];
    // Expected values count the shifts so far. Clock 100 is not past the due time; 101 shifts and
    // sets 111; the second 101 and 111 itself do nothing; 112 shifts again. The long gap to 500
    // gives one more shift, not one for each interval missed.
    const uint32_t clocks[] = {100, 101, 101, 111, 112, 500};
    const int expected[] = {0, 1, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i) {
        scene->frameClock = clocks[i];
        UpdateTexgfx(t);
        EXPECT_FLOAT_EQ(object->surfaces[0].texCoords[2], u0 + 0.25f * expected[i]) << clocks[i];
        EXPECT_FLOAT_EQ(object->surfaces[0].texCoords[3], v0 - 0.5f * expected[i]) << clocks[i];
    }
}

TEST_F(TexgfxTest, RecordsNamingWhatIsNotThereDoNothing) {
    cObject* object = AddSquare(0.0f, 1.0f);
    ASSERT_TRUE(object);
    const float u0 = object->surfaces[0].texCoords[0];
    // Scrolling needs only the surface: a group that is not there stops
    // the animation and the rendering, not the scrolling.
    struct {
        int object, surface, group;
        bool scrolls;
    } const bad[] = {{1, 0, 0, false}, {-1, 0, 0, false}, {999, 0, 0, false}, {100000, 0, 0, false},
                     {0, 1, 0, false}, {0, -1, 0, false}, {0, 0, 1, true},    {0, 0, -7, true}};
    // Each row names one missing thing: an object index that is unused, negative or far too large,
    // then a missing surface, then a missing group. Animation, scrolling and rendering are all
    // switched on, so one update tests the three together.
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b.object << " " << b.surface << " " << b.group);
        cTexgfx* t = MakeTexgfx(b.object);
        ASSERT_TRUE(t);
        t->surface = b.surface;
        t->group = b.group;
        AddTexgfxFrame(t, 3);
        t->shiftOn = 1;
        t->shiftU = 1.0f;
        t->renderOn = 1;
        // All three due times are zero, so at clock 50 everything is due and only the bad
        // reference can hold it back.
        t->nextFrameTime = t->nextShiftTime = t->nextRenderTime = 0;
        scene->frameClock = 50;
        UpdateTexgfx(t);
        static const cFramePasses passes = {ScenePass, AdditivePass, SetUpEye};
        // The view is rendered directly rather than through DrawFrame, so the passes have to be
        // handed over here. A return of 0 means nothing was rendered.
        EXPECT_EQ(RenderTexgfxView(t, &passes), 0);
        EXPECT_EQ(Group(object).baseTexture, 0);
        EXPECT_FLOAT_EQ(object->surfaces[0].texCoords[0], b.scrolls ? u0 + 1.0f : u0);
        // The rows with a missing group do scroll, so the coordinate is put back before the next
        // row compares it with u0.
        object->surfaces[0].texCoords[0] = u0;
        DeleteTexgfx(scene, 0);
    }
    // Animation switched on without frames, or with a frame that names no
    // slot, leaves the group alone.
    cTexgfx* t = MakeTexgfx(0);
    // Set by hand because no frame has been added yet. With an empty list the update must leave
    // currentFrame at 0.
    t->animate = 1;
    t->nextFrameTime = 0;
    scene->frameClock = 50;
    UpdateTexgfx(t);
    EXPECT_EQ(t->currentFrame, 0);
    AddTexgfxFrame(t, 300);
    AddTexgfxFrame(t, -2);
    // Several clocks, so that the update gets more than one chance to step on to a frame.
    for (uint32_t clock = 100; clock < 200; clock += 20) {
        scene->frameClock = clock;
        UpdateTexgfx(t);
    }
    EXPECT_EQ(Group(object).baseTexture, 0);
    // Inactive record or object: nothing.
    AddTexgfxFrame(t, 4);
    // The list now holds frame 4, a number that does name a slot, so the cleared active flag is
    // what must keep the group at 0.
    t->active = 0;
    for (uint32_t clock = 300; clock < 400; clock += 20) {
        scene->frameClock = clock;
        UpdateTexgfx(t);
    }
    EXPECT_EQ(Group(object).baseTexture, 0);
}

TEST_F(TexgfxTest, FrameListHoldsAtMost999) {
    cTexgfx* t = MakeTexgfx(0);
    ASSERT_TRUE(t);
    // Storing i % 7 makes an entry's value tell its place. With the 999 entries of the test's
    // name, the last index is 998 and its value 998 % 7 = 4.
    for (int i = 0; i < MAX_TEXGFX_FRAMES; ++i) ASSERT_EQ(AddTexgfxFrame(t, int16_t(i % 7)), 1);
    // A full list refuses the frame with 0 and leaves both the count and the last entry as they
    // were.
    EXPECT_EQ(AddTexgfxFrame(t, 9), 0);
    EXPECT_EQ(t->frameTotal, MAX_TEXGFX_FRAMES);
    EXPECT_EQ(t->frames[MAX_TEXGFX_FRAMES - 1], (MAX_TEXGFX_FRAMES - 1) % 7);
}

TEST_F(TexgfxTest, CommandsSetTheRecord) {
    int32_t result = -1;
    // The creating command takes the object as its first number and gives back the new record's
    // index in result. The object is cut to one byte: 300 is 256 + 44, so 44 is stored.
    ASSERT_EQ(ExecuteCommand(scene, 52, "cTexgfx", 300, 0, 0, 0, 0, &result), 0);
    ASSERT_EQ(result, 0);
    cTexgfx* t = scene->texgfxs[0];
    EXPECT_EQ(t->object, 44) << "low 8 bits";
    // For command 2 the first number picks the record and the following ones are the values, here
    // object 3, surface 1 and group 2.
    EXPECT_EQ(ExecuteCommand(scene, 2, "defobj", 0, 3, 1, 2, 0, &result), 0);
    EXPECT_EQ(t->object, 3);
    EXPECT_EQ(t->surface, 1);
    EXPECT_EQ(t->group, 2);
    EXPECT_EQ(ExecuteCommand(scene, 2, "active", 0, 0.5f, 0, 0, 0, &result), 0);
    EXPECT_EQ(t->active, 0) << "int(0.5) is 0";
    // Any switch value that is not zero after truncation is stored as 1, so 2 becomes 1 while 0.5
    // above became 0.
    EXPECT_EQ(ExecuteCommand(scene, 2, "active", 0, 2, 0, 0, 0, &result), 0);
    EXPECT_EQ(t->active, 1);
    EXPECT_EQ(ExecuteCommand(scene, 2, "shift", 0, 0.1f, 0.2f, 30, 0, &result), 0);
    EXPECT_EQ(t->shiftOn, 1);
    EXPECT_EQ(t->shiftInterval, 30);
    EXPECT_FLOAT_EQ(t->shiftV, 0.2f);
    EXPECT_EQ(ExecuteCommand(scene, 2, "size", 0, 512, 512, 0, 0, &result), 0);
    // Adding a frame also turns the animation on, as position below turns rendering on, without a
    // separate command.
    EXPECT_EQ(ExecuteCommand(scene, 2, "addtex", 0, 7, 0, 0, 0, &result), 0);
    EXPECT_EQ(t->frameTotal, 1);
    EXPECT_EQ(t->frames[0], 7);
    EXPECT_EQ(t->animate, 1);
    EXPECT_EQ(ExecuteCommand(scene, 2, "change", 0, 40, 0, 0, 0, &result), 0);
    EXPECT_EQ(t->frameDelay, 40);
    EXPECT_EQ(ExecuteCommand(scene, 2, "position", 0, 1, 2, 3, 0, &result), 0);
    EXPECT_FLOAT_EQ(t->viewPosition[2], 3.0f);
    EXPECT_EQ(t->renderOn, 1);
    EXPECT_EQ(ExecuteCommand(scene, 2, "angle", 0, 10, 20, 30, 0, &result), 0);
    EXPECT_FLOAT_EQ(t->viewAngle[1], 20.0f);
    EXPECT_EQ(ExecuteCommand(scene, 2, "reflect", 0, 25, 99, 45, 0, &result), 0);
    EXPECT_EQ(t->renderInterval, 25);
    EXPECT_EQ(t->renderFov, 45) << "the second number is not read";
    EXPECT_EQ(ExecuteCommand(scene, 2, "target", 0, 999, 0, 0, 0, &result), 0);
    EXPECT_EQ(t->target, gExt.offered.textureCubeMap ? 999 : 1);
    // gExt is global, so its offers are saved before cube maps are switched off and put back
    // afterwards. Otherwise later tests would skip or take the wrong path.
    const cGLOffered offered = gExt.offered;
    gExt.offered.textureCubeMap = 0;
    EXPECT_EQ(ExecuteCommand(scene, 2, "target", 0, 1003, 0, 0, 0, &result), 0);
    EXPECT_EQ(t->target, 1) << "no cube maps: the environment map";
    gExt.offered = offered;
    // An unknown name gives 1 on a live record but 0 on an empty slot below, because the slot is
    // checked before the name.
    EXPECT_EQ(ExecuteCommand(scene, 2, "twirl", 0, 0, 0, 0, 0, &result), 1);
    // Slots outside the table or empty: success, nothing.
    EXPECT_EQ(ExecuteCommand(scene, 2, "twirl", 5, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(ExecuteCommand(scene, 2, "active", 999, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(ExecuteCommand(scene, 53, "cTextgfx", 0, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(result, 1);
}

TEST_F(TexgfxTest, RenderToTextureShowsTheSceneFromItsViewpoint) {
    // A red square straight ahead; the mirror square far to the side, its
    // base texture black, looking the other way by default.
    cObject* red = AddSquare(0.0f, 1.0f);
    ASSERT_TRUE(red);
    render_test::SetGroupDiffuse(red, 1.0f, 0.0f, 0.0f, 1.0f);
    cObject* mirror = AddSquare(-150.0f, 1.0f, 30.0f);
    ASSERT_TRUE(mirror);
    // The texture starts black, so any red texel found later must come from the rendering.
    const int target = SolidTexture(0, 0, 0, 64);
    ASSERT_GT(target, 0);
    Group(mirror).baseTexture = static_cast<int16_t>(target);
    DrawFrame(scene);  // a rendering needs the surface found in view
    // Index 1 is the mirror, the second square made.
    cTexgfx* t = MakeTexgfx(1);
    ASSERT_TRUE(t);
    t->renderOn = 1;
    // Long enough that a rendering which has just happened is not repeated by the next frame. The
    // test forces one by setting nextRenderTime back to 0.
    t->renderInterval = 1000;
    t->viewAngle[1] = 180.0f;  // facing away from the red square
    t->nextRenderTime = 0;

    DrawFrame(scene);
    ExpectResting();
    EXPECT_EQ(RedTexels(TexturePixels(target)), 0) << "turned away";
    // The texture would also be black if nothing had been rendered; the moved due time shows that
    // the rendering did take place.
    EXPECT_GT(t->nextRenderTime, 0);
    EXPECT_EQ(scene->cameraRotation[1], 0.0f) << "camera restored";

    t->viewAngle[1] = 0.0f;
    t->nextRenderTime = 0;
    const effect_test::cPicture picture = DrawFrame(scene);
    ExpectResting();
    EXPECT_GT(RedTexels(TexturePixels(target)), 100) << "the red square ahead";
    // The window size and the frame's own picture must be unaffected by the detour through the
    // smaller texture.
    EXPECT_EQ(scene->windowWidth, 320);
    EXPECT_EQ(picture.At(160, 100).r, 255) << "the frame itself is drawn as before";

    // Not due: the texture keeps what it has.
    t->viewAngle[1] = 180.0f;
    DrawFrame(scene);
    EXPECT_GT(RedTexels(TexturePixels(target)), 100);
}

TEST_F(TexgfxTest, BadRenderTargetsWriteNothing) {
    cObject* object = AddSquare(0.0f, 1.0f);
    ASSERT_TRUE(object);
    const int font = SolidTexture(9, 9, 9);  // fills slot 0 too
    ASSERT_GT(font, 0);
    const uint32_t fontName = scene->textures[0].glName;
    const int16_t fontSide = scene->textures[0].width;
    // Remembered before any drawing, so the loop can check that a render target naming this empty
    // slot does not bring it into use.
    const int free = FindFreeTextureSlot(scene);
    DrawFrame(scene);
    cTexgfx* t = MakeTexgfx(0);
    ASSERT_TRUE(t);
    t->renderOn = 1;
    // Target 0 goes through the group's base texture, which is 0 here and so would hit the font's
    // slot. Values from 1000 up name a slot directly: an empty one, then numbers at and beyond the
    // end of the table. 5 is no known target.
    const int32_t targets[] = {0, 1000 + free, 1000 + 254, 1000 + 255, 1000 + 30000, 5};
    for (int32_t target : targets) {
        t->target = target;
        Group(object).baseTexture = 0;
        t->nextRenderTime = 0;
        DrawFrame(scene);
        EXPECT_EQ(scene->textures[0].glName, fontName) << target;
        EXPECT_EQ(scene->textures[0].width, fontSide) << target;
        EXPECT_EQ(scene->textures[free].inUse, 0) << target;
        ExpectResting();
    }
    // A cube target whose map is missing or is a 2D texture.
    if (gExt.offered.textureCubeMap) {
        t->target = TEXGFX_CUBE_TARGET;
        object->cubeMap = 0;
        // Both the object's own cube map and the scene's are cleared, so there is no map left to
        // fall back on.
        scene->sceneCubeMap = 0;
        t->nextRenderTime = 0;
        DrawFrame(scene);
        // Now the slot is in use but holds an ordinary texture. Unchanged size and GL name show
        // that it was not recreated as a cube.
        object->cubeMap = font;
        t->nextRenderTime = 0;
        const uint32_t name = scene->textures[font].glName;
        DrawFrame(scene);
        EXPECT_EQ(scene->textures[font].width, 64) << "a 2D texture is not made a cube";
        EXPECT_EQ(scene->textures[font].glName, name);
        ExpectResting();
    }
}

TEST_F(TexgfxTest, CubeMapFacesDiffer) {
    if (!gExt.offered.textureCubeMap) GTEST_SKIP() << "no cube maps";
    // The shiny object at the origin; a red square ahead (-z) of it.
    cObject* shiny = AddSquare(0.0f, 1.0f, 5.0f);
    ASSERT_TRUE(shiny);
    SetPosition(shiny, 0.0f, 0.0f, -200.0f);
    cObject* red = AddSquare(0.0f, 1.0f);
    ASSERT_TRUE(red);
    render_test::SetGroupDiffuse(red, 1.0f, 0.0f, 0.0f, 1.0f);
    const int cube = SolidTexture(0, 0, 0);
    // Turns the slot from a plain texture into a cube map. This has to come before the rendering,
    // which leaves a 2D texture alone.
    ASSERT_TRUE(RecreateRenderTarget(scene, cube, 1));
    shiny->cubeMap = cube;
    scene->environmentMaps = 1;
    const int32_t filter = scene->textureFilter;
    // A first frame without the record, so that the surface has been found in view before a
    // rendering is asked for.
    DrawFrame(scene);
    cTexgfx* t = MakeTexgfx(0);
    ASSERT_TRUE(t);
    t->renderOn = 1;
    t->target = TEXGFX_CUBE_TARGET;
    t->nextRenderTime = 0;
    DrawFrame(scene);
    ExpectResting();
    EXPECT_EQ(shiny->active, 1);
    int redFaces = 0;
    int blackFaces = 0;
    for (int face = 0; face < 6; ++face) {
        // The six face targets are consecutive GL constants starting at positive x, so adding the
        // index reaches each of them.
        const int reds = RedTexels(TexturePixels(cube, GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face));
        // A face with 1 to 100 red texels counts as neither, so the totals of 1 and 5 also prove
        // that no face is in between.
        if (reds > 100) ++redFaces;
        if (reds == 0) ++blackFaces;
    }
    EXPECT_EQ(redFaces, 1) << "only the face toward the red square sees it";
    EXPECT_EQ(blackFaces, 5);
    EXPECT_EQ(scene->textureFilter, filter) << "filter mode restored";
}

}  // namespace

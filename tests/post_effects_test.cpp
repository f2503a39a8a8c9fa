// Blur trails, glow, bloom (both modes) and the screen fade: their rules,
// their commands, and the pictures they make, read back from a real frame.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "command/execute.h"
#include "core/object.h"
#include "core/post_effects.h"
#include "effect_test_util.h"
#include "effects/post_effects.h"
#include "gl/gl_extensions.h"
#include "registry/registry.h"

using effect_test::cPicture;
using effect_test::DrawFrame;
using effect_test::EffectTest;
using effect_test::ExpectResting;
using effect_test::RightEdge;

namespace {

// Checks the post effects at two levels. The PostEffectRules cases call the texture-size,
// blur-copy and fade functions directly, on plain numbers and a clock fed by hand. The
// PostEffectTest cases draw real frames of a scene with one or two squares and read the pixels
// back. A picture case takes a plain frame first, then creates the effect's record, switches it on
// and compares later frames with the plain one, so the order of the draws is part of the check.
// Records start inactive, and creating one must not alter the picture.
TEST(PostEffectRules, WorkTextureFitsWindowAndDriver) {
    struct {
        // The first four numbers go in and side is the expected answer, with 0 meaning no texture
        // at all.
        int requested, width, height, maxSize, side;
    } const cases[] = {
        {512, 1600, 1000, 4096, 512},     // as asked
        {512, 320, 200, 4096, 128},       // the smaller window side decides
        {300, 1600, 1000, 4096, 256},     // powers of two only
        {100000, 1600, 1000, 4096, 512},  // window: 1000 -> 512
        {100000, 5000, 5000, 256, 256},   // the driver's limit
        {0, 320, 200, 4096, 64},          // a nonsense size takes the smallest
        {-5, 320, 200, 4096, 64},
        {512, 40, 30, 4096, 16},  // tiny window: never larger than it
        {512, 0, 200, 4096, 0},   // no window, no texture
        {512, 200, -1, 4096, 0},
    };
    for (const auto& c : cases) {
        // For 512 in a 320 x 200 window, the smaller side 200 caps the request, and the largest
        // power of two not above 200 is 128. The 40 x 30 window caps it at 30, which gives 16.
        EXPECT_EQ(EffectTextureSide(c.requested, c.width, c.height, c.maxSize), c.side)
            << c.requested << " in " << c.width << " x " << c.height;
    }
}

TEST(PostEffectRules, BlurCopiesAreNotCentred) {
    // n copies sit at -q .. -q + n - 1 steps, q = (n - 1) / 2.
    EXPECT_EQ(FirstBlurCopy(1), 0);
    // Integer division makes q = 1 / 2 = 0, so the two copies sit at 0 and 1.
    EXPECT_EQ(FirstBlurCopy(2), 0);
    // With q = 3 / 2 = 1 the copies sit at -1, 0, 1 and 2, one further on the positive side. An
    // odd count such as 5 comes out symmetric, from -2 to 2.
    EXPECT_EQ(FirstBlurCopy(4), -1);
    EXPECT_EQ(FirstBlurCopy(5), -2);
}

TEST(PostEffectRules, FadeStepsAtMostOnceEvery21Ms) {
    auto scene = std::make_unique<cScene>();
    StartFade(scene.get(), 1.0f, 0.0f, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ(scene->fadeActive, 1);
    EXPECT_EQ(scene->fadeNextStep, 0);
    struct {
        // Clocks are in milliseconds. The step at 11 stores 21, and the next one needs a clock
        // strictly past 21 + 10, so 31 is refused and 32 is accepted, 21 ms after the first.
        uint32_t clock;
        int stepped;
        float alpha;
        int active;
    } const steps[] = {
        {10, 0, 0.0f, 1},  // must be strictly past stored time + 10
        {11, 1, 0.5f, 1},  // next stored time 21
        {31, 0, 0.5f, 1},
        {32, 1, 1.0f, 0},  // reached 1: the fade ends
    };
    for (const auto& s : steps) {
        EXPECT_EQ(StepFade(scene.get(), s.clock), s.stepped) << s.clock;
        EXPECT_FLOAT_EQ(scene->fadeAlpha, s.alpha) << s.clock;
        EXPECT_EQ(scene->fadeActive, s.active) << s.clock;
    }
}

TEST(PostEffectRules, FadeEndsOnlyWhenOpacityLeavesTheOpenRange) {
    struct {
        // A NaN step turns the opacity into NaN, which fails any test for lying inside the range,
        // so that fade ends on its first step instead of running on.
        float alpha, step;
        int stepsToEnd;  // 0: never within the loop
    } const cases[] = {
        {0.0f, 0.3f, 4},   // 0.3, 0.6, 0.9, 1.2
        {0.5f, 0.0f, 0},   // step 0 never ends
        {0.9f, -0.3f, 3},  // 0.6, 0.3, 0.0
        {0.5f, std::numeric_limits<float>::quiet_NaN(), 1},
    };
    for (const auto& c : cases) {
        auto scene = std::make_unique<cScene>();
        StartFade(scene.get(), 0.0f, 0.0f, 0.0f, c.alpha, c.step);
        int taken = 0;
        uint32_t clock = 100;
        // The clock moves 25 ms per call, more than the 21 a step needs, so a step is due on each
        // call. The cap of 50 stops the row whose step is 0, which would otherwise loop forever.
        for (; taken < 50 && scene->fadeActive; clock += 25) taken += StepFade(scene.get(), clock);
        // A fade still active after the cap counts as 0, to match the table's mark for one that
        // does not end.
        EXPECT_EQ(scene->fadeActive ? 0 : taken, c.stepsToEnd) << c.alpha << " + " << c.step;
    }
}

TEST(PostEffectRules, RunningFadeIsNotRestarted) {
    auto scene = std::make_unique<cScene>();
    // No fixture stands behind this case, so there is no GL context, and the scene has to say so
    // before StartFade meets a running fade.
    scene->glContext = nullptr;
    StartFade(scene.get(), 1.0f, 0.0f, 0.0f, 0.2f, 0.1f);
    // 1000 is far enough past the stored time for a step to be due. The second call then moves the
    // opacity from 0.2 by the old step 0.1 to 0.3, and its own colour, 0.9 and 0.5 are dropped.
    scene->frameClock = 1000;
    StartFade(scene.get(), 0.0f, 1.0f, 0.0f, 0.9f, 0.5f);
    EXPECT_FLOAT_EQ(scene->fadeColor[0], 1.0f);
    EXPECT_FLOAT_EQ(scene->fadeStep, 0.1f);
    EXPECT_NEAR(scene->fadeAlpha, 0.3f, 1e-6f) << "the second call steps the running fade";
}

class PostEffectTest : public EffectTest {
protected:
    // Bloom needs both features from the driver. The answer is read from gExt on each call, so it
    // follows the offers as they stand at that moment.
    bool BloomPossible() const {
        return gExt.offered.multitexture && gExt.offered.textureEnvCombine;
    }
    // Goes through SetBloomActive instead of writing the active field, then picks the mode.
    // Callers check BloomPossible first, since bloom cannot be switched on without the combiners.
    cBloom* MakeBloom(int fullscreen) {
        CreateBloom(scene);
        SetBloomActive(scene->bloom, 1);
        scene->bloom->fullscreen = static_cast<uint8_t>(fullscreen);
        return scene->bloom;
    }
};

// Category 52 creates a record by its class name. After that, 11 addresses the bloom, 12 the blur
// and 16 the glow, while the fade belongs to the scene itself in category 0.
TEST_F(PostEffectTest, CommandsSetTheEffectRecords) {
    // Starts at a value no successful command here leaves, so the 0 read below must have been
    // written by the call.
    int32_t result = -1;
    // Absent records: success, result 0, nothing made.
    for (uint8_t category : {11, 12, 16}) {
        EXPECT_EQ(ExecuteCommand(scene, category, "active", 0, 1, 0, 0, 0, &result), 0);
        EXPECT_EQ(result, 0);
    }
    EXPECT_EQ(scene->bloom, nullptr);
    ASSERT_EQ(ExecuteCommand(scene, 52, "cBloom", 0, 0, 0, 0, 0, &result), 0);
    ASSERT_EQ(ExecuteCommand(scene, 52, "cBlur", 0, 0, 0, 0, 0, &result), 0);
    ASSERT_EQ(ExecuteCommand(scene, 52, "cGlow", 0, 0, 0, 0, 0, &result), 0);
    cBloom* bloom = scene->bloom;
    cBlur* blur = scene->blur;
    cGlow* glow = scene->glow;
    // The records are dereferenced from here on, so a missing one has to end the case.
    ASSERT_TRUE(bloom && blur && glow);

    EXPECT_EQ(ExecuteCommand(scene, 11, "settings", 0, 256, 6, 3, 0, &result), 0);
    EXPECT_EQ(bloom->size, 256);
    EXPECT_EQ(bloom->numelems, 6);
    EXPECT_EQ(bloom->offset, 3);
    // The single keywords use other numbers than "settings" did, so a value left over from it
    // cannot pass the checks.
    EXPECT_EQ(ExecuteCommand(scene, 11, "numelems", 0, 2, 0, 0, 0, &result), 0);
    EXPECT_EQ(ExecuteCommand(scene, 11, "offset", 0, 5, 0, 0, 0, &result), 0);
    EXPECT_EQ(bloom->numelems, 2);
    EXPECT_EQ(bloom->offset, 5);
    EXPECT_EQ(ExecuteCommand(scene, 11, "color", 0, 0.1f, 0.2f, 0.3f, 0.4f, &result), 0);
    EXPECT_FLOAT_EQ(bloom->color[2], 0.3f);
    EXPECT_FLOAT_EQ(bloom->color[3], 0.4f);
    // 0.5 tells a test for non-zero from a conversion to integer, which would give 0.
    EXPECT_EQ(ExecuteCommand(scene, 11, "fullscreen", 0, 0.5f, 0, 0, 0, &result), 0);
    EXPECT_EQ(bloom->fullscreen, 1) << "x != 0";
    EXPECT_EQ(ExecuteCommand(scene, 11, "active", 0, 1, 0, 0, 0, &result), 0);
    EXPECT_EQ(bloom->active, BloomPossible() ? 1 : 0);
    // Without the combiners the bloom stays off.
    const cGLOffered offered = gExt.offered;
    // gExt is shared by the whole program, so the offers are saved, changed for one command and
    // put back. No assertion that could leave the case early stands in between.
    gExt.offered.textureEnvCombine = 0;
    // The command before may have left a 1 here, which would hide what the next one does.
    bloom->active = 0;
    EXPECT_EQ(ExecuteCommand(scene, 11, "active", 0, 1, 0, 0, 0, &result), 0);
    EXPECT_EQ(bloom->active, 0);
    gExt.offered = offered;

    // The fraction is cut off, not rounded: 5.9 becomes 5.
    EXPECT_EQ(ExecuteCommand(scene, 12, "duration", 0, 5.9f, 0, 0, 0, &result), 0);
    EXPECT_EQ(blur->duration, 5);
    EXPECT_EQ(ExecuteCommand(scene, 12, "scale", 0, 1.1f, 1.2f, 0, 0, &result), 0);
    EXPECT_FLOAT_EQ(blur->scale[1], 1.2f);
    EXPECT_EQ(ExecuteCommand(scene, 12, "color", 0, 0.9f, 0.8f, 0.7f, 0.6f, &result), 0);
    EXPECT_FLOAT_EQ(blur->color[3], 0.6f);
    EXPECT_EQ(ExecuteCommand(scene, 12, "active", 0, 0.5f, 0, 0, 0, &result), 0);
    EXPECT_EQ(blur->active, 1);

    EXPECT_EQ(ExecuteCommand(scene, 16, "color", 0, 0.1f, 0.2f, 0.3f, 0.7f, &result), 0);
    EXPECT_FLOAT_EQ(glow->color[2], 0.3f);
    // The glow keeps the fourth number in a field of its own, not as a fourth colour component.
    EXPECT_FLOAT_EQ(glow->alpha, 0.7f);
    EXPECT_EQ(ExecuteCommand(scene, 16, "settings", 0, 128, 3, 1, 0, &result), 0);
    EXPECT_EQ(glow->size, 128);
    EXPECT_EQ(glow->numelems, 3);
    EXPECT_EQ(glow->offset, 1);
    // A negative number is non-zero too, so it switches the glow on.
    EXPECT_EQ(ExecuteCommand(scene, 16, "active", 0, -1, 0, 0, 0, &result), 0);
    EXPECT_EQ(glow->active, 1);

    // An unknown keyword answers 1, whereas a known one for an absent record answered 0 above.
    for (uint8_t category : {11, 12, 16}) {
        EXPECT_EQ(ExecuteCommand(scene, category, "sparkle", 0, 1, 0, 0, 0, &result), 1)
            << "unknown keyword in category " << int(category);
    }
    // The scene's fade: colour, opacity and step.
    EXPECT_EQ(ExecuteCommand(scene, 0, "fade", 0.2f, 0.3f, 0.4f, 0.5f, 0.05f, &result), 0);
    EXPECT_EQ(scene->fadeActive, 1);
    // The first number, which is an index in other category 0 commands, is the red component here,
    // so green is the second.
    EXPECT_FLOAT_EQ(scene->fadeColor[1], 0.3f);
    EXPECT_FLOAT_EQ(scene->fadeAlpha, 0.5f);
    EXPECT_FLOAT_EQ(scene->fadeStep, 0.05f);
    ExpectResting();
}

TEST_F(PostEffectTest, BloomBrightensAndSpreadsBrightAreasOnly) {
    if (!BloomPossible()) GTEST_SKIP() << "driver lacks the combiners";
    ASSERT_TRUE(AddSquare(0.0f, 1.0f));
    // 0.3 of 255 is about 76, clearly above the background but too dark for the bloom's starting
    // threshold.
    ASSERT_TRUE(AddSquare(220.0f, 0.3f));  // below the threshold
    const cPicture plain = DrawFrame(scene);
    const int y = scene->windowHeight / 2;
    // Level 250 finds the white square's edge and passes over the grey one, which lies further
    // right.
    const int edge = RightEdge(plain, y, 250);
    ASSERT_GT(edge, 160);
    ASSERT_LT(edge, 200);

    // An inactive record leaves the picture exactly alone.
    CreateBloom(scene);
    // The comparison is byte for byte, because an inactive effect must not draw at all.
    EXPECT_EQ(DrawFrame(scene).rgb, plain.rgb);

    SetBloomActive(scene->bloom, 1);
    const cPicture bloomed = DrawFrame(scene);
    ExpectResting();
    // Three pixels past the edge was bare background in the plain frame, and a rise of more than
    // 20 levels is far beyond rounding.
    EXPECT_GT(bloomed.Red(edge + 3, y), plain.Red(edge + 3, y) + 20) << "spread past the edge";
    EXPECT_NEAR(bloomed.Red(5, 5), plain.Red(5, 5), 1) << "dark background untouched";
    // Level 60 lies under the grey's 76, so this finds the right edge of the grey square, and 10
    // pixels back lands inside it.
    const int dimX = RightEdge(plain, y, 60) - 10;
    EXPECT_NEAR(bloomed.Red(dimX, y), plain.Red(dimX, y), 2) << "grey below the threshold";
    const int side = scene->textures[scene->bloom->bloomTexture].width;
    EXPECT_LE(side, scene->windowHeight);

    // A white threshold removes everything.
    for (int c = 0; c < 3; ++c) scene->bloom->color[c] = 1.0f;
    // No channel can exceed 1, so nothing passes the threshold and even an active bloom must give
    // back the plain picture exactly.
    EXPECT_EQ(DrawFrame(scene).rgb, plain.rgb);
}

// This mode draws from a texture that is filled after the previous swap, so it takes two frames
// with the bloom on: one to fill it and one to show it.
TEST_F(PostEffectTest, FullScreenBloomShowsOneFrameLater) {
    if (!BloomPossible()) GTEST_SKIP() << "driver lacks the combiners";
    ASSERT_TRUE(AddSquare(0.0f, 1.0f));
    const cPicture plain = DrawFrame(scene);
    const int y = scene->windowHeight / 2;
    const int edge = RightEdge(plain, y, 250);
    ASSERT_GT(edge, 0);

    MakeBloom(1);
    const cPicture first = DrawFrame(scene);
    EXPECT_EQ(first.rgb, plain.rgb) << "nothing until an after-swap pass filled the texture";
    ExpectResting();
    const cPicture second = DrawFrame(scene);
    ExpectResting();
    EXPECT_GT(second.Red(edge + 3, y), plain.Red(edge + 3, y) + 20);
    EXPECT_NEAR(second.Red(5, 5), plain.Red(5, 5), 1);
    const cTextureEntry& screen = scene->textures[scene->bloom->screenTexture];
    // The screen texture has to hold the whole window, so it must be at least as large both ways,
    // unlike the small work texture.
    EXPECT_GE(screen.width, scene->windowWidth);
    EXPECT_GE(screen.height, scene->windowHeight);
}

TEST_F(PostEffectTest, BlurLeavesAFadingTrail) {
    cObject* square = AddSquare(-150.0f, 1.0f);
    ASSERT_TRUE(square);
    const int y = scene->windowHeight / 2;
    const cPicture plain = DrawFrame(scene);
    // Five pixels inside the square's right edge at its first position, which is bare background
    // once the square has moved.
    const int oldX = RightEdge(plain, y, 250) - 5;
    ASSERT_GT(oldX, 0);

    CreateBlur(scene);
    EXPECT_EQ(DrawFrame(scene).rgb, plain.rgb) << "inactive blur";
    scene->blur->active = 1;  // duration 0: every frame is captured, tint 0.5
    DrawFrame(scene);
    // Moved after one frame has been captured, so whatever shows at oldX from now on comes from
    // the trail alone.
    SetPosition(square, 150.0f, 0.0f, -500.0f);
    const cPicture second = DrawFrame(scene);
    ExpectResting();
    const cPicture third = DrawFrame(scene);
    // White 255 at half strength gives about 128. The second frame is captured with that trail in
    // it, so the third halves it again to about 64.
    EXPECT_NEAR(second.Red(oldX, y), 128, 4) << "the old frame at half strength";
    EXPECT_NEAR(third.Red(oldX, y), 64, 4) << "and fading";
    EXPECT_GT(third.Red(oldX, y), third.Red(5, 5));
    EXPECT_EQ(RightEdge(third, y, 250), RightEdge(second, y, 250)) << "the new square is whole";
}

TEST_F(PostEffectTest, BlurCapturesEveryDurationFrames) {
    ASSERT_TRUE(AddSquare(0.0f, 1.0f));
    CreateBlur(scene);
    cBlur* blur = scene->blur;
    blur->active = 1;
    struct {
        int duration;
        // The counter rises by one per frame and returns to 0 on reaching the duration: with 3 it
        // reads 1, 2, 0, 1. Durations 0 and 1 both capture on each frame, so it stays at 0.
        int counters[4];  // after each of four frames
    } const cases[] = {
        {0, {0, 0, 0, 0}},
        {1, {0, 0, 0, 0}},
        {3, {1, 2, 0, 1}},
    };
    for (const auto& c : cases) {
        blur->duration = c.duration;
        // The rows share one record, so each has to start its count afresh.
        blur->frameCounter = 0;
        for (int f = 0; f < 4; ++f) {
            DrawFrame(scene);
            EXPECT_EQ(blur->frameCounter, c.counters[f]) << c.duration << " frame " << f;
        }
        // Must hold before the number is used as an index into the scene's textures.
        ASSERT_GT(blur->frameTexture, 0);
        EXPECT_GE(scene->textures[blur->frameTexture].width, scene->windowWidth);
    }
}

TEST_F(PostEffectTest, GlowAddsTheLightMapsBrightnessAroundTheObject) {
    cObject* lit = AddSquare(-150.0f, 0.5f);
    cObject* unlit = AddSquare(150.0f, 0.5f);
    ASSERT_TRUE(lit && unlit);
    // Set before the plain frame is drawn, so what the map does to the square itself is in both
    // pictures and only the glow differs.
    lit->surfaces[0].faceGroups[0].lightmap = static_cast<int16_t>(SolidTexture(255, 255, 255));
    const int y = scene->windowHeight / 2;
    const cPicture plain = DrawFrame(scene);
    CreateGlow(scene);
    EXPECT_EQ(DrawFrame(scene).rgb, plain.rgb) << "inactive glow";
    scene->glow->active = 1;
    const cPicture glowing = DrawFrame(scene);
    ExpectResting();

    // Right edges of the two squares on the centre row.
    int litEdge = -1;
    int unlitEdge = -1;
    for (int x = 1; x < plain.width; ++x) {
        // The squares are about 128 and the background about 26, so a drop through 60 marks a
        // right edge. Going from left to right, the first drop belongs to the lit square and a
        // later one to the unlit square.
        const bool fall = plain.Red(x - 1, y) > 60 && plain.Red(x, y) <= 60;
        if (fall && litEdge < 0) {
            litEdge = x - 1;
        } else if (fall) {
            unlitEdge = x - 1;
        }
    }
    ASSERT_GT(litEdge, 0);
    ASSERT_GT(unlitEdge, litEdge);
    EXPECT_GT(glowing.Red(litEdge + 3, y), plain.Red(litEdge + 3, y) + 20);
    EXPECT_NEAR(glowing.Red(unlitEdge + 3, y), plain.Red(unlitEdge + 3, y), 2)
        << "no light map, no glow";
    EXPECT_NEAR(glowing.Red(5, 5), plain.Red(5, 5), 1);
}

TEST_F(PostEffectTest, FadeReachesItsColourAndStops) {
    ASSERT_TRUE(AddSquare(0.0f, 1.0f));
    const cPicture plain = DrawFrame(scene);
    int32_t result = 0;
    ASSERT_EQ(ExecuteCommand(scene, 0, "fade", 1.0f, 0.0f, 0.0f, 0.5f, 0.25f, &result), 0);
    const cPicture half = DrawFrame(scene);
    ExpectResting();
    // The background red is 26, and half of it plus half of 255 is 140. Green has nothing added,
    // so it falls from 26 to 13.
    EXPECT_NEAR(half.Red(5, 5), (26 + 255) / 2, 3);
    EXPECT_NEAR(half.At(5, 5).g, 13, 3);
    // A step needs 21 ms since the last one, so 30 makes sure that one is due in the next frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const cPicture more = DrawFrame(scene);
    // A frame is drawn before the opacity steps: the first showed 0.5 and moved on to 0.75, and
    // this one shows 0.75, which leaves a quarter of the green, then moves on to 1 and ends the
    // fade.
    EXPECT_NEAR(more.At(5, 5).g, 26 / 4, 3) << "opacity 0.75";
    EXPECT_EQ(scene->fadeActive, 0) << "0.75 + 0.25 reached 1";
    EXPECT_EQ(DrawFrame(scene).rgb, plain.rgb) << "an ended fade draws nothing";
}

TEST_F(PostEffectTest, EveryEffectThroughTheLoopEndsAtRest) {
    ASSERT_TRUE(AddSquare(0.0f, 1.0f));
    CreateGlow(scene);
    CreateBlur(scene);
    scene->glow->active = 1;
    scene->blur->active = 1;
    if (BloomPossible()) MakeBloom(0);
    // A step of 0 keeps the fade running through all the combinations below.
    StartFade(scene, 0.0f, 0.0f, 1.0f, 0.3f, 0.0f);
    for (int stereo = 0; stereo < 2; ++stereo) {
        scene->stereo = static_cast<uint8_t>(stereo);
        for (int fullscreen = 0; fullscreen < 2; ++fullscreen) {
            if (scene->bloom) scene->bloom->fullscreen = static_cast<uint8_t>(fullscreen);
            int rendered = 0;
            // An iteration may render nothing when no frame is due, so it is repeated until two
            // frames are out. The limit of 200 keeps a stalled loop from hanging the test.
            for (int i = 0; i < 200 && rendered < 2; ++i) rendered += RunLoopIteration();
            EXPECT_EQ(rendered, 2);
            ExpectResting();
        }
    }
    // The fade is drawn by the loop's own end of frame.
    scene->stereo = 0;
    int rendered = 0;
    for (int i = 0; i < 200 && !rendered; ++i) rendered = RunLoopIteration();
    const cPicture shown = effect_test::ReadPicture(scene, PlatformPresentedBuffer());
    // The last round left full-screen mode on, so where a bloom exists the corner is judged only
    // if the presented picture is not read from the back buffer.
    if (!scene->bloom || !scene->bloom->fullscreen || PlatformPresentedBuffer() != GL_BACK) {
        // Blue at opacity 0.3 alone adds about 76, which clears 60 whatever the corner held
        // before.
        EXPECT_GT(shown.At(5, 5).b, 60) << "blue fade over the dark corner";
    }
}

TEST_F(PostEffectTest, WorkTexturesNeverOutgrowASmallWindow) {
    ASSERT_TRUE(AddSquare(0.0f, 1.0f));
    CreateGlow(scene);
    CreateBlur(scene);
    scene->glow->active = 1;
    scene->blur->active = 1;
    if (BloomPossible()) MakeBloom(0);
    DrawFrame(scene);
    ASSERT_GT(scene->glow->glowTexture, 0);
    EXPECT_EQ(scene->textures[scene->glow->glowTexture].width, 128);

    struct {
        // The order of the rows matters. 320 x 200 would allow a side of 128, but after the 40 x
        // 30 window the texture stays at 16: it shrinks with the window and does not grow back.
        int width, height, side;
    } const windows[] = {{100, 50, 32}, {40, 30, 16}, {320, 200, 16}};
    for (const auto& w : windows) {
        Resize(0.0f, w.width, w.height);
        DrawFrame(scene);
        // Looked up again after the draw, so the check does not rely on the texture keeping its
        // place.
        const cTextureEntry& glow = scene->textures[scene->glow->glowTexture];
        EXPECT_EQ(glow.width, w.side) << w.width << " x " << w.height;
        EXPECT_LE(glow.height, w.height);
        if (scene->bloom) {
            // The texture is square and the height is the smaller side in these windows, so the
            // height is the limit.
            EXPECT_LE(scene->textures[scene->bloom->bloomTexture].width, w.height);
        }
        ExpectResting();
    }
    // Full-screen mode in the small window as well.
    if (scene->bloom) {
        scene->bloom->fullscreen = 1;
        Resize(0.0f, 40, 30);
        // Two frames, so that the pass that fills the texture and the one that shows it both run
        // at this size.
        DrawFrame(scene);
        DrawFrame(scene);
        EXPECT_LE(scene->textures[scene->bloom->bloomTexture].width, 30);
        ExpectResting();
    }
}

}  // namespace

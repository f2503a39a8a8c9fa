// Lens flares drawn in a real context and read back: the sprite, its
// occlusion modes and fading, the glare and ghosts, attachments on object
// vertices, and the flare commands.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/main_loop.h"
#include "command/execute.h"
#include "core/scene.h"
#include "depth_quad.h"
#include "effects/flare.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "platform/platform.h"
#include "registry/registry.h"
#include "render_test_util.h"

namespace {

using render_test::cPixel;

constexpr int16_t UNUSED_TEXTURE = 250;

class FlareDraw : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene->stereo = 0;
        glViewport(0, 0, scene->windowWidth, scene->windowHeight);
    }
    cFlare* NewSprite(float x, float y, float z, int occlusion) {
        const int index = CreateFlare(scene);
        if (index < 0) return nullptr;
        cFlare* f = scene->flares[index];
        f->position[0] = x;
        f->position[1] = y;
        f->position[2] = z;
        f->size = 20;
        f->frames[0] = UNUSED_TEXTURE;  // an untextured square
        f->occlusion = occlusion;
        f->color[0] = 1.0f;
        f->color[1] = 0.5f;
        f->color[2] = 0.0f;
        f->active = 1;
        return f;
    }
    // One view: a black clear, an optional depth-only wall, the additive pass.
    void DrawView(float wallZ = 0.0f) {
        render_test::BeginView(scene, 0.0f);
        if (wallZ != 0.0f) {
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            DrawDepthQuad(wallZ);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
        AdditivePass();
        char what[160] = "";
        EXPECT_EQ(CheckRestingGLState(what, sizeof what), 1) << what;
    }
    cPixel Centre() { return render_test::CentrePixel(scene); }
    cPixel Corner() { return render_test::ReadPixel(2, 2); }
};

TEST_F(FlareDraw, SpriteShowsInItsColourUnlessDepthHidesIt) {
    cFlare* f = NewSprite(0, 0, -500, 1);
    DrawView();
    render_test::ExpectPixelNear(Centre(), 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(Corner().r, 0);  // no lens effect
    // Mode 1: a wall in front hides it; mode 0 draws over everything.
    DrawView(-300);
    EXPECT_EQ(Centre().r, 0);
    f->occlusion = 0;
    DrawView(-300);
    EXPECT_GT(Centre().r, 250);
    // Inactive: nothing.
    f->active = 0;
    DrawView();
    EXPECT_EQ(Centre().r, 0);
}

// Mode 2 reads the depth back and fades on the system tick: up in whole
// steps while visible, down while covered, and back up when uncovered.
TEST_F(FlareDraw, OccludedFlareFadesOutAndBackIn) {
    cFlare* f = NewSprite(0, 0, -500, 2);
    SetFlareFadeSpeed(f, 10);  // a step of 25 every 10 ms
    EXPECT_EQ(f->fadeStep, 25);
    f->nextFadeTime = static_cast<int32_t>(PlatformGetTickCount() - 1);  // past: due now
    DrawView();
    EXPECT_EQ(f->fadeLevel[0], 25);
    EXPECT_NEAR(Centre().r, 25, 2);
    int last = 25;
    while (f->fadeLevel[0] < 255) {
        PlatformSleep(12);
        DrawView();
        ASSERT_GE(f->fadeLevel[0], last);
        ASSERT_LE(f->fadeLevel[0], 275);
        last = f->fadeLevel[0];
    }
    EXPECT_EQ(f->fadeLevel[0], 275);  // whole steps past 255, not clamped
    EXPECT_GT(Centre().r, 250);
    PlatformSleep(12);
    DrawView();
    EXPECT_EQ(f->fadeLevel[0], 275);  // stays while visible
    // Covered: falls step by step to nothing drawn.
    int steps = 0;
    while (f->fadeLevel[0] > 0) {
        PlatformSleep(12);
        DrawView(-300);
        ++steps;
        ASSERT_LT(steps, 40);
        if (f->fadeLevel[0] > 0) {
            EXPECT_GT(Centre().r, 0);
        }
    }
    EXPECT_EQ(steps, 11);
    EXPECT_EQ(Centre().r, 0);
    // Uncovered: back.
    for (int i = 0; i < 4; ++i) {
        PlatformSleep(12);
        DrawView();
    }
    EXPECT_GE(f->fadeLevel[0], 100);
    EXPECT_GT(Centre().r, 90);
    // Steps come no faster than the interval.
    SetFlareFadeSpeed(f, 10000);
    const int16_t level = f->fadeLevel[0];
    f->nextFadeTime = static_cast<int32_t>(PlatformGetTickCount() + 10000);
    for (int i = 0; i < 5; ++i) DrawView(-300);
    EXPECT_EQ(f->fadeLevel[0], level);
}

// At the screen centre the lens strength is 1.2 x alpha x intensity; the
// glare quad adds it over the whole screen.
TEST_F(FlareDraw, GlareStrengthFollowsTheDistanceFromTheCentre) {
    cFlare* f = NewSprite(0, 0, -500, 1);
    f->color[0] = f->color[1] = f->color[2] = 1.0f;
    f->lensType = 6;  // no ghosts
    f->lensIntensity = 0.25f;
    f->glare = 1.0f;
    DrawView();
    render_test::ExpectPixelNear(Corner(), 0.3f, 0.3f, 0.3f, 2);
    f->glare = 0.0f;
    DrawView();
    EXPECT_EQ(Corner().r, 0);
    // Towards the edge the glare weakens; 1.2 from the centre it is gone.
    f->glare = 1.0f;
    const float halfWidth =
        500.0f * std::tan(30.0f * 3.14159265f / 180.0f) * scene->windowWidth / scene->windowHeight;
    f->position[0] = 0.5f * halfWidth;
    DrawView();
    render_test::ExpectPixelNear(Corner(), 0.7f * 0.25f, 0.7f * 0.25f, 0.7f * 0.25f, 2);
    // Behind the camera: mode 0 still draws the lens effect, mode 1 nothing.
    f->position[0] = 0;
    f->position[2] = 500;
    f->occlusion = 1;
    DrawView();
    EXPECT_EQ(Corner().r, 0);
    f->occlusion = 0;
    DrawView();
    EXPECT_GT(Corner().r, 0);
}

TEST_F(FlareDraw, GhostsLieOnTheLineThroughTheCentre) {
    // A flare up and to the right: type 4 puts ghosts at k x its position,
    // so ghosts appear down and to the left of the centre too.
    cFlare* f = NewSprite(0, 0, -500, 1);
    f->color[0] = f->color[1] = f->color[2] = 1.0f;
    f->size = 1;
    f->glare = 0;
    f->lensIntensity = 1.0f;
    f->lensType = 4;
    f->filledGhosts = 1;
    f->segments = 16;
    const float halfHeight = 500.0f * std::tan(30.0f * 3.14159265f / 180.0f);
    const float halfWidth = halfHeight * scene->windowWidth / scene->windowHeight;
    f->position[0] = 0.5f * halfWidth;
    f->position[1] = 0.5f * halfHeight;
    DrawView();
    // The ghost at k = -0.6 (disc of radius 0.4 f): its centre is lit.
    const int w = scene->windowWidth, h = scene->windowHeight;
    const cPixel ghost = render_test::ReadPixel(static_cast<int>(w * (1 - 0.3f) / 2),
                                                static_cast<int>(h * (1 - 0.3f) / 2));
    EXPECT_GT(ghost.r, 20);
    // Far off the line nothing is drawn.
    EXPECT_EQ(render_test::ReadPixel(w - 3, 3).r, 0);
    // Above type 5 there are no ghosts.
    f->lensType = 9;
    DrawView();
    EXPECT_EQ(render_test::ReadPixel(static_cast<int>(w * (1 - 0.3f) / 2),
                                     static_cast<int>(h * (1 - 0.3f) / 2))
                  .r,
              0);
    // Types 3 and 5 leave the ghost style at rings.
    f->lensType = 5;
    f->filledGhosts = 1;
    DrawView();
    EXPECT_EQ(f->filledGhosts, 0);
    EXPECT_EQ(GhostRimVertexCount(6), 7);
    EXPECT_EQ(GhostRimVertexCount(4), 4);
    EXPECT_EQ(GhostRimVertexCount(0), 0);
    EXPECT_EQ(GhostRimVertexCount(-3), 0);
    f->segments = -3;  // a lens command may say so: no ghosts, no hang
    DrawView();
}

// Attachments draw one sprite each; those whose surface is out of view or
// whose surface or vertex does not exist are skipped.
TEST_F(FlareDraw, AttachmentsOnMissingVerticesAreSkipped) {
    cObject* quad = render_test::AddQuad(scene, -500, 60);
    ASSERT_NE(quad, nullptr);
    cFlare* f = NewSprite(0, 0, 0, 1);
    f->size = 5;
    AddFlareAttachment(f, 0, 0, 0);
    AddFlareAttachment(f, 0, 0, 4);
    AddFlareAttachment(f, 0, 1, 0);
    AddFlareAttachment(f, 0, -1, 2);
    AddFlareAttachment(f, 0, 0, 2);
    SetFlareOffset(f, 4, 0, 10, 0);
    render_test::BeginView(scene, 0.0f);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    ScenePass();  // in view, and the quad's own depth stays out
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    const int before = scene->trianglesDrawn;
    AdditivePass();
    EXPECT_EQ(scene->trianglesDrawn - before, 4);
    // Sprites at vertex 0 (lower left) and above vertex 2 (upper right).
    const float ppu =
        scene->windowHeight / (2.0f * 500.0f * std::tan(30.0f * 3.14159265f / 180.0f));
    const int cx = scene->windowWidth / 2, cy = scene->windowHeight / 2;
    EXPECT_GT(
        render_test::ReadPixel(cx - static_cast<int>(60 * ppu), cy - static_cast<int>(60 * ppu)).r,
        200);
    EXPECT_GT(
        render_test::ReadPixel(cx + static_cast<int>(60 * ppu), cy + static_cast<int>(70 * ppu)).r,
        200);
    // The surface out of view: nothing.
    quad->surfaces[0].inView = 0;
    const int again = scene->trianglesDrawn;
    AdditivePass();
    EXPECT_EQ(scene->trianglesDrawn, again);
    quad->surfaces[0].inView = 1;
    // Objects missing, out of the table or inactive draw nothing.
    for (int32_t object : {3, -5, MAX_SLOTS, INT32_MAX}) {
        f->object = object;
        AdditivePass();
        EXPECT_EQ(scene->trianglesDrawn, again) << object;
    }
    f->object = 0;
    quad->active = 0;
    AdditivePass();
    EXPECT_EQ(scene->trianglesDrawn, again);
    char what[160] = "";
    EXPECT_EQ(CheckRestingGLState(what, sizeof what), 1) << what;
}

// A lens effect ends with the depth test on: in mode 0 the first
// attachment draws over a wall, the ones after a lens effect are hidden by
// it. Without a lens effect every sprite draws over the wall.
TEST_F(FlareDraw, AttachmentsAfterALensEffectAreDepthTested) {
    cObject* quad = render_test::AddQuad(scene, -500, 60);
    ASSERT_NE(quad, nullptr);
    quad->surfaces[0].inView = 1;
    cFlare* f = NewSprite(0, 0, 0, 0);
    f->size = 5;
    f->lensIntensity = 1.0f;
    f->glare = 0.0f;
    f->lensType = 9;  // a lens effect that draws nothing
    AddFlareAttachment(f, 0, 0, 0);
    AddFlareAttachment(f, 0, 0, 2);
    const float ppu =
        scene->windowHeight / (2.0f * 500.0f * std::tan(30.0f * 3.14159265f / 180.0f));
    const int cx = scene->windowWidth / 2, cy = scene->windowHeight / 2;
    const int d = static_cast<int>(60 * ppu);
    DrawView(-300);
    EXPECT_GT(render_test::ReadPixel(cx - d, cy - d).r, 200);
    EXPECT_EQ(render_test::ReadPixel(cx + d, cy + d).r, 0);
    f->lensIntensity = 0.0f;
    DrawView(-300);
    EXPECT_GT(render_test::ReadPixel(cx - d, cy - d).r, 200);
    EXPECT_GT(render_test::ReadPixel(cx + d, cy + d).r, 200);
}

TEST_F(FlareDraw, SpriteFramesAnimateOnTheFrameClock) {
    cFlare* f = NewSprite(0, 0, -500, 1);
    f->frameDelay = 10;
    scene->frameClock = 5000;
    f->nextFrameTime = 4999;
    DrawView();  // frameTotal 0: stays on frame 0
    EXPECT_EQ(f->currentFrame, 0);
    for (int i = 0; i < 3; ++i) AddFlareFrame(f, UNUSED_TEXTURE);
    const int expected[] = {1, 2, 0, 1};
    for (int e : expected) {
        scene->frameClock += 11;
        DrawView();
        EXPECT_EQ(f->currentFrame, e);
        DrawView();  // not yet due
        EXPECT_EQ(f->currentFrame, e);
    }
    f->frameDelay = 0;
    scene->frameClock += 1000;
    DrawView();
    EXPECT_EQ(f->currentFrame, 1);
}

TEST_F(FlareDraw, CommandsReachTheirFields) {
    int32_t index = -1;
    ASSERT_EQ(ExecuteCommand(scene, 52, "cFlare", 4, 0, 0, 0, 0, &index), 0);
    ASSERT_EQ(index, 0);
    cFlare* f = scene->flares[0];
    EXPECT_EQ(f->object, 4);
    EXPECT_EQ(f->occlusion, scene->flareDepthTest ? 2 : 1);
    const auto run = [this](const char* name, float a1 = 0, float a2 = 0, float a3 = 0,
                            float a4 = 0) {
        int32_t result = -1;
        const int status = ExecuteCommand(scene, 5, name, 0, a1, a2, a3, a4, &result);
        EXPECT_EQ(result, 0) << name;
        return status;
    };
    run("active", 1);
    EXPECT_EQ(f->active, 1);
    run("speed", 0);  // changes nothing
    EXPECT_EQ(f->fadeInterval, 10);
    EXPECT_EQ(f->fadeStep, 25);
    run("speed", 20);
    EXPECT_EQ(f->fadeInterval, 20);
    EXPECT_EQ(f->fadeStep, 12);
    run("test", 0);
    EXPECT_EQ(f->occlusion, 0);
    run("test", 7);
    EXPECT_EQ(f->occlusion, 0);
    scene->flareDepthTest = 0;
    run("test", 2);
    EXPECT_EQ(f->occlusion, 1);
    scene->flareDepthTest = 1;
    run("test", 2);
    EXPECT_EQ(f->occlusion, 2);
    run("color", 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(f->color[3], 0.4f);
    run("size", 12);
    EXPECT_EQ(f->size, 12.0f);
    run("texture", 7);
    EXPECT_EQ(f->frameTotal, 1);
    EXPECT_EQ(f->frames[0], 7);
    run("change", 40);
    EXPECT_EQ(f->frameDelay, 40);
    run("position", 1, 2, 3);
    EXPECT_EQ(f->position[2], -3.0f);
    run("add", 2, 0, 3);
    EXPECT_EQ(f->object, 2);
    EXPECT_EQ(f->attachmentCount, 1);
    run("offset", 0, 4.8f, 5, 6);  // "offset" before "set"
    EXPECT_EQ(f->offsets[0][0], 4.0f);
    EXPECT_EQ(f->lensType, 0);
    run("offset", 999, 1, 1, 1);
    run("lens", 0.5f, 0.25f, 8, 3);
    EXPECT_EQ(f->lensIntensity, 0.5f);
    EXPECT_EQ(f->glare, 0.25f);
    EXPECT_EQ(f->segments, 8);
    EXPECT_EQ(f->filledGhosts, 1);
    run("set", 3);
    EXPECT_EQ(f->lensType, 3);
    EXPECT_EQ(run("no such keyword"), 1);
    // Full tables: further entries are ignored.
    for (int i = 0; i < 1100; ++i) {
        run("texture", 1);
        run("add", 2, 0, 0);
    }
    EXPECT_EQ(f->frameTotal, MAX_FLARE_ENTRIES);
    EXPECT_EQ(f->attachmentCount, MAX_FLARE_ENTRIES);
    // Hostile numbers: drawn afterwards without harm.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const char* name : {"speed", "lens", "offset", "set", "test", "add", "change"})
        EXPECT_EQ(run(name, nan, 3e9f, -3e9f, nan), 0) << name;
    render_test::BeginView(scene, 0.0f);
    AdditivePass();
    int32_t status = -1;
    ExecuteCommand(scene, 53, "cFlare", 0, 0, 0, 0, 0, &status);
    EXPECT_EQ(status, 1);
}

}  // namespace

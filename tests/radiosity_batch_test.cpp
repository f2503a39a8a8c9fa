// Views gathered in batches (many views in tiles of one target, one
// read-back) and views drawn again taken from their first drawing give the
// very bytes of views drawn and read one at a time: the example room at
// depths 1 to 3, views of several sizes, in the offscreen target and in the
// window; and with particles in the scene every view is drawn.
#include <gtest/gtest.h>

#include <cstring>

#include "core/particle.h"
#include "engine_fixture.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "lightmap/radiosity.h"
#include "radiosity_room.h"
#include "registry/registry.h"

namespace {

class RadiosityBatch : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(BuildRadiosityRoom(scene));
    }

    void TearDown() override {
        gExt.glGenFramebuffers = savedGenFramebuffers;
        EngineTest::TearDown();
    }

    // Without framebuffer objects the views go to the window.
    void UseWindow() {
        savedGenFramebuffers = gExt.glGenFramebuffers;
        gExt.glGenFramebuffers = nullptr;
    }

    PFNGLGENFRAMEBUFFERSPROC savedGenFramebuffers = gExt.glGenFramebuffers;
};

int64_t RoomViews(int depth) { return 472 * int64_t{SamplesPerFace(depth)}; }

// Bytes that differ between two runs' lightmaps; -1 when their counts differ.
int64_t DifferentBytes(const cRoomResult& a, const cRoomResult& b) {
    if (a.lightmaps.size() != b.lightmaps.size()) return -1;
    int64_t differ = 0;
    for (size_t n = 0; n < a.lightmaps.size(); ++n) {
        if (a.lightmaps[n].size() != b.lightmaps[n].size()) return -1;
        for (size_t i = 0; i < a.lightmaps[n].size(); ++i)
            differ += a.lightmaps[n][i] != b.lightmaps[n][i];
    }
    return differ;
}

// Lit texels of all lightmaps, so that a comparison of black maps passes no one.
int64_t LitBytes(const cRoomResult& r) {
    int64_t lit = 0;
    for (const auto& map : r.lightmaps) {
        for (uint8_t value : map) lit += value != 0;
    }
    return lit;
}

struct cBatchCase {
    const char* what;
    int depth;
    int sampleSize;
    float lightPower;
    bool window;
};

TEST_F(RadiosityBatch, BatchedAndReusedViewsGiveTheBytesOfViewsDrawnOneByOne) {
    // Light power 1 keeps the averages off the clamp, where a pixel more or
    // less shows. Views of 16 and 7 texels lie off the renderer's 64-pixel
    // tiles; the window holds 5 x 3 views of 64.
    const cBatchCase cases[] = {
        {"depth 1 as the example", 1, 64, 20.0f, false},
        {"depth 2, light power 1", 2, 64, 1.0f, false},
        {"depth 3, views of 16", 3, 16, 20.0f, false},
        {"depth 1, views of 7, light power 1", 1, 7, 1.0f, false},
        {"depth 1 in the window, light power 1", 1, 64, 1.0f, true},
    };
    for (const cBatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.window) UseWindow();
        cRoomRun run;
        run.depth = c.depth;
        run.sampleSize = c.sampleSize;
        run.lightPower = c.lightPower;
        const cRoomResult batched = ComputeRadiosityRoom(scene, run);
        run.batchViews = 1;
        run.reuseViews = 0;
        const cRoomResult alone = ComputeRadiosityRoom(scene, run);
        ASSERT_EQ(batched.computed, 1);
        ASSERT_EQ(alone.computed, 1);
        ASSERT_EQ(alone.lightmaps.size(), 7u);
        EXPECT_GT(LitBytes(alone), 1000);
        EXPECT_EQ(DifferentBytes(batched, alone), 0);
        // One read-back a view alone; far fewer in batches, and every view
        // either drawn or taken again.
        EXPECT_EQ(alone.viewsDrawn, RoomViews(c.depth));
        EXPECT_EQ(alone.readBacks, alone.viewsDrawn);
        EXPECT_EQ(batched.viewsDrawn + batched.viewsReused, RoomViews(c.depth));
        EXPECT_GT(batched.viewsReused, 0);
        EXPECT_LT(batched.readBacks * 4, batched.viewsDrawn);
        char what[256] = "";
        EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
    }
}

TEST_F(RadiosityBatch, ParticlesInTheSceneHaveEveryViewDrawn) {
    // Particles move and are born again as they are drawn, so a view drawn
    // twice differs: none is taken again.
    const int index = CreateParticleSystem(scene);
    ASSERT_GE(index, 0);
    scene->particles[index]->active = 1;
    const cRoomResult r = ComputeRadiosityRoom(scene, cRoomRun{});
    EXPECT_EQ(r.computed, 1);
    EXPECT_EQ(r.viewsReused, 0);
    EXPECT_EQ(r.viewsDrawn, RoomViews(1));
    // An inactive system draws nothing: views are taken again.
    scene->particles[index]->active = 0;
    EXPECT_GT(ComputeRadiosityRoom(scene, cRoomRun{}).viewsReused, 0);
}

}  // namespace

// Particle systems: the pool and its update rules without GL, then drawn
// billboards read back from a real context, and the particle commands.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "app/main_loop.h"
#include "assets/texture.h"
#include "command/execute.h"
#include "core/scene.h"
#include "depth_quad.h"
#include "effects/particle.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "registry/registry.h"
#include "render_test_util.h"
#include "scene_test_util.h"

namespace {

constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
constexpr float UNIT_A[3] = {1, 0, 0};
constexpr float UNIT_D[3] = {0, 1, 0};
// A texture slot nothing uses: the billboards are drawn untextured.
constexpr int16_t UNUSED_TEXTURE = 250;

cParticle* NewSystem(cScene* scene) {
    const int index = CreateParticleSystem(scene);
    return index >= 0 ? scene->particles[index] : nullptr;
}

// Updates until every particle of the pool is in use.
void FillPool(cParticle* p) {
    for (int i = 0; i < p->count && p->activated < p->count; ++i)
        UpdateParticles(p, UNIT_A, UNIT_D);
}

// One update on a tick that is due.
void Tick(cParticle* p) {
    p->nextTick = static_cast<int32_t>(p->scene->frameClock);
    UpdateParticles(p, UNIT_A, UNIT_D);
}

TEST(ParticlePool, CreationAllocatesAClearedPoolOfFifty) {
    BareScene scene;
    cParticle* p = NewSystem(scene.scene);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, DEFAULT_PARTICLE_COUNT);
    ASSERT_NE(p->particles, nullptr);
    ASSERT_NE(p->vertices, nullptr);
    ASSERT_NE(p->colors, nullptr);
    for (int i = 0; i < p->count; ++i) {
        EXPECT_EQ(p->particles[i].remaining, 0);
        const float expected[8] = {0, 1, 1, 1, 1, 0, 0, 0};
        for (int k = 0; k < 8; ++k) EXPECT_EQ(p->texCoords[i * 8 + k], expected[k]);
    }
    EXPECT_EQ(p->active, 0);
    EXPECT_EQ(p->object, -1);
    EXPECT_EQ(p->nextTick, static_cast<int32_t>(scene->frameClock + 10));
}

TEST(ParticlePool, ParticlesEnterUseTwoMorePerUpdate) {
    BareScene scene;
    cParticle* p = NewSystem(scene.scene);
    const int expected[] = {2, 4, 6, 8};
    for (int n : expected) {
        UpdateParticles(p, UNIT_A, UNIT_D);
        EXPECT_EQ(p->activated, n);
    }
    FillPool(p);
    EXPECT_EQ(p->activated, p->count);
    UpdateParticles(p, UNIT_A, UNIT_D);
    EXPECT_EQ(p->activated, p->count);
}

// Births land inside the box of the spawn volume around the emitter; sizes
// below 0 or not numbers count as 0 and put every particle on the emitter.
TEST(ParticlePool, BirthsStayInsideTheSpawnBox) {
    BareScene scene;
    struct cCase {
        float half[3];
        float box[3];  // expected full size of the box
    };
    const cCase cases[] = {
        {{5, 10, 0.5f}, {10, 20, 1}},
        {{0, 0, 0}, {0, 0, 0}},
        {{-4, -0.25f, -1e30f}, {0, 0, 0}},
        {{NOT_A_NUMBER, std::numeric_limits<float>::infinity(), 3}, {0, 0, 6}},
    };
    for (const cCase& c : cases) {
        cParticle* p = NewSystem(scene.scene);
        SetSpawnVolume(p, c.half[0], c.half[1], c.half[2]);
        const float emitter[3] = {100, -200, 300};
        for (int a = 0; a < 3; ++a) p->emitter[a] = emitter[a];
        ASSERT_EQ(SetParticleCount(p, 400), 400);
        FillPool(p);
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (int i = 0; i < p->count; ++i) {
            for (int a = 0; a < 3; ++a) {
                const float v = p->particles[i].position[a];
                ASSERT_TRUE(std::isfinite(v));
                low[a] = std::fmin(low[a], v);
                high[a] = std::fmax(high[a], v);
            }
        }
        for (int a = 0; a < 3; ++a) {
            EXPECT_GE(low[a], emitter[a] - c.box[a] * 0.5f) << a;
            EXPECT_LE(high[a], emitter[a] + c.box[a] * 0.5f) << a;
            // 400 draws over a box of at most 21 values reach both ends.
            EXPECT_EQ(high[a] - low[a], c.box[a] >= 1 ? std::floor(c.box[a]) : 0.0f) << a;
        }
    }
}

// Drift, direction and colour run over whole ticks: a life of 1 reaches
// the end colour on its one tick and is born again at the start colour.
TEST(ParticlePool, ParticlesMoveChangeColourAndDieOnSchedule) {
    BareScene scene;
    cParticle* p = NewSystem(scene.scene);
    SetParticleCount(p, 1);
    p->life = 4;
    p->direction[0] = 2;
    p->acceleration[1] = 1;
    const float start[4] = {1, 0, 0, 1}, end[4] = {0, 0, 1, 1};
    for (int c = 0; c < 4; ++c) {
        p->startColor[c] = start[c];
        p->endColor[c] = end[c];
    }
    UpdateParticles(p, UNIT_A, UNIT_D);  // birth
    cParticleState& q = p->particles[0];
    const int life = q.remaining;
    ASSERT_GE(life, 1);
    ASSERT_LE(life, 4);
    const float yAfter[] = {0, 1, 3, 6};  // 0 + 0 + 1 + 2 ...
    for (int t = 1; t <= life; ++t) {
        Tick(p);
        EXPECT_FLOAT_EQ(q.position[0], 2.0f * t);
        EXPECT_FLOAT_EQ(q.position[1], yAfter[t - 1]);
        EXPECT_NEAR(q.colour[0], 1.0f - static_cast<float>(t) / life, 1e-5f);
        EXPECT_NEAR(q.colour[2], static_cast<float>(t) / life, 1e-5f);
        EXPECT_EQ(q.remaining, life - t);
    }
    // Dead: born again at the emitter in the start colour.
    Tick(p);
    EXPECT_GE(q.remaining, 1);
    EXPECT_EQ(q.position[0], 0.0f);
    EXPECT_EQ(q.colour[0], 1.0f);
    EXPECT_EQ(q.colour[2], 0.0f);
    // Updates between ticks move nothing but still write the quad.
    p->nextTick = static_cast<int32_t>(scene->frameClock + 1000);
    const float before = q.position[0];
    UpdateParticles(p, UNIT_A, UNIT_D);
    EXPECT_EQ(q.position[0], before);
    EXPECT_FLOAT_EQ(p->vertices[0], before - 1.0f);  // p - A + D
    EXPECT_FLOAT_EQ(p->vertices[1], q.position[1] + 1.0f);
}

TEST(ParticlePool, ImmortalParticlesTakeANewStartColourAtOnce) {
    BareScene scene;
    cParticle* p = NewSystem(scene.scene);
    FillPool(p);
    SetStartColor(p, 0.2f, 0.4f, 0.6f, 1);  // aging: colours stay
    EXPECT_EQ(p->particles[3].colour[1], 1.0f);
    p->aging = 0;
    SetStartColor(p, 0.2f, 0.4f, 0.6f, 1);
    for (int i = 0; i < p->count; ++i) EXPECT_EQ(p->particles[i].colour[1], 0.4f);
    const int remaining = p->particles[7].remaining;
    for (int t = 0; t < 50; ++t) Tick(p);
    EXPECT_EQ(p->particles[7].remaining, remaining);
}

// Pool sizes: 0 leaves no arrays, large requests are held to the limit,
// and a rebuilt pool starts empty.
TEST(ParticlePool, PoolSizesAreBoundedAndRebuiltEmpty) {
    BareScene scene;
    cParticle* p = NewSystem(scene.scene);
    FillPool(p);
    struct cCase {
        int requested;
        int count;
    };
    const cCase cases[] = {{0, 0},   {1, 1},
                           {10, 10}, {40000, MAX_PARTICLE_COUNT},
                           {-5, 0},  {65535, MAX_PARTICLE_COUNT}};
    for (const cCase& c : cases) {
        EXPECT_EQ(SetParticleCount(p, c.requested), c.count) << c.requested;
        EXPECT_EQ(p->count, c.count);
        EXPECT_EQ(p->particles == nullptr, c.count == 0);
        for (int i = 0; i < p->count; ++i) ASSERT_EQ(p->particles[i].remaining, 0);
        UpdateParticles(p, UNIT_A, UNIT_D);  // no read past an empty or new pool
        EmitSingle(p, 0, 1, 2, 3);
    }
}

TEST(ParticlePool, SingleRestartsOneParticleWithinThePool) {
    BareScene scene;
    cParticle* p = NewSystem(scene.scene);
    FillPool(p);
    p->emitter[0] = 10;
    p->particles[4].velocity[0] = 7;
    for (int32_t index : {-1, 50, 51, 30000, INT32_MAX}) {
        EXPECT_EQ(EmitSingle(p, index, 1, 2, 3), 0) << index;
        EXPECT_EQ(p->singleMode, 0);
    }
    ASSERT_EQ(EmitSingle(p, 4, 1, 2, 3), 1);
    EXPECT_EQ(p->singleMode, 1);
    EXPECT_EQ(p->particles[4].position[0], 11.0f);
    EXPECT_EQ(p->particles[4].position[2], 3.0f);
    EXPECT_EQ(p->particles[4].velocity[0], 7.0f);
    EXPECT_GE(p->particles[4].remaining, 1);
}

TEST(ParticlePool, EmitterPointsAndOffsetsRefuseBadIndices) {
    BareScene scene;
    cParticle* p = NewSystem(scene.scene);
    for (int i = 1; i <= 998; ++i) ASSERT_EQ(AddEmitterPoint(p, 3, 0, i, 0, 0, 0), i);
    EXPECT_EQ(AddEmitterPoint(p, 3, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(p->emitterPointCount, 998);
    EXPECT_EQ(p->object, 3);
    EXPECT_EQ(SetEmitterOffset(p, 998, 1.9f, -70000, 3), 1);
    EXPECT_EQ(p->emitterOffsets[998][0], 1.0f);
    EXPECT_EQ(p->emitterOffsets[998][1], -4464.0f);  // short(): the low 16 bits
    EXPECT_EQ(SetEmitterOffset(p, 999, 1, 1, 1), 0);
    EXPECT_EQ(SetEmitterOffset(p, -1, 1, 1, 1), 0);
}

class ParticleDraw : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene->stereo = 0;
        glViewport(0, 0, scene->windowWidth, scene->windowHeight);
    }
    // One view: the scene pass's set-up, then the additive pass.
    void DrawView() {
        render_test::BeginView(scene, 0.0f);
        AdditivePass();
        char what[160] = "";
        EXPECT_EQ(CheckRestingGLState(what, sizeof what), 1) << what;
    }
    // A free system of one untextured particle at (x, y, z) seen from the origin.
    cParticle* OneParticle(float x, float y, float z, float size) {
        cParticle* p = NewSystem(scene);
        SetParticleCount(p, 1);
        p->emitter[0] = x;
        p->emitter[1] = y;
        p->emitter[2] = z;
        p->size = size;
        p->texture = UNUSED_TEXTURE;
        p->life = 1000;
        p->endColor[0] = p->endColor[1] = p->endColor[2] = 1;
        p->active = 1;
        return p;
    }
    // Bounds of the pixels brighter than 40 in channel c; false when none.
    bool LitBounds(int c, int* x0, int* y0, int* x1, int* y1) {
        const int w = scene->windowWidth, h = scene->windowHeight;
        std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        *x0 = *y0 = 1 << 20;
        *x1 = *y1 = -1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (rgba[(static_cast<size_t>(y) * w + x) * 4 + c] <= 40) continue;
                *x0 = std::min(*x0, x);
                *y0 = std::min(*y0, y);
                *x1 = std::max(*x1, x);
                *y1 = std::max(*y1, y);
            }
        }
        return *x1 >= 0;
    }
};

TEST_F(ParticleDraw, ParticlesAppearMoveAndTakeTheirColour) {
    cParticle* p = OneParticle(0, 0, -500, 20);
    p->direction[0] = 40;
    p->speed = 10;
    DrawView();  // birth at the emitter
    const render_test::cPixel centre = render_test::CentrePixel(scene);
    EXPECT_GT(centre.r, 240);
    EXPECT_GT(centre.g, 240);
    int x0, y0, x1, y1;
    ASSERT_TRUE(LitBounds(0, &x0, &y0, &x1, &y1));
    const int startX = (x0 + x1) / 2;
    EXPECT_NEAR(startX, scene->windowWidth / 2, 2);
    // Three ticks of 40 units to the right; frames between ticks keep it still.
    for (int t = 0; t < 3; ++t) {
        scene->frameClock = static_cast<uint32_t>(p->nextTick);
        DrawView();
        DrawView();
    }
    ASSERT_TRUE(LitBounds(0, &x0, &y0, &x1, &y1));
    const float unitsPerPixel = 2.0f * 500.0f * std::tan(30.0f * 3.14159265f / 180.0f) /
                                static_cast<float>(scene->windowHeight);
    EXPECT_NEAR((x0 + x1) / 2 - startX, 120.0f / unitsPerPixel, 2.0f);
    // Immortal particles recolour at once.
    p->aging = 0;
    SetStartColor(p, 0, 1, 0, 1);
    DrawView();
    ASSERT_TRUE(LitBounds(1, &x0, &y0, &x1, &y1));
    const render_test::cPixel green = render_test::ReadPixel((x0 + x1) / 2, (y0 + y1) / 2);
    EXPECT_LT(green.r, 10);
    EXPECT_GT(green.g, 240);
    // Inactive: nothing drawn.
    p->active = 0;
    DrawView();
    EXPECT_FALSE(LitBounds(1, &x0, &y0, &x1, &y1));
}

// The billboard image modulates the particle colour; a slot that holds
// nothing draws plain squares.
TEST_F(ParticleDraw, TextureModulatesTheBillboards) {
    uint8_t pixels[4 * 4 * 3];
    for (uint8_t& v : pixels) v = 128;
    const int16_t grey = TextureFromPixels(scene, pixels, 4, 4, GL_REPEAT);
    ASSERT_GT(grey, 0);
    cParticle* p = OneParticle(0, 0, -500, 20);
    p->texture = grey;
    DrawView();
    render_test::ExpectPixelNear(render_test::CentrePixel(scene), 0.5f, 0.5f, 0.5f, 3);
    p->texture = UNUSED_TEXTURE;
    DrawView();
    render_test::ExpectPixelNear(render_test::CentrePixel(scene), 1.0f, 1.0f, 1.0f, 3);
}

TEST_F(ParticleDraw, ParticlesStayInsideTheirSpawnVolumeOnScreen) {
    cParticle* p = OneParticle(0, 0, -500, 3);
    SetParticleCount(p, 500);
    SetSpawnVolume(p, 60, 30, 0);
    for (int f = 0; f < 300; ++f) DrawView();
    int x0, y0, x1, y1;
    ASSERT_TRUE(LitBounds(0, &x0, &y0, &x1, &y1));
    const float pixelsPerUnit = static_cast<float>(scene->windowHeight) /
                                (2.0f * 500.0f * std::tan(30.0f * 3.14159265f / 180.0f));
    const float cx = scene->windowWidth / 2.0f, cy = scene->windowHeight / 2.0f;
    const float hx = 63 * pixelsPerUnit, hy = 33 * pixelsPerUnit;  // box plus the billboard
    EXPECT_GE(x0, cx - hx - 1);
    EXPECT_LE(x1, cx + hx + 1);
    EXPECT_GE(y0, cy - hy - 1);
    EXPECT_LE(y1, cy + hy + 1);
    // And they fill it: the lit area spans most of the box.
    EXPECT_GT(x1 - x0, 1.6f * hx);
    EXPECT_GT(y1 - y0, 1.6f * hy);
}

TEST_F(ParticleDraw, TickIntervalPacesTheUpdateNotTheDraw) {
    cParticle* p = OneParticle(0, 0, -500, 5);
    p->speed = 100;
    p->direction[0] = 1;
    scene->frameClock = 1000;
    p->nextTick = 1000;
    DrawView();  // birth; the tick is due, so the next is 100 ms on
    EXPECT_EQ(p->nextTick, 1100);
    const int before = scene->trianglesDrawn;
    for (uint32_t clock = 1010; clock < 1100; clock += 17) {
        scene->frameClock = clock;
        DrawView();
        EXPECT_EQ(p->particles[0].position[0], 0.0f);
    }
    EXPECT_GT(scene->trianglesDrawn, before);  // still drawn every frame
    scene->frameClock = 1100;
    DrawView();
    EXPECT_EQ(p->particles[0].position[0], 1.0f);
    EXPECT_EQ(p->nextTick, 1200);
}

// Emitter points on an object: points whose surface or vertex does not
// exist are skipped, the others each advance the shared pool once.
TEST_F(ParticleDraw, ObjectEmitterSkipsPointsThatDoNotExist) {
    cObject* quad = render_test::AddQuad(scene, -500, 50);
    ASSERT_NE(quad, nullptr);
    cParticle* p = NewSystem(scene);
    p->active = 1;
    p->size = 4;
    AddEmitterPoint(p, 0, 0, 2, 0, 0, 0);  // exists
    AddEmitterPoint(p, 0, 0, 4, 0, 0, 0);  // one past the vertices
    AddEmitterPoint(p, 0, 1, 0, 0, 0, 0);  // no such surface
    AddEmitterPoint(p, 0, -1, -1, 0, 0, 0);
    AddEmitterPoint(p, 0, 0, 32767, 0, 0, 0);
    AddEmitterPoint(p, 0, 0, 0, 0, 0, 0);  // exists
    render_test::BeginView(scene, 0.0f);
    ScenePass();  // the object's frustum test
    AdditivePass();
    EXPECT_EQ(p->activated, 4);  // two updates of two particles each
    // World space: the emitter is the vertex moved by the object's matrix.
    p->worldSpace = 1;
    DrawView();
    EXPECT_FLOAT_EQ(p->emitter[0], -50.0f);
    EXPECT_FLOAT_EQ(p->emitter[2], quad->matrix[14]);
    // The object gone, out of the table, or inactive: nothing is drawn.
    for (int32_t object : {5, -7, MAX_SLOTS, INT32_MAX}) {
        p->object = object;
        EXPECT_EQ(DrawParticleSystem(p), 0) << object;
    }
    p->object = 0;
    quad->active = 0;
    const int activated = p->activated;
    DrawView();
    EXPECT_EQ(p->activated, activated);
}

// A point whose surface is out of view leaves the emitter where it was but
// still advances and draws the shared pool once.
TEST_F(ParticleDraw, PointsOnSurfacesOutOfViewStillAdvanceThePool) {
    cObject* quad = render_test::AddQuad(scene, -500, 50);
    ASSERT_NE(quad, nullptr);
    cParticle* p = NewSystem(scene);
    p->active = 1;
    p->size = 4;
    AddEmitterPoint(p, 0, 0, 2, 0, 0, 0);
    AddEmitterPoint(p, 0, 0, 0, 0, 0, 0);
    render_test::BeginView(scene, 0.0f);
    ScenePass();  // the object in view
    ASSERT_EQ(quad->inView, 1);
    quad->surfaces[0].inView = 0;
    const float kept[3] = {7.0f, 8.0f, 9.0f};
    for (int a = 0; a < 3; ++a) p->emitter[a] = kept[a];
    const int before = scene->trianglesDrawn;
    AdditivePass();
    EXPECT_EQ(p->activated, 4);  // two updates of two particles each
    EXPECT_EQ(scene->trianglesDrawn - before, 2 * 2 + 4 * 2);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(p->emitter[a], kept[a]) << a;
    for (int i = 0; i < p->activated; ++i) EXPECT_EQ(p->particles[i].position[0], 7.0f) << i;
}

TEST_F(ParticleDraw, DepthTestAndBlendSwitches) {
    cParticle* p = OneParticle(0, 0, -500, 20);
    p->startColor[0] = 1;
    p->startColor[1] = p->startColor[2] = 0;
    // Behind a depth-only wall: hidden with the depth test, shown without.
    struct cCase {
        int32_t depthTest;
        bool visible;
    };
    for (const cCase& c : {cCase{1, false}, cCase{0, true}}) {
        SetDepthTest(p, c.depthTest);
        render_test::BeginView(scene, 0.0f);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        DrawDepthQuad(-300);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        AdditivePass();
        EXPECT_EQ(render_test::CentrePixel(scene).r > 200, c.visible) << c.depthTest;
    }
    SetDepthTest(p, 7);
    EXPECT_EQ(p->depthTest, 0);
    // Without the depth test a free system outside the view is not drawn.
    p->emitter[2] = 500;
    render_test::BeginView(scene, 0.0f);
    EXPECT_EQ(DrawParticleSystem(p), 0);
    RestoreRestingGLState();
    // Alpha blending instead of adding: half alpha over grey.
    p->emitter[2] = -500;
    SetDepthTest(p, 1);
    p->additive = 0;
    p->aging = 0;
    SetStartColor(p, 1, 0, 0, 0.5f);
    render_test::BeginView(scene, 0.5f);
    AdditivePass();
    render_test::ExpectPixelNear(render_test::CentrePixel(scene), 0.75f, 0.25f, 0.25f, 4);
}

TEST_F(ParticleDraw, CommandsReachTheirFields) {
    int32_t index = -1;
    ASSERT_EQ(ExecuteCommand(scene, 52, "cParticle", -1, 0, 0, 0, 0, &index), 0);
    ASSERT_EQ(index, 0);
    cParticle* p = scene->particles[0];
    const auto run = [this](const char* name, float a1 = 0, float a2 = 0, float a3 = 0,
                            float a4 = 0) {
        int32_t result = -1;
        const int status = ExecuteCommand(scene, 4, name, 0, a1, a2, a3, a4, &result);
        EXPECT_EQ(result, 0) << name;
        return status;
    };
    EXPECT_EQ(run("active", 1), 0);
    EXPECT_EQ(p->active, 1);
    run("total", 70000);  // 16 bits: 4464
    EXPECT_EQ(p->count, 4464);
    run("total", -1);  // 65535, held to the limit
    EXPECT_EQ(p->count, MAX_PARTICLE_COUNT);
    run("total", 0);
    EXPECT_EQ(p->count, 0);
    run("total", 20);
    run("volume", 1, -2, 3.5f);
    EXPECT_EQ(p->volume[0], 2.0f);
    EXPECT_EQ(p->volume[1], 0.0f);
    EXPECT_EQ(p->volume[2], 7.0f);
    run("space", 1);
    EXPECT_EQ(p->worldSpace, 0);
    run("space", 0);
    EXPECT_EQ(p->worldSpace, 1);
    run("position", 1, 2, 3);
    EXPECT_EQ(p->emitter[2], -3.0f);
    run("test", 0);
    EXPECT_EQ(p->depthTest, 0);
    run("test", 2);
    EXPECT_EQ(p->depthTest, 0);
    run("dead", 0);
    EXPECT_EQ(p->aging, 0);
    run("rgb1", 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(p->startColor[3], 1.0f);
    run("rgb2", 0.4f, 0.5f, 0.6f, 0.7f);
    EXPECT_EQ(p->endColor[2], 0.6f);
    EXPECT_EQ(p->endColor[3], 1.0f);
    run("add", 3, 1, 2);
    EXPECT_EQ(p->object, 3);
    EXPECT_EQ(p->emitterPointCount, 1);
    run("offset", 0, 5.7f, 6, 7);
    EXPECT_EQ(p->emitterOffsets[0][0], 5.0f);
    run("single", 25, 1, 1, 1);  // beyond the pool of 20
    EXPECT_EQ(p->singleMode, 0);
    run("single", 19, 1, 1, 1);
    EXPECT_EQ(p->singleMode, 1);
    run("blend", 0);
    EXPECT_EQ(p->additive, 0);
    run("casual", 1);
    EXPECT_EQ(p->randomColor, 1);
    run("life", 7);
    run("speed", 30);
    run("size", 3);
    run("radius", 4);
    run("texture", 9);
    run("direct", 1, 2, 3);
    run("accel", 4, 5, 6);
    run("rotation", 7, 8, 9);
    EXPECT_EQ(p->life, 7);
    EXPECT_EQ(p->speed, 30);
    EXPECT_EQ(p->size, 3.0f);
    EXPECT_EQ(p->radius, 4.0f);
    EXPECT_EQ(p->texture, 9);
    EXPECT_EQ(p->direction[1], 2.0f);
    EXPECT_EQ(p->acceleration[2], 6.0f);
    EXPECT_EQ(p->rotation[0], 7.0f);
    EXPECT_EQ(run("no such keyword"), 1);
    // Hostile numbers in every row: no crash, nothing undefined.
    for (const char* name : {"total", "volume", "single", "offset", "add", "life", "speed"}) {
        for (float v : {NOT_A_NUMBER, 3e9f, -3e9f, std::numeric_limits<float>::infinity()})
            EXPECT_EQ(run(name, v, v, v, v), 0) << name;
    }
    p->life = 0;  // a life below 1 lives one tick
    p->object = -1;
    run("test", 1);
    run("total", 5);
    render_test::BeginView(scene, 0.0f);
    AdditivePass();
    // The first update brings two particles into use.
    EXPECT_EQ(p->activated, 2);
    EXPECT_EQ(p->particles[0].remaining, 1);
    EXPECT_EQ(p->particles[1].remaining, 1);
    int32_t status = -1;
    ExecuteCommand(scene, 53, "cParticle", 0, 0, 0, 0, 0, &status);
    EXPECT_EQ(status, 1);
    ExecuteCommand(scene, 51, "cParticle", 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(scene->particles[0], nullptr);
}

}  // namespace

// Stencil shadow volumes: edge adjacency, silhouettes and their quads, the
// rules of arming a shadow, objects that go missing, the commands of
// category 13, and the shadow read back from the screen in both stencil
// modes.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "command/execute.h"
#include "effects/shadow.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "registry/registry.h"
#include "render_test_util.h"
#include "scene/light.h"
#include "scene/render.h"
#include "stencil_test_util.h"

namespace {

using render_test::AddQuad;
using render_test::BeginView;
using render_test::cPixel;
using render_test::ReadPixel;
using stencil_test::AddBox;
using stencil_test::WindowOf;

class ShadowTest : public EngineTest {
protected:
    // A light at a stored (world) position, enabled.
    cLight* AddLight(float x, float y, float z) {
        const int index = CreateLight(scene);
        if (index < 0) return nullptr;
        cLight* light = scene->lights[index];
        SetLightEnabled(light, 1);
        PlaceLight(light, x, y, z);
        return light;
    }
    // Free-standing lights store z reversed.
    static void PlaceLight(cLight* light, float x, float y, float z) {
        SetLightPosition(light, x, y, -z);
    }
    cShadow* AddShadow(int32_t object, int32_t geometry = -1) {
        const int index = CreateShadow(scene, object, geometry);
        return index < 0 ? nullptr : scene->shadows[index];
    }
    static int Index(const cObject* object) {
        for (int i = 0; i < MAX_SLOTS; ++i) {
            if (gScene->objects[i] == object) return i;
        }
        return -1;
    }
};

// Quad q of a volume: corners a, a', b', b.
const float* Corner(const cShadow* shadow, int q, int c) { return shadow->volume + q * 12 + c * 3; }

// The quad's normal (corners counter-clockwise) points away from the
// caster's centre at the origin: the volume faces outwards.
bool QuadFacesOutwards(const cShadow* shadow, int q) {
    const float* a = Corner(shadow, q, 0);
    const float* a2 = Corner(shadow, q, 1);
    const float* b = Corner(shadow, q, 3);
    const float u[3] = {a2[0] - a[0], a2[1] - a[1], a2[2] - a[2]};
    const float v[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                        u[0] * v[1] - u[1] * v[0]};
    const float mid[3] = {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f};
    return n[0] * mid[0] + n[1] * mid[1] + n[2] * mid[2] > 0.0f;
}

TEST_F(ShadowTest, ClosedBoxHasANeighbourAcrossEveryEdge) {
    cObject* box = AddBox(scene, 50.0f, 0, 0, 0);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(AddShadow(Index(box)), nullptr);
    const cFaceGroup& group = box->surfaces[0].faceGroups[0];
    ASSERT_NE(group.shadowData, nullptr);
    EXPECT_EQ(group.shadowFaceCount, 12);
    for (int f = 0; f < 12; ++f) {
        for (int e = 0; e < 3; ++e) {
            const int32_t n = group.shadowData[f].neighbours[e];
            ASSERT_GE(n, 0) << "face " << f << " edge " << e;
            ASSERT_LT(n, 12);
            ASSERT_NE(n, f);
            // The neighbour names this face back across one of its edges.
            const int32_t* back = group.shadowData[n].neighbours;
            EXPECT_TRUE(back[0] == f || back[1] == f || back[2] == f) << f << " " << n;
        }
        EXPECT_EQ(group.shadowData[f].facesLight, 0xFF);
    }
}

// The silhouette seen from the light, for closed and open casters of
// either winding; every quad faces away from the caster.
TEST_F(ShadowTest, SilhouetteQuadsFromEachLightDirection) {
    struct {
        const char* what;
        bool quad;       // open: one square, two triangles, facing +z
        bool clockwise;  // mesh wound clockwise, object winding GL_CW
        float light[3];
        int quads;
    } cases[] = {
        {"box, light straight above", false, false, {0, 5000, 0}, 4},
        {"box, light above a corner", false, false, {5000, 5000, 5000}, 6},
        {"box, light above an edge", false, false, {5000, 5000, 0}, 6},
        {"clockwise box, light above a corner", false, true, {5000, 5000, 5000}, 6},
        {"open square, light in front", true, false, {0, 0, 5000}, 4},
        // Only faces turned to the light have edges to extrude.
        {"open square, light behind", true, false, {0, 0, -5000}, 0},
    };
    AddLight(0, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cObject* caster =
            c.quad ? AddQuad(scene, 0.0f, 50.0f) : AddBox(scene, 50, 0, 0, 0, c.clockwise);
        ASSERT_NE(caster, nullptr);
        cShadow* shadow = AddShadow(Index(caster));
        ASSERT_NE(shadow, nullptr);
        PlaceLight(scene->lights[0], c.light[0], c.light[1], c.light[2]);
        ASSERT_EQ(ActivateShadow(shadow), 1);
        BuildVolume(shadow);
        EXPECT_EQ(shadow->volumeQuads, c.quads);
        // An open square casts from both sides, so only closed casters
        // have a side that is outside.
        for (int q = 0; q < shadow->volumeQuads && !c.quad; ++q) {
            EXPECT_TRUE(QuadFacesOutwards(shadow, q)) << "quad " << q;
        }
        DeleteShadow(scene, 0);
        DeleteObject(scene, Index(caster));
    }
}

TEST_F(ShadowTest, QuadsAreExtrudedAwayFromTheLightInTheObjectFrame) {
    cObject* box = AddBox(scene, 50.0f, 1000.0f, 0.0f, 0.0f);
    SetRotation(box, 0.0f, 90.0f, 0.0f);
    cShadow* shadow = AddShadow(Index(box));
    AddLight(1000.0f, 500.0f, 0.0f);  // straight above the box
    SetShadowExtrude(shadow, 3);
    ASSERT_EQ(ActivateShadow(shadow), 1);
    const int32_t before = scene->trianglesDrawn;
    BuildVolume(shadow);
    ASSERT_EQ(shadow->volumeQuads, 4);
    EXPECT_EQ(scene->trianglesDrawn - before, 8);
    // Light at (0, 500, 0) in the box's frame: a' = a + (a - L) x 3.
    for (int q = 0; q < 4; ++q) {
        const float* a = Corner(shadow, q, 0);
        const float* a2 = Corner(shadow, q, 1);
        EXPECT_FLOAT_EQ(a[1], 50.0f);
        EXPECT_FLOAT_EQ(std::fabs(a[0]), 50.0f);
        EXPECT_FLOAT_EQ(std::fabs(a[2]), 50.0f);
        EXPECT_FLOAT_EQ(a2[0], a[0] * 4.0f);
        EXPECT_FLOAT_EQ(a2[1], 50.0f + (50.0f - 500.0f) * 3.0f);
        EXPECT_FLOAT_EQ(a2[2], a[2] * 4.0f);
    }
}

// Only enabled lights cast unless the light state is ignored; each light
// adds its own silhouette.
TEST_F(ShadowTest, LightsThatCast) {
    cObject* box = AddBox(scene, 50.0f, 0, 0, 0);
    cShadow* shadow = AddShadow(Index(box));
    AddLight(0, 5000, 0);
    cLight* second = AddLight(0, -5000, 0);
    ASSERT_EQ(ActivateShadow(shadow), 1);
    BuildVolume(shadow);
    EXPECT_EQ(shadow->volumeQuads, 8);
    SetLightEnabled(second, 0);
    BuildVolume(shadow);
    EXPECT_EQ(shadow->volumeQuads, 4);
    SetShadowIgnoreLightState(shadow, 1);
    BuildVolume(shadow);
    EXPECT_EQ(shadow->volumeQuads, 8);
}

TEST_F(ShadowTest, ArmedOnlyWithShadowsLightsAndAnObject) {
    cObject* box = AddBox(scene, 50.0f, 0, 0, 0);
    struct {
        const char* what;
        bool shadowsOn, light;
        int32_t geometry;
        int armed;
    } cases[] = {
        {"everything there", true, true, 0, 1},
        {"shadows off", false, true, 0, 0},
        {"no light", true, false, 0, 0},
        {"object beyond the count", true, true, 1, 0},
        {"object index out of the table", true, true, 5000, 0},
        {"negative object", true, true, -7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene->shadowsEnabled = c.shadowsOn ? 1 : 0;
        if (c.light && scene->lightCount == 0) AddLight(0, 5000, 0);
        if (!c.light) {
            DeleteLight(scene, 0);
            scene->lightCount = 0;
        }
        cShadow* shadow = AddShadow(Index(box));
        ASSERT_NE(shadow, nullptr);
        shadow->geometryObject = c.geometry;
        EXPECT_EQ(ActivateShadow(shadow), c.armed);
        EXPECT_EQ(shadow->active, c.armed);
        DeleteShadow(scene, 0);
    }
}

// Objects that are not there, then go away: nothing is cast, nothing read.
TEST_F(ShadowTest, MissingObjectsCastNothing) {
    AddLight(0, 5000, 0);
    cObject* box = AddBox(scene, 50.0f, 0, 0, 0);
    AddBox(scene, 50.0f, 0, 0, 0);
    const struct {
        int32_t transform, geometry;
    } absent[] = {{5000, -1}, {-3, -1}, {0, 700}, {700, 0}, {2, -1}};
    for (const auto& c : absent) {
        SCOPED_TRACE(c.transform);
        cShadow* shadow = AddShadow(c.transform, c.geometry);
        ASSERT_NE(shadow, nullptr);
        shadow->active = 1;  // even when armed by hand
        BuildVolume(shadow);
        EXPECT_EQ(shadow->volumeQuads, 0);
        EXPECT_EQ(DrawShadowVolume(shadow), 0);
        DefineShadowObjects(shadow, c.transform, c.geometry);
        BuildVolume(shadow);
        EXPECT_EQ(shadow->volumeQuads, 0);
        DeleteShadow(scene, 0);
    }

    // Armed, then the caster's slot empties.
    cShadow* shadow = AddShadow(1, 0);
    ASSERT_EQ(ActivateShadow(shadow), 1);
    BuildVolume(shadow);
    EXPECT_EQ(shadow->volumeQuads, 4);
    DeleteObject(scene, Index(box));
    EXPECT_EQ(DrawShadowVolume(shadow), 0);
    BuildVolume(shadow);
    EXPECT_EQ(shadow->volumeQuads, 0);
    // A new object in the slot gets its adjacency when the volume is built.
    cObject* refill = AddBox(scene, 20.0f, 0, 0, 0);
    ASSERT_EQ(Index(refill), 0);
    BuildVolume(shadow);
    EXPECT_EQ(shadow->volumeQuads, 4);
    EXPECT_NE(refill->surfaces[0].faceGroups[0].shadowData, nullptr);
}

// Broken meshes: corners outside the surface, neighbours outside the
// group, a group that grew after its adjacency was built.
TEST_F(ShadowTest, BrokenMeshesNeverReadPastTheirArrays) {
    AddLight(0, 0, 5000);
    cObject* square = AddQuad(scene, 0.0f, 50.0f);
    cFaceGroup& group = square->surfaces[0].faceGroups[0];
    cShadow* shadow = AddShadow(Index(square));
    ASSERT_EQ(ActivateShadow(shadow), 1);

    group.shadowData[0].neighbours[1] = 1000;  // beyond the group: a border
    group.shadowData[1].neighbours[0] = -5;
    BuildVolume(shadow);
    EXPECT_EQ(shadow->volumeQuads, 5);  // two open edges, then three

    group.indices[1] = 4000;  // first face leaves the surface
    EXPECT_EQ(BuildGroupAdjacency(&square->surfaces[0], &group), 1);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(group.shadowData[0].neighbours[e], -1);
    BuildVolume(shadow);
    EXPECT_EQ(shadow->volumeQuads, 3);  // the second face alone, all open

    // Three faces where the adjacency knew two: it is built again.
    group.indices[1] = 1;
    uint16_t* grown = static_cast<uint16_t*>(std::realloc(group.indices, 9 * sizeof(uint16_t)));
    ASSERT_NE(grown, nullptr);
    group.indices = grown;
    grown[6] = 0;
    grown[7] = 1;
    grown[8] = 3;
    float* normals = static_cast<float*>(std::realloc(group.faceNormals, 9 * sizeof(float)));
    ASSERT_NE(normals, nullptr);
    group.faceNormals = normals;
    group.faceCount = 3;
    BuildVolume(shadow);
    EXPECT_EQ(group.shadowFaceCount, 3);
    EXPECT_GT(shadow->volumeQuads, 0);
}

// Rebuilding as the caster moves reuses the volume's memory.
TEST_F(ShadowTest, RebuildingEveryFrameKeepsItsBuffer) {
    AddLight(300, 5000, 0);
    cObject* box = AddBox(scene, 50.0f, 0, 0, 0);
    cShadow* shadow = AddShadow(Index(box));
    ASSERT_EQ(ActivateShadow(shadow), 1);
    BuildVolume(shadow);
    const float* buffer = shadow->volume;
    const int32_t capacity = shadow->volumeCapacity;
    ASSERT_NE(buffer, nullptr);
    for (int frame = 0; frame < 50; ++frame) {
        SetRotation(box, frame * 7.0f, frame * 3.0f, 0.0f);
        BuildVolume(shadow);
        ASSERT_GT(shadow->volumeQuads, 0);
        EXPECT_EQ(shadow->volume, buffer);
        EXPECT_EQ(shadow->volumeCapacity, capacity);
    }
}

TEST_F(ShadowTest, CommandsReachTheRecord) {
    AddLight(0, 5000, 0);
    AddBox(scene, 50.0f, 0, 0, 0);
    AddBox(scene, 50.0f, 0, 0, 0);
    int32_t result = -9;
    ASSERT_EQ(ExecuteCommand(scene, 52, "cShadow", 0, -1, 0, 0, 0, &result), 0);
    ASSERT_EQ(result, 0);
    cShadow* shadow = scene->shadows[0];
    ASSERT_EQ(ExecuteCommand(scene, 53, "cShadow", 0, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(result, 0);

    struct {
        const char* name;
        float a[4];
        bool (*holds)(const cShadow* s);
    } cases[] = {
        {"defobj",
         {1, -1},
         [](const cShadow* s) { return s->transformObject == 1 && s->geometryObject == 1; }},
        {"defobj",
         {1, 0},
         [](const cShadow* s) { return s->transformObject == 1 && s->geometryObject == 0; }},
        {"color",
         {0.1f, 0.2f, 0.3f, 0.4f},
         [](const cShadow* s) {
             return s->color[0] == 0.1f && s->color[1] == 0.2f && s->color[2] == 0.3f &&
                    s->color[3] == 0.4f;
         }},
        {"nolight", {2}, [](const cShadow* s) { return s->ignoreLightState == 1; }},
        {"nolight", {0}, [](const cShadow* s) { return s->ignoreLightState == 0; }},
        {"volume", {1}, [](const cShadow* s) { return s->singlePass == 1; }},
        {"volume", {0}, [](const cShadow* s) { return s->singlePass == 0; }},
        {"setlen", {42.9f}, [](const cShadow* s) { return s->extrude == 42; }},
        {"active", {0}, [](const cShadow* s) { return s->active == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExecuteCommand(scene, 13, c.name, 0, c.a[0], c.a[1], c.a[2], c.a[3], &result), 0);
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(c.holds(shadow));
    }
    ASSERT_EQ(ExecuteCommand(scene, 53, "cShadow", 0, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ExecuteCommand(scene, 13, "nosuchword", 0, 0, 0, 0, 0, &result), 1);
    // An empty slot or an index outside the table: success, nothing done.
    EXPECT_EQ(ExecuteCommand(scene, 13, "setlen", 5, 7, 0, 0, 0, &result), 0);
    EXPECT_EQ(ExecuteCommand(scene, 13, "setlen", 1e9f, 7, 0, 0, 0, &result), 0);
    EXPECT_EQ(shadow->extrude, 42);
    ASSERT_EQ(ExecuteCommand(scene, 51, "cShadow", 0, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(scene->shadows[0], nullptr);
}

// The screen: a floor far down -z, a square between it and a light beside
// the camera; the square's shadow falls to the right of it.
class ShadowPictureTest : public ShadowTest {
protected:
    static constexpr float FLOOR_Z = -1000.0f;

    void SetUp() override {
        ShadowTest::SetUp();
        floor = AddQuad(scene, FLOOR_Z, 600.0f);
        occluder = AddQuad(scene, -500.0f, 50.0f);
        ASSERT_NE(floor, nullptr);
        ASSERT_NE(occluder, nullptr);
        light = AddLight(-200.0f, 0.0f, -100.0f);
        shadow = AddShadow(Index(occluder));
        ASSERT_EQ(ActivateShadow(shadow), 1);
    }

    // The scene pass's objects and shadows, then the colour of the floor at
    // x on the axis y = 0.
    void Draw() {
        BeginView(scene);
        DrawObjectPass(scene, 0);
        DrawShadowPass(scene);
    }
    cPixel FloorAt(float x) {
        const float point[3] = {x, 0.0f, FLOOR_Z};
        int wx = 0, wy = 0;
        WindowOf(point, &wx, &wy);
        return ReadPixel(wx, wy);
    }
    static bool Dark(const cPixel& p) { return p.r < 140 && p.g < 140 && p.b < 140; }
    static bool Lit(const cPixel& p) { return p.r > 240 && p.g > 240 && p.b > 240; }

    cObject* floor = nullptr;
    cObject* occluder = nullptr;
    cLight* light = nullptr;
    cShadow* shadow = nullptr;
};

TEST_F(ShadowPictureTest, FloorIsDarkExactlyUnderTheShadowInBothModes) {
    // Shadow on the floor: x from 137.5 to 362.5 (the square scaled by 2.25
    // about the light). The ray to x = 240 crosses the volume's near wall
    // only; the ray to x = 120 passes through it above the floor.
    for (int single = 0; single < 2; ++single) {
        SCOPED_TRACE(single ? "single pass" : "two passes");
        shadow->singlePass = static_cast<uint8_t>(single);
        Draw();
        EXPECT_TRUE(Dark(FloorAt(250.0f))) << FloorAt(250.0f).r;
        EXPECT_TRUE(Dark(FloorAt(330.0f))) << FloorAt(330.0f).r;
        EXPECT_TRUE(Lit(FloorAt(-250.0f))) << FloorAt(-250.0f).r;
        EXPECT_TRUE(Lit(FloorAt(450.0f))) << FloorAt(450.0f).r;
        EXPECT_TRUE(Lit(FloorAt(-450.0f))) << FloorAt(-450.0f).r;
        // The caster itself stays lit.
        const float centre[3] = {0.0f, 0.0f, -500.0f};
        int wx = 0, wy = 0;
        WindowOf(centre, &wx, &wy);
        EXPECT_TRUE(Lit(ReadPixel(wx, wy)));
        // Only the single pass keeps the count of a ray that leaves the
        // volume again before the floor.
        EXPECT_EQ(Dark(FloorAt(120.0f)), single == 1) << FloorAt(120.0f).r;
        char leak[128] = "";
        EXPECT_TRUE(CheckRestingGLState(leak, sizeof leak)) << leak;
    }
}

TEST_F(ShadowPictureTest, DarkeningUsesTheShadowColour) {
    shadow->color[0] = 1.0f;
    shadow->color[1] = 0.0f;
    shadow->color[2] = 0.0f;
    shadow->color[3] = 0.5f;
    Draw();
    const cPixel p = FloorAt(250.0f);
    EXPECT_NEAR(p.r, 255, 3);
    EXPECT_NEAR(p.g, 128, 3);
    EXPECT_NEAR(p.b, 128, 3);
}

TEST_F(ShadowPictureTest, MovingTheLightMovesTheShadow) {
    Draw();
    EXPECT_TRUE(Dark(FloorAt(250.0f)));
    EXPECT_TRUE(Lit(FloorAt(-250.0f)));
    // The frame's end clears the flags; only the light's move sets them.
    for (int i = 0; i < scene->objectCount; ++i) scene->objects[i]->transformChanged = 0;
    PlaceLight(light, 200.0f, 0.0f, -100.0f);
    Draw();
    EXPECT_TRUE(Lit(FloorAt(250.0f)));
    EXPECT_TRUE(Dark(FloorAt(-250.0f)));
}

TEST_F(ShadowPictureTest, NothingIsDarkenedWhenShadowsAreOff) {
    scene->shadowsEnabled = 0;
    Draw();
    EXPECT_TRUE(Lit(FloorAt(250.0f)));
    scene->shadowsEnabled = 1;
    DeleteObject(scene, Index(occluder));
    Draw();
    EXPECT_TRUE(Lit(FloorAt(250.0f)));
}

// The frame's scene pass runs the shadows between the opaque and the
// transparent objects.
TEST_F(ShadowPictureTest, ScenePassDrawsTheShadow) {
    BeginView(scene);
    ScenePass();
    EXPECT_TRUE(Dark(FloorAt(250.0f)));
    EXPECT_TRUE(Lit(FloorAt(-250.0f)));
    char leak[128] = "";
    EXPECT_TRUE(CheckRestingGLState(leak, sizeof leak)) << leak;
}

// The stencil is left as counted, with the test off and the functions
// back at their defaults, so the next pass starts clean.
TEST_F(ShadowPictureTest, StencilStateIsLeftClean) {
    Draw();
    char leak[128] = "";
    EXPECT_TRUE(CheckRestingGLState(leak, sizeof leak)) << leak;
    GLint value = 0;
    glGetIntegerv(GL_STENCIL_FUNC, &value);
    EXPECT_EQ(value, GL_ALWAYS);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
    EXPECT_EQ(value, GL_KEEP);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &value);
    EXPECT_EQ(value & 0xFF, 0xFF);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1);
    glGetIntegerv(GL_CLIENT_ATTRIB_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

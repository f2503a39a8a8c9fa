// Stencil CSG: arming a pairing, its commands (category 14), and the
// intersection and difference of two overlapping boxes read back from the
// screen.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "command/execute.h"
#include "effects/csg.h"
#include "effects/shadow.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "registry/registry.h"
#include "render_test_util.h"
#include "scene/render.h"
#include "stencil_test_util.h"

namespace {

using render_test::BeginView;
using render_test::cPixel;
using render_test::ReadPixel;
using render_test::SetGroupDiffuse;
using stencil_test::AddBox;
using stencil_test::WindowOf;

using CsgTest = EngineTest;

cCSG* AddPairing(cScene* scene, int32_t first, int32_t second) {
    const int index = CreateCSG(scene, first, second);
    return index < 0 ? nullptr : scene->csgs[index];
}

TEST_F(CsgTest, ArmedOnlyWhenBothObjectsExistAndShadowsAreOn) {
    AddBox(scene, 10, 0, 0, 0);
    AddBox(scene, 10, 0, 0, 0);
    AddBox(scene, 10, 0, 0, 0);
    DeleteObject(scene, 1);
    struct {
        const char* what;
        int32_t first, second;
        bool shadowsOn;
        int armed;
    } cases[] = {
        {"both there", 0, 2, true, 1},
        {"shadows off", 0, 2, false, 0},
        {"second slot empty", 0, 1, true, 0},
        {"first slot empty", 1, 2, true, 0},
        {"second beyond the count", 0, 3, true, 0},
        {"negative first", -1, 2, true, 0},
        {"second out of the table", 0, 100000, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scene->shadowsEnabled = c.shadowsOn ? 1 : 0;
        cCSG* csg = AddPairing(scene, c.first, c.second);
        ASSERT_NE(csg, nullptr);
        EXPECT_EQ(ArmCSG(csg), c.armed);
        EXPECT_EQ(csg->applied, c.armed);
        EXPECT_EQ(scene->objects[0]->csgMark, c.first == 0 ? c.armed : 0);
        EXPECT_EQ(scene->objects[2]->csgMark, c.second == 2 ? c.armed : 0);
        DeleteCSG(scene, 0);  // gives the objects back
        EXPECT_EQ(scene->objects[0]->csgMark, 0);
        EXPECT_EQ(scene->objects[2]->csgMark, 0);
    }
}

TEST_F(CsgTest, CommandsReachTheRecord) {
    for (int i = 0; i < 6; ++i) AddBox(scene, 10, 0, 0, 0);
    int32_t result = -9;
    ASSERT_EQ(ExecuteCommand(scene, 52, "cCSG", 1, 2, 0, 0, 0, &result), 0);
    ASSERT_EQ(result, 0);
    cCSG* csg = scene->csgs[0];
    struct {
        const char* name;
        float a[3];
        int32_t first, second;
        int opmode, applied;
    } steps[] = {
        {"opmode", {0}, 1, 2, 0, 0},
        {"active", {0}, 1, 2, 0, 1},
        {"object1", {5}, 5, 2, 0, 1},
        {"object2", {4.7f}, 5, 4, 0, 1},
        {"opmode", {-2}, 5, 4, 1, 1},
        {"settings", {3, 1, 0}, 3, 1, 0, 0},
        // The first index is short(): its low 16 bits, so 70000 is 4464
        // and 65541 is object 5.
        {"settings", {70000, 2, 5}, 4464, 2, 1, 0},
        {"active", {0}, 4464, 2, 1, 0},
        {"object1", {65541}, 5, 2, 1, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(ExecuteCommand(scene, 14, s.name, 0, s.a[0], s.a[1], s.a[2], 0, &result), 0);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(csg->first, s.first);
        EXPECT_EQ(csg->second, s.second);
        EXPECT_EQ(csg->opmode, s.opmode);
        EXPECT_EQ(csg->applied, s.applied);
    }
    ASSERT_EQ(ExecuteCommand(scene, 53, "cCSG", 0, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ExecuteCommand(scene, 14, "nosuchword", 0, 0, 0, 0, 0, &result), 1);
    EXPECT_EQ(ExecuteCommand(scene, 14, "opmode", 9, 0, 0, 0, 0, &result), 0);  // empty slot
    ASSERT_EQ(ExecuteCommand(scene, 51, "cCSG", 0, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(scene->csgs[0], nullptr);
}

// A red box A centred at (0, 0, -1000) and a green box B at (100, 0, -900),
// both of half size 100, seen from the origin down -z: they overlap for
// x in [0, 100] and z in [-1000, -900].
class CsgPictureTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        a = AddBox(scene, 100.0f, 0.0f, 0.0f, -1000.0f);
        b = AddBox(scene, 100.0f, 100.0f, 0.0f, -900.0f);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        SetGroupDiffuse(a, 1.0f, 0.0f, 0.0f, 1.0f);
        SetGroupDiffuse(b, 0.0f, 1.0f, 0.0f, 1.0f);
        csg = AddPairing(scene, 0, 1);
        ASSERT_NE(csg, nullptr);
        ASSERT_EQ(ArmCSG(csg), 1);
    }
    void Draw() {
        BeginView(scene);
        DrawObjectPass(scene, 0);
        DrawShadowPass(scene);
        DrawCSGPass(scene);
    }
    static cPixel At(float x, float z) {
        const float point[3] = {x, 0.0f, z};
        int wx = 0, wy = 0;
        WindowOf(point, &wx, &wy);
        return ReadPixel(wx, wy);
    }
    static bool Red(const cPixel& p) { return p.r > 240 && p.g < 15 && p.b < 15; }
    static bool Green(const cPixel& p) { return p.g > 240 && p.r < 15 && p.b < 15; }
    static bool Background(const cPixel& p) {
        return p.r > 120 && p.r < 135 && p.g > 120 && p.g < 135 && p.b > 120 && p.b < 135;
    }

    cObject* a = nullptr;
    cObject* b = nullptr;
    cCSG* csg = nullptr;
};

// Probes: A's front left of B; the common part; B's front right of A.
TEST_F(CsgPictureTest, IntersectionShowsOnlyTheCommonPart) {
    csg->opmode = 1;
    Draw();
    EXPECT_TRUE(Background(At(-50.0f, -900.0f))) << At(-50.0f, -900.0f).r;
    EXPECT_TRUE(Red(At(50.0f, -900.0f))) << At(50.0f, -900.0f).r;
    EXPECT_TRUE(Background(At(150.0f, -800.0f))) << At(150.0f, -800.0f).g;
}

TEST_F(CsgPictureTest, DifferenceCutsTheSecondOutOfTheFirst) {
    csg->opmode = 0;
    Draw();
    EXPECT_TRUE(Red(At(-50.0f, -900.0f)));
    // Where B entered A, B's inside walls show.
    EXPECT_TRUE(Green(At(50.0f, -900.0f))) << At(50.0f, -900.0f).r << " " << At(50.0f, -900.0f).g;
    EXPECT_TRUE(Background(At(150.0f, -800.0f)));
}

TEST_F(CsgPictureTest, StateAndObjectsArePutBack) {
    a->frustumTest = 1;
    b->frustumTest = 1;
    a->winding = WINDING_CCW;
    b->depthWrite = 0;
    Draw();
    EXPECT_EQ(a->frustumTest, 1);
    EXPECT_EQ(b->frustumTest, 1);
    EXPECT_EQ(a->winding, WINDING_CCW);
    EXPECT_EQ(b->winding, WINDING_CCW);
    EXPECT_EQ(b->depthWrite, 0);
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(b->active, 0);  // seen only through the pairing
    char leak[128] = "";
    EXPECT_TRUE(CheckRestingGLState(leak, sizeof leak)) << leak;
    GLint value = 0;
    glGetIntegerv(GL_STENCIL_FUNC, &value);
    EXPECT_EQ(value, GL_ALWAYS);
    glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &value);
    EXPECT_EQ(value, GL_KEEP);
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[1], GL_FILL);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CsgPictureTest, NothingIsDrawnWhenOffOrWhenAnObjectIsGone) {
    // The marked objects stay out of the opaque pass; without the pairing
    // being drawn only the background is left.
    csg->applied = 0;
    Draw();
    EXPECT_TRUE(Background(At(-50.0f, -900.0f)));
    csg->applied = 1;
    DeleteObject(scene, 1);
    Draw();  // skipped, no read of the empty slot
    EXPECT_TRUE(Background(At(-50.0f, -900.0f)));
    // Deleting the pairing gives the first box back to the opaque pass.
    DeleteCSG(scene, 0);
    Draw();
    EXPECT_TRUE(Red(At(-50.0f, -900.0f)));
}

}  // namespace

// The sky box drawn in a real context and read back: each face where the
// camera looks, turning with the camera and its own rotation but never
// moving with it, its colour, and the sky box commands.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/main_loop.h"
#include "assets/texture.h"
#include "command/execute.h"
#include "core/scene.h"
#include "effects/skybox.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "registry/registry.h"
#include "render_test_util.h"
#include "texture_test_images.h"

namespace {

using render_test::cPixel;

// Face colours in texture order: top, bottom, left, right, back, front.
constexpr uint8_t FACE_RGB[6][3] = {
    {250, 250, 250}, {20, 20, 20}, {200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {200, 200, 40},
};
enum { TOP, BOTTOM, LEFT, RIGHT, BACK, FRONT };

class SkyboxDraw : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene->stereo = 0;
        glViewport(0, 0, scene->windowWidth, scene->windowHeight);
        ASSERT_EQ(CreateSkybox(scene), 1);
        sky = scene->skybox;
        // Six one-colour faces in consecutive slots.
        for (int f = 0; f < 6; ++f) {
            uint8_t pixels[4 * 4 * 3];
            for (int i = 0; i < 16; ++i)
                for (int c = 0; c < 3; ++c) pixels[i * 3 + c] = FACE_RGB[f][c];
            const int16_t id = TextureFromPixels(scene, pixels, 4, 4, GL_CLAMP_TO_EDGE);
            ASSERT_GT(id, 0);
            if (f == 0) sky->firstTexture = id;
            ASSERT_EQ(id, sky->firstTexture + f);
        }
        sky->active = 1;
    }
    // The view of a camera at position p turned by r (stored fields).
    cPixel Look(float rx, float ry, float rz, float px = 0, float py = 0, float pz = 0) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const float r[3] = {rx, ry, rz}, p[3] = {px, py, pz};
        for (int a = 0; a < 3; ++a) {
            scene->cameraRotation[a] = r[a];
            scene->cameraPosition[a] = p[a];
        }
        ApplyCameraTransform();
        ReadBackView();
        DrawSkybox(sky);
        char what[160] = "";
        EXPECT_EQ(CheckRestingGLState(what, sizeof what), 1) << what;
        return render_test::CentrePixel(scene);
    }
    static void ExpectFace(const cPixel& p, int face, float scale = 1.0f) {
        EXPECT_NEAR(p.r, FACE_RGB[face][0] * scale, 3) << face;
        EXPECT_NEAR(p.g, FACE_RGB[face][1] * scale, 3) << face;
        EXPECT_NEAR(p.b, FACE_RGB[face][2] * scale, 3) << face;
    }
    cSkybox* sky = nullptr;
};

TEST_F(SkyboxDraw, SurroundsTheCameraOneFaceEachWay) {
    EXPECT_EQ(sky->halfSize, 40000);  // half the far clip of 80000
    struct cCase {
        float rotation[3];
        int face;
    };
    // The eye looks down -z; a turn about y of 90 brings +x to the centre,
    // one about x of 90 the ground.
    const cCase cases[] = {
        {{0, 0, 0}, FRONT}, {{0, 180, 0}, BACK},  {{0, 90, 0}, RIGHT}, {{0, -90, 0}, LEFT},
        {{-90, 0, 0}, TOP}, {{90, 0, 0}, BOTTOM}, {{0, 0, 45}, FRONT},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(c.face);
        ExpectFace(Look(c.rotation[0], c.rotation[1], c.rotation[2]), c.face);
        // Every corner of the window sees sky too.
        const cPixel corner = render_test::ReadPixel(1, scene->windowHeight - 2);
        EXPECT_GT(corner.r + corner.g + corner.b, 40);
    }
}

TEST_F(SkyboxDraw, TurnsWithItsRotationButNotWithTheCameraPosition) {
    sky->rotation[1] = 90;
    ExpectFace(Look(0, 0, 0), RIGHT);
    ExpectFace(Look(0, -90, 0), FRONT);
    sky->rotation[1] = 0;
    ExpectFace(Look(0, 0, 0, 1e6f, -3e5f, 9e5f), FRONT);
    ExpectFace(Look(0, 180, 0, -70000, 0, 0), BACK);
}

TEST_F(SkyboxDraw, ColourModulatesAndNothingIsWrittenToDepth) {
    sky->color[0] = sky->color[1] = sky->color[2] = 0.5f;
    ExpectFace(Look(0, 0, 0), FRONT, 0.5f);
    float depth = 0.0f;
    glReadPixels(scene->windowWidth / 2, scene->windowHeight / 2, 1, 1, GL_DEPTH_COMPONENT,
                 GL_FLOAT, &depth);
    EXPECT_EQ(depth, 1.0f);
    // Inactive: nothing drawn.
    sky->active = 0;
    const cPixel none = Look(0, 0, 0);
    EXPECT_EQ(none.r + none.g + none.b, 0);
}

// In the frame the sky comes first and every object covers it.
TEST_F(SkyboxDraw, ObjectsDrawnLaterCoverTheSky) {
    cObject* quad = render_test::AddQuad(scene, -500, 30);
    ASSERT_NE(quad, nullptr);
    render_test::SetGroupDiffuse(quad, 0, 0, 0, 1);
    quad->surfaces[0].faceGroups[0].baseTexture = 0;
    sky->halfSize = 100;  // nearer than the object: still behind it
    render_test::BeginView(scene, 0.0f);
    ScenePass();
    AdditivePass();
    EXPECT_LT(render_test::CentrePixel(scene).r, 10);
    ExpectFace(render_test::ReadPixel(3, 3), FRONT);
}

TEST_F(SkyboxDraw, CommandsTakeTheirValuesFromTheFirstNumber) {
    const auto run = [this](const char* name, float a0 = 0, float a1 = 0, float a2 = 0) {
        int32_t result = -1;
        const int status = ExecuteCommand(scene, 7, name, a0, a1, a2, 0, 0, &result);
        EXPECT_EQ(result, 0) << name;
        return status;
    };
    run("size", 1001);
    EXPECT_EQ(sky->halfSize, 500);
    run("size", -7);
    EXPECT_EQ(sky->halfSize, -3);
    run("rotation", 10, 20, 30);
    EXPECT_EQ(sky->rotation[0], 10.0f);
    EXPECT_EQ(sky->rotation[2], 30.0f);
    run("color", 0.5f, 0.25f, 0.125f);
    EXPECT_EQ(sky->color[2], 0.125f);
    EXPECT_EQ(sky->color[3], 1.0f);
    run("active", 0);
    EXPECT_EQ(sky->active, 0);
    run("active", 2);
    EXPECT_EQ(sky->active, 1);

    // Any other name is a set of faces; none there fails and keeps the box.
    cTempDataFolder data;
    std::snprintf(scene->dataFolder, sizeof(scene->dataFolder), "%s", data.path().c_str());
    const int16_t first = sky->firstTexture;
    EXPECT_EQ(run("nosuchsky"), 1);
    EXPECT_EQ(sky->firstTexture, first);
    for (const char* face : {"_top", "_bottom", "_left", "_right", "_back", "_front"}) {
        ASSERT_TRUE(WriteTestImage(data.File(std::string("dawn") + face + ".png"), 8, 8, 24,
                                   [](int, int, uint8_t rgba[4]) { rgba[0] = 9; }));
    }
    EXPECT_EQ(run("dawn"), 0);
    EXPECT_NE(sky->firstTexture, first);
    EXPECT_STREQ(scene->textures[sky->firstTexture].name, "dawn_top");
    EXPECT_EQ(run("../dawn"), 1);

    int32_t status = -1;
    ExecuteCommand(scene, 53, "cSkybox", 0, 0, 0, 0, 0, &status);
    EXPECT_EQ(status, 1);
    ExecuteCommand(scene, 51, "cSkybox", 0, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(scene->skybox, nullptr);
    EXPECT_EQ(run("dawn"), 0);  // no record: succeeds, does nothing
}

}  // namespace

// The far plane is a command's float: the box's size from it stays defined
// for any value.
TEST(SkyboxRecord, HalfSizeFromAnyFarPlane) {
    struct Case {
        float farClip;
        int32_t halfSize;
    };
    const Case cases[] = {{1000.0f, 500}, {1.84655e25f, INT32_MAX / 2}, {-1e30f, INT32_MIN / 2},
                          {std::nanf(""), 0}};
    for (const Case& c : cases) {
        auto scene = std::make_unique<cScene>();
        scene->farClip = c.farClip;
        cSkybox* skybox = NewSkybox(scene.get());
        EXPECT_EQ(skybox->halfSize, c.halfSize) << c.farClip;
        FreeSkybox(skybox);
    }
}

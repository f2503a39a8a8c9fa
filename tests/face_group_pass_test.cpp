// Face-group texturing passes read back from a real context: light maps on
// unit 1 and with their own corners, sphere and cube environment maps,
// emboss bump with and without its program, DOT3 normal maps with and
// without the specular highlight, and what each draws when its switch,
// extension, light or program is missing. Every draw ends at rest.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/texture.h"
#include "engine_fixture.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "registry/registry.h"
#include "render_test_util.h"
#include "scene/camera.h"
#include "scene/face_group_passes.h"
#include "scene/light.h"
#include "scene/render.h"
#include "texture_test_images.h"

namespace {

using render_test::cPixel;

struct cRgb {
    uint8_t r, g, b;
};

class FaceGroupPass : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(data.path().empty());
        std::snprintf(scene->dataFolder, sizeof scene->dataFolder, "%s", data.path().c_str());
        scene->stereo = 0;
        if (gExt.textureUnits < 3 || !gExt.offered.textureEnvCombine)
            GTEST_SKIP() << "the driver lacks units or combiners";
        quad = render_test::AddQuad(scene, -300.0f);
        ASSERT_NE(quad, nullptr);
        render_test::LookDownNegativeZ(scene);
    }

    cFaceGroup& Group() { return quad->surfaces[0].faceGroups[0]; }

    // A 16 x 16 texture: left half one colour, right half another (u < 0.5
    // is the left of the screen).
    int16_t Halves(cRgb left, cRgb right) {
        std::vector<uint8_t> pixels(16 * 16 * 3);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const cRgb& c = x < 8 ? left : right;
                uint8_t* p = &pixels[(y * 16 + x) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
        }
        return TextureFromPixels(scene, pixels.data(), 16, 16, GL_CLAMP_TO_EDGE);
    }
    int16_t Solid(cRgb c) { return Halves(c, c); }

    cLight* AddLight(float x, float y, float worldZ) {
        const int index = CreateLight(scene);
        if (index < 0) return nullptr;
        cLight* light = scene->lights[index];
        SetLightPosition(light, x, y, -worldZ);  // free-standing lights take z negated
        SetLightEnabled(light, 1);
        return light;
    }

    // One frame of the opaque pass; the state must be at rest after it.
    void Draw(float background = 0.1f) {
        render_test::BeginView(scene, background);
        for (int i = 0; i < MAX_LIGHTS; ++i) {
            if (scene->lights[i])
                SetLightPosition(scene->lights[i], scene->lights[i]->position[0],
                                 scene->lights[i]->position[1], -scene->lights[i]->position[2]);
        }
        DrawObjectPass(scene, 0);
        char what[128] = "";
        EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // Pixels a quarter of the quad left and right of the centre.
    cPixel Left() {
        return render_test::ReadPixel(scene->windowWidth / 2 - 28, scene->windowHeight / 2);
    }
    cPixel Right() {
        return render_test::ReadPixel(scene->windowWidth / 2 + 28, scene->windowHeight / 2);
    }
    cPixel Centre() { return render_test::CentrePixel(scene); }

    int16_t CubeMap(const char* name, const cRgb faces[6]) {
        const char* sides[6] = {"right", "left", "top", "bottom", "back", "front"};
        for (int i = 0; i < 6; ++i) {
            const std::string file = data.File(std::string(name) + "_" + sides[i] + ".png");
            if (!WriteTestImage(file, 8, 8, 24, SolidColour(faces[i].r, faces[i].g, faces[i].b)))
                return 0;
        }
        return LoadCubeMap(scene, name, 0);
    }

    cTempDataFolder data;
    cObject* quad = nullptr;
};

constexpr cRgb GREY = {128, 128, 128};
constexpr cRgb WHITE = {255, 255, 255};
constexpr cRgb DARK = {51, 51, 51};
constexpr cRgb FLAT_NORMAL = {128, 128, 255};
constexpr cRgb AWAY_NORMAL = {128, 128, 0};

TEST_F(FaceGroupPass, BaseTextureAloneIsOnePass) {
    Group().baseTexture = Solid({255, 128, 0});
    scene->trianglesDrawn = 0;
    Draw();
    render_test::ExpectPixelNear(Centre(), 1.0f, 0.5f, 0.0f);
    EXPECT_EQ(scene->trianglesDrawn, 2);
    // No base texture: the colour alone.
    Group().baseTexture = 0;
    render_test::SetGroupDiffuse(quad, 0.2f, 0.4f, 0.6f, 1.0f);
    Draw();
    render_test::ExpectPixelNear(Centre(), 0.2f, 0.4f, 0.6f);
}

// Unit 1 adds the light map over a base (lmMode 0) or multiplies it; a dark
// texel darkens only when it multiplies. Without a base it always does.
TEST_F(FaceGroupPass, LightMapOnUnitOneAddsOrModulates) {
    const int16_t base = Solid(GREY);
    Group().lightmap = Halves(DARK, WHITE);
    const struct {
        int16_t base;
        uint8_t lmMode;
        uint8_t lightmaps;
        float left, right;
    } cases[] = {
        {base, 0, 1, 0.5f + 0.2f, 1.0f},
        {base, 1, 1, 0.5f * 0.2f, 0.5f},
        {0, 0, 1, 0.2f, 1.0f},
        {base, 1, 0, 0.5f, 0.5f},  // switch off: base only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " lmMode " << int(c.lmMode)
                                        << " lightmaps " << int(c.lightmaps));
        Group().baseTexture = c.base;
        quad->lmMode = c.lmMode;
        scene->lightmaps = c.lightmaps;
        Draw();
        render_test::ExpectPixelNear(Left(), c.left, c.left, c.left, 4);
        render_test::ExpectPixelNear(Right(), c.right, c.right, c.right, 4);
    }
}

// With corner records the light map is drawn first and the base is laid
// over it twice modulated: 2 x base x light map.
TEST_F(FaceGroupPass, LightMapWithOwnCornersIsASeparatePass) {
    Group().baseTexture = Solid(GREY);
    Group().lightmap = Halves(DARK, WHITE);
    constexpr int SIDE = 64;
    cFaceGroup& group = Group();
    group.lightmapCorners =
        static_cast<cLightmapCorner*>(std::calloc(group.faceCount * 3, sizeof(cLightmapCorner)));
    ASSERT_NE(group.lightmapCorners, nullptr);
    const cSurface& surface = quad->surfaces[0];
    for (int i = 0; i < group.faceCount * 3; ++i) {
        const float* uv = surface.texCoords + group.indices[i] * 2;
        group.lightmapCorners[i] = {static_cast<int32_t>(uv[0] * SIDE),
                                    static_cast<int32_t>(uv[1] * SIDE), 0, SIDE};
    }
    Draw();
    render_test::ExpectPixelNear(Left(), 2 * 0.5f * 0.2f, 2 * 0.5f * 0.2f, 2 * 0.5f * 0.2f, 4);
    render_test::ExpectPixelNear(Right(), 1.0f, 1.0f, 1.0f, 4);
    scene->lightmaps = 0;
    Draw();
    render_test::ExpectPixelNear(Left(), 0.5f, 0.5f, 0.5f, 4);
}

TEST_F(FaceGroupPass, SphereMapAddsOrModulatesTheGroupsEnvironment) {
    Group().environmentMap = Solid({128, 0, 0});
    const int16_t base = Solid({64, 64, 64});
    const struct {
        int16_t base;
        uint8_t envMode;
        uint8_t environmentMaps;
        float r, g;
    } cases[] = {
        {base, 1, 1, 0.25f + 0.5f, 0.25f},
        {base, 0, 1, 0.25f * 0.5f, 0.0f},
        {0, 1, 1, 0.5f, 0.0f},  // no base: modulates the colour
        {base, 1, 0, 0.25f, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base << " envMode " << int(c.envMode)
                                        << " environmentMaps " << int(c.environmentMaps));
        Group().baseTexture = c.base;
        quad->envMode = c.envMode;
        scene->environmentMaps = c.environmentMaps;
        Draw();
        render_test::ExpectPixelNear(Centre(), c.r, c.g, c.g, 4);
    }
}

// A cube map is looked up with the reflection turned back by the camera's
// rotation: turning the camera changes the face the screen-fixed quad shows.
TEST_F(FaceGroupPass, CubeMapFollowsTheCamera) {
    if (!gExt.offered.textureCubeMap) GTEST_SKIP() << "no cube maps";
    const cRgb faces[6] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                           {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    const int16_t cube = CubeMap("room", faces);
    ASSERT_GT(cube, 0);
    Group().baseTexture = 0;
    Group().environmentMap = Solid({40, 40, 40});
    render_test::SetGroupDiffuse(quad, 1.0f, 1.0f, 1.0f, 1.0f);
    quad->envMode = 0;
    quad->cubeMap = cube;
    quad->fixedMode = 2;  // in front of the eye whatever the camera does
    quad->frustumTest = 0;

    auto faceShown = [&](float yaw) {
        render_test::BeginView(scene, 0.1f);
        scene->cameraRotation[1] = yaw;
        ApplyCameraTransform();
        ReadBackView();
        DrawObjectPass(scene, 0);
        char what[128] = "";
        EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
        const cPixel p = Centre();
        for (int i = 0; i < 6; ++i) {
            if (std::abs(p.r - faces[i].r) < 8 && std::abs(p.g - faces[i].g) < 8 &&
                std::abs(p.b - faces[i].b) < 8)
                return i;
        }
        ADD_FAILURE() << "no face colour: " << p.r << " " << p.g << " " << p.b;
        return -1;
    };
    const int ahead = faceShown(0.0f);
    const int turned = faceShown(90.0f);
    const int back = faceShown(180.0f);
    EXPECT_NE(ahead, turned);
    EXPECT_NE(ahead, back);
    EXPECT_NE(turned, back);
    EXPECT_EQ(faceShown(0.0f), ahead);

    // The scene's cube map stands in for an object without one, and the
    // group's own environment texture is then ignored.
    quad->cubeMap = 0;
    scene->sceneCubeMap = cube;
    EXPECT_EQ(faceShown(0.0f), ahead);
    // Without the cube-map extension the group's texture is sphere mapped.
    gExt.offered.textureCubeMap = 0;
    render_test::BeginView(scene, 0.1f);
    DrawObjectPass(scene, 0);
    render_test::ExpectPixelNear(Centre(), 40 / 255.0f, 40 / 255.0f, 40 / 255.0f, 4);
    gExt.offered.textureCubeMap = 1;
}

class EmbossPass : public FaceGroupPass {
protected:
    // A step in height at u = 0.5: high on the left, low on the right, as
    // the bump pair holds it (half intensity and its inverse).
    void SetUpBumpStep() {
        Group().baseTexture = Solid(GREY);
        Group().bumpTexture = Halves({127, 127, 127}, {0, 0, 0});
        Group().invertedBumpTexture = Halves({0, 0, 0}, {127, 127, 127});
        quad->bumpLevel = 0.15f;
    }
};

// Lit from the right the far side of the step is bright; flat parts keep
// the base; from the left the near side of the step is dark instead.
TEST_F(EmbossPass, ReliefFacesTheLightWithAndWithoutTheOffsetProgram) {
    SetUpBumpStep();
    cLight* light = AddLight(3000.0f, 0.0f, -300.0f);
    ASSERT_NE(light, nullptr);
    const int32_t program = scene->bumpOffsetProgram;
    const auto nearStep = [&](int dx) {
        return render_test::ReadPixel(scene->windowWidth / 2 + dx, scene->windowHeight / 2);
    };
    for (int32_t withProgram : {1, 0}) {
        SCOPED_TRACE(withProgram ? "offset program" : "per-face offsets");
        if (withProgram && program < 0) continue;
        scene->bumpOffsetProgram = withProgram ? program : -1;
        SetLightPosition(light, 3000.0f, 0.0f, 300.0f);
        Draw();
        const cPixel flat = Left();
        render_test::ExpectPixelNear(flat, 0.5f, 0.5f, 0.5f, 6);
        EXPECT_GT(nearStep(-3).r, flat.r + 60);  // high edge facing the light
        SetLightPosition(light, -3000.0f, 0.0f, 300.0f);
        Draw();
        EXPECT_LT(nearStep(3).r, flat.r - 60);  // low edge in the shade
    }
    scene->bumpOffsetProgram = program;
}

TEST_F(EmbossPass, WithoutLightSwitchOrCombinerTheGroupIsOnePass) {
    SetUpBumpStep();
    Draw();  // no light yet
    render_test::ExpectPixelNear(
        render_test::ReadPixel(scene->windowWidth / 2 - 3, scene->windowHeight / 2), 0.5f, 0.5f,
        0.5f, 4);
    cLight* light = AddLight(3000.0f, 0.0f, -300.0f);
    ASSERT_NE(light, nullptr);
    const struct {
        const char* what;
        uint8_t* flag;
    } offs[] = {{"bumpMaps", &scene->bumpMaps},
                {"light 0", &light->enabled},
                {"GL_ARB_texture_env_combine", &gExt.offered.textureEnvCombine}};
    for (const auto& off : offs) {
        SCOPED_TRACE(off.what);
        *off.flag = 0;
        Draw();
        render_test::ExpectPixelNear(
            render_test::ReadPixel(scene->windowWidth / 2 - 3, scene->windowHeight / 2), 0.5f, 0.5f,
            0.5f, 4);
        *off.flag = 1;
    }
}

class NormalMapPass : public FaceGroupPass {
protected:
    void SetUp() override {
        FaceGroupPass::SetUp();
        if (IsSkipped()) return;
        if (!scene->normalMaps || scene->normalMapProgram < 0)
            GTEST_SKIP() << "normal maps are off on this driver";
    }
};

// The light far behind the eye: a normal map facing it shows the base, one
// facing away is black; the specular map adds the highlight on top.
TEST_F(NormalMapPass, Dot3FollowsTheNormalAndSpecularAddsAHighlight) {
    Group().baseTexture = Solid({77, 77, 77});
    Group().normalMap = Halves(FLAT_NORMAL, AWAY_NORMAL);
    ASSERT_NE(AddLight(0.0f, 0.0f, 3000.0f), nullptr);
    scene->trianglesDrawn = 0;
    Draw();
    const cPixel facing = Left(), away = Right();
    render_test::ExpectPixelNear(facing, 0.3f, 0.3f, 0.3f, 4);
    EXPECT_LT(away.r, 10);
    EXPECT_EQ(scene->trianglesDrawn, 2);

    Group().specularMap = Group().normalMap;
    scene->trianglesDrawn = 0;
    Draw();
    EXPECT_GT(Left().r, facing.r + 100);
    EXPECT_LT(Right().r, 10);
    EXPECT_EQ(scene->trianglesDrawn, 4);
}

// Normal maps need light 0 and the normal-map program, else the group is
// not drawn at all; with the switch or an extension off the base is drawn.
TEST_F(NormalMapPass, MissingLightOrProgramDrawsNothingSwitchOffDrawsTheBase) {
    Group().baseTexture = Solid(WHITE);
    Group().normalMap = Solid(FLAT_NORMAL);
    Draw();  // no light
    render_test::ExpectPixelNear(Centre(), 0.1f, 0.1f, 0.1f);

    cLight* light = AddLight(0.0f, 0.0f, 3000.0f);
    ASSERT_NE(light, nullptr);
    light->enabled = 0;
    Draw();
    render_test::ExpectPixelNear(Centre(), 0.1f, 0.1f, 0.1f);
    light->enabled = 1;

    const int32_t program = scene->normalMapProgram;
    scene->normalMapProgram = -1;
    Draw();
    render_test::ExpectPixelNear(Centre(), 0.1f, 0.1f, 0.1f);
    scene->normalMapProgram = program;

    Draw();
    render_test::ExpectPixelNear(Centre(), 1.0f, 1.0f, 1.0f, 4);

    const struct {
        const char* what;
        uint8_t* flag;
    } offs[] = {{"normalMaps", &scene->normalMaps},
                {"GL_ARB_texture_env_dot3", &gExt.offered.textureEnvDot3}};
    Group().baseTexture = Solid({200, 100, 50});
    for (const auto& off : offs) {
        SCOPED_TRACE(off.what);
        *off.flag = 0;
        Draw();
        render_test::ExpectPixelNear(Centre(), 200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 4);
        *off.flag = 1;
    }
}

// What the group's textures and the switches choose, without drawing.
TEST_F(FaceGroupPass, ChoiceFollowsTexturesAndSwitches) {
    cFaceGroup group = Group();
    group.baseTexture = Solid(GREY);
    group.lightmap = Solid(GREY);
    group.environmentMap = Solid(GREY);
    cFaceGroupPasses passes = ChooseFaceGroupPasses(quad, group);
    EXPECT_EQ(passes.lightmapUnit, 1);
    EXPECT_EQ(passes.lightmapPass, 0);
    EXPECT_EQ(passes.environment, 1);
    EXPECT_EQ(passes.cubeMap, 0);
    EXPECT_EQ(passes.emboss, 0);
    EXPECT_EQ(passes.normalMap, 0);

    // An id whose slot is empty counts as no texture.
    group.lightmap = 200;
    group.environmentMap = 201;
    passes = ChooseFaceGroupPasses(quad, group);
    EXPECT_EQ(passes.lightmapUnit, 0);
    EXPECT_EQ(passes.environment, 0);

    // Bump textures without a light give no emboss pass.
    group.bumpTexture = Solid(GREY);
    group.invertedBumpTexture = Solid(GREY);
    EXPECT_EQ(ChooseFaceGroupPasses(quad, group).emboss, 0);
    ASSERT_NE(AddLight(0.0f, 0.0f, 3000.0f), nullptr);
    EXPECT_EQ(ChooseFaceGroupPasses(quad, group).emboss, 1);
}

}  // namespace

// Lights: creation into the eight slots, the position convention and its
// dirtying, following objects, colours and spot settings in GL, and the
// light actually reaching a drawn face.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "render_test_util.h"
#include "scene/light.h"
#include "scene/render.h"

namespace {

using render_test::AddQuad;
using render_test::BeginView;
using render_test::CentrePixel;

// Most tests compare two copies of a light's state: the fields of cLight and what glGetLightfv
// reads back from GL. The tests name GL_LIGHT0 and slot 0 directly, which holds because the first
// light made in a test takes slot 0.
class LightTest : public EngineTest {
protected:
    // A full table gives index -1, which becomes nullptr here, so callers assert on the pointer
    // before using it.
    cLight* NewLight() {
        const int index = CreateLight(scene);
        return index < 0 ? nullptr : scene->lights[index];
    }
    // GL_POSITION as GL holds it (eye space).
    void GLPosition(const cLight* light, float out[4]) {
        // glLight holds the GL enum itself, GL_LIGHT0 plus the slot, so a cast is enough.
        glGetLightfv(static_cast<GLenum>(light->glLight), GL_POSITION, out);
    }
    // Clears both marks that moving a light raises, so a later check sees only the call under
    // test. Slots in the object table may be empty, hence the null check.
    void Clean() {
        scene->viewDirty = 0;
        for (int i = 0; i < scene->objectCount; ++i) {
            if (scene->objects[i]) scene->objects[i]->transformChanged = 0;
        }
    }
};

TEST_F(LightTest, EightLightsThenNone) {
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        ASSERT_EQ(CreateLight(scene), i);
        const cLight* light = scene->lights[i];
        EXPECT_EQ(light->glLight, GL_LIGHT0 + i);
        EXPECT_EQ(light->enabled, 0);
        EXPECT_EQ(light->object, -1);
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0 + i));
        // GL starts only light 0 with a white diffuse colour and the others with black, so from
        // slot 1 on this shows that CreateLight sent the colour itself.
        float diffuse[4] = {};
        glGetLightfv(GL_LIGHT0 + i, GL_DIFFUSE, diffuse);
        EXPECT_FLOAT_EQ(diffuse[0], 1.0f);
        EXPECT_FLOAT_EQ(diffuse[3], 1.0f);
    }
    EXPECT_EQ(CreateLight(scene), -1);
    EXPECT_EQ(scene->lightCount, MAX_LIGHTS);
}

TEST_F(LightTest, FreeStandingLightTakesZReversed) {
    cLight* light = NewLight();
    ASSERT_NE(light, nullptr);
    // GL transforms a light position by the modelview matrix current at the call. With the
    // identity, the eye-space value read back equals the one sent.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetLightPosition(light, 10.0f, 20.0f, 30.0f);
    EXPECT_FLOAT_EQ(light->position[0], 10.0f);
    EXPECT_FLOAT_EQ(light->position[1], 20.0f);
    EXPECT_FLOAT_EQ(light->position[2], -30.0f);
    const float sent[4] = {10.0f, 20.0f, -30.0f, 1.0f};
    float held[4];
    GLPosition(light, held);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(light->glPosition[i], sent[i]);
        EXPECT_FLOAT_EQ(held[i], sent[i]);
    }

    // A light that follows an object keeps z as given.
    AttachLight(light, 0);
    // No object was made in this test: being attached to a slot number is enough to stop the
    // reversal of z.
    SetLightPosition(light, 10.0f, 20.0f, 30.0f);
    EXPECT_FLOAT_EQ(light->position[2], 30.0f);
}

TEST_F(LightTest, PositionDirtiesTheViewOnlyWhenItChanges) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    cLight* light = NewLight();
    ASSERT_NE(light, nullptr);
    const struct {
        float x, y, z;
        bool dirty;
    } steps[] = {
        {1, 2, 3, true}, {1, 2, 3, false}, {1, 2, 4, true}, {1, 2, 4, false}, {0, 2, 4, true},
    };
    // Each step is compared with the one before it. The repeated {1, 2, 3} must count as unchanged
    // although z is stored as -3, so the comparison has to use the reversed value. The later steps
    // change z alone, then x alone.
    for (const auto& step : steps) {
        Clean();
        SetLightPosition(light, step.x, step.y, step.z);
        EXPECT_EQ(scene->viewDirty != 0, step.dirty) << step.x << " " << step.y << " " << step.z;
        EXPECT_EQ(object->transformChanged != 0, step.dirty);
    }
}

TEST_F(LightTest, EnablingAndDeletingSwitchTheGLLight) {
    cLight* light = NewLight();
    ASSERT_NE(light, nullptr);
    Clean();
    SetLightEnabled(light, 1);
    EXPECT_EQ(light->enabled, 1);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
    EXPECT_EQ(scene->viewDirty, 1);
    SetLightEnabled(light, 0);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    // Switched on again first, so that the disabled state checked below can only come from
    // DeleteLight.
    SetLightEnabled(light, 1);
    DeleteLight(scene, 0);
    EXPECT_EQ(scene->lights[0], nullptr);
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
}

TEST_F(LightTest, ColoursAndSpotSettingsReachGL) {
    cLight* light = NewLight();
    ASSERT_NE(light, nullptr);
    SetLightDiffuse(light, 0.1f, 0.2f, 0.3f);
    SetLightAmbient(light, 0.4f, 0.5f, 0.6f);
    SetLightSpecular(light, 0.7f, 0.8f, 0.9f);
    SetLightSpotExponent(light, 12.0f);
    SetLightSpotCutoff(light, 45.0f);
    SetLightAttenuation(light, 2.0f);
    // The spot direction is also transformed by the modelview matrix when it is set, so the
    // identity is needed to read back the same vector.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetLightSpotDirection(light, 0.0f, -1.0f, 0.0f);

    // The setters take three components; the fourth is expected to be 1 both in the light's own
    // array and in GL.
    const struct {
        GLenum name;
        const float* stored;
        float expected[4];
    } colours[] = {
        {GL_DIFFUSE, light->diffuse, {0.1f, 0.2f, 0.3f, 1.0f}},
        {GL_AMBIENT, light->ambient, {0.4f, 0.5f, 0.6f, 1.0f}},
        {GL_SPECULAR, light->specular, {0.7f, 0.8f, 0.9f, 1.0f}},
    };
    for (const auto& c : colours) {
        float held[4] = {};
        glGetLightfv(GL_LIGHT0, c.name, held);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(c.stored[i], c.expected[i]);
            EXPECT_FLOAT_EQ(held[i], c.expected[i]);
        }
    }
    float value = 0.0f;
    glGetLightfv(GL_LIGHT0, GL_SPOT_EXPONENT, &value);
    EXPECT_FLOAT_EQ(value, 12.0f);
    glGetLightfv(GL_LIGHT0, GL_SPOT_CUTOFF, &value);
    EXPECT_FLOAT_EQ(value, 45.0f);
    glGetLightfv(GL_LIGHT0, GL_CONSTANT_ATTENUATION, &value);
    EXPECT_FLOAT_EQ(value, 2.0f);
    float direction[3] = {};
    glGetLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, direction);
    EXPECT_FLOAT_EQ(direction[1], -1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LightTest, FollowingLightMovesOnlyWithAnActiveObjectInView) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    SetPosition(object, 7.0f, 8.0f, -500.0f);
    const struct {
        int32_t follows;
        uint8_t active;
        int16_t inView;
        bool moves;
        const char* what;
    } cases[] = {
        {0, 1, 1, true, "active and in view"},
        {0, 1, 0, false, "out of view"},
        {0, 0, 1, false, "inactive"},
        {5, 1, 1, false, "empty slot"},
        {MAX_SLOTS + 3, 1, 1, false, "slot outside the table"},
        {-7, 1, 1, false, "negative slot"},
    };
    for (const auto& c : cases) {
        cLight* light = NewLight();
        ASSERT_NE(light, nullptr);
        AttachLight(light, c.follows);
        // The position is set after attaching, so z stays 3 in every case. That includes slot -7:
        // it names no object, yet it is not treated like the free-standing value -1.
        SetLightPosition(light, 1.0f, 2.0f, 3.0f);
        object->active = c.active;
        object->inView = c.inView;
        render_test::LookDownNegativeZ(scene);
        SendLightPositions(scene);
        // A light that moves takes the object's position unchanged, z -500 included; otherwise it
        // keeps the 1, 2, 3 set above.
        const float expected[3] = {c.moves ? 7.0f : 1.0f, c.moves ? 8.0f : 2.0f, c.moves ? -500.0f : 3.0f};
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(light->position[a], expected[a]) << c.what;
        // Frees slot 0 for the next case, whose NewLight is expected to land there again.
        DeleteLight(scene, 0);
    }
}

TEST_F(LightTest, FreeStandingLightIsResentUnderTheCurrentCamera) {
    cLight* light = NewLight();
    ASSERT_NE(light, nullptr);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    SetLightPosition(light, 10.0f, 0.0f, 0.0f);
    scene->cameraPosition[0] = -4.0f;  // eye at x 4
    ApplyCameraTransform();
    // GL keeps the eye-space result of the earlier call, so a camera move takes effect only on
    // resending: world x 10 seen from x 4 gives 6, while the stored world position stays 10.
    SendLightPositions(scene);
    float held[4];
    GLPosition(light, held);
    EXPECT_FLOAT_EQ(held[0], 6.0f);
    EXPECT_FLOAT_EQ(light->position[0], 10.0f);
}

// The light in front of a white lit quad brightens it; behind, only the
// global ambient remains.
TEST_F(LightTest, LightInFrontOfAFaceBrightensIt) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    object->unlit = 0;
    object->surfaces[0].faceGroups[0].shininess = 0.0f;
    cLight* light = NewLight();
    ASSERT_NE(light, nullptr);
    // With no ambient or specular share of its own, the light can only add diffuse light, which
    // depends on the side of the face it stands on.
    SetLightAmbient(light, 0.0f, 0.0f, 0.0f);
    SetLightSpecular(light, 0.0f, 0.0f, 0.0f);
    SetLightEnabled(light, 1);

    const struct {
        float z;  // as given: free-standing lights take z reversed
        bool bright;
    } cases[] = {{100.0f, true}, {900.0f, false}};
    for (const auto& c : cases) {
        // Given z 100 is stored as -100, between the origin and the quad at -500; 900 becomes
        // -900, behind it.
        SetLightPosition(light, 0.0f, 0.0f, c.z);
        BeginView(scene, 0.0f);
        // Must follow BeginView, because the position is transformed by the view in force when it
        // is sent.
        SendLightPositions(scene);
        EXPECT_EQ(DrawObject(object, 0), 1);
        const int red = CentrePixel(scene).r;
        if (c.bright) {
            EXPECT_GT(red, 240) << "light at world z " << -c.z;
        } else {
            // GL's default global ambient of 0.2 gives at most 0.2 x 255 = 51, which leaves a
            // margin below 80.
            EXPECT_LT(red, 80) << "light at world z " << -c.z;
        }
    }
}

}  // namespace

// Camera setters, projection limits, resize, fog, frustum planes, picking
// and camera collision.
#include <GL/gl.h>

#include <cmath>

#include "scene/camera.h"
#include "depth_quad.h"
#include "engine_fixture.h"
#include "scene/object.h"
#include "registry/registry.h"

namespace {

class CameraTest : public EngineTest {
protected:
    cObject* MakeCube(float x, float y, float z) {
        const int index = CreateObject(scene, "cube");
        EXPECT_GE(index, 0);
        cObject* cube = scene->objects[index];
        SetPosition(cube, x, y, z);
        cube->active = 1;
        cube->inView = 1;
        for (int i = 0; i < cube->surfaceCount; ++i) cube->surfaces[i].inView = 1;
        return cube;
    }
};

}  // namespace

TEST_F(CameraTest, SettersStoreTransformValues) {
    cObject* cube = MakeCube(0, 0, 0);
    cube->transformChanged = 0;
    scene->viewDirty = 0;
    SetCameraPosition(1, 2, 3);
    EXPECT_FLOAT_EQ(scene->cameraPosition[0], -1);
    EXPECT_FLOAT_EQ(scene->cameraPosition[1], -2);
    EXPECT_FLOAT_EQ(scene->cameraPosition[2], 3);
    EXPECT_EQ(scene->viewDirty, 1);
    EXPECT_EQ(cube->transformChanged, 1);

    SetCameraRotation(10, 20, 30);
    EXPECT_FLOAT_EQ(scene->cameraRotation[0], -10);
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], 20);
    EXPECT_FLOAT_EQ(scene->cameraRotation[2], 30);

    // The eye ends at (1, 2, -3): the camera transform maps it to the origin.
    SetCameraRotation(0, 0, 0);
    ApplyCameraTransform();
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    const float eye[3] = {1, 2, -3};
    for (int r = 0; r < 3; ++r)
        EXPECT_NEAR(m[r] * eye[0] + m[4 + r] * eye[1] + m[8 + r] * eye[2] + m[12 + r], 0, 1e-5);
}

TEST_F(CameraTest, ProjectionLimits) {
    const struct {
        float nearIn, farIn, fovIn, nearOut, fovOut;
    } cases[] = {
        {0.5f, 1000, 45, 1, 45}, {0, 1000, 45, 1, 45}, {-3, 1000, 45, 1, 45},
        {2, 1000, 0, 2, 60},     {1, 500, 90, 1, 90},
    };
    for (const auto& c : cases) {
        SetProjection(c.nearIn, c.farIn, c.fovIn);
        EXPECT_FLOAT_EQ(scene->nearClip, c.nearOut);
        EXPECT_FLOAT_EQ(scene->farClip, c.farIn);
        EXPECT_FLOAT_EQ(scene->fov, c.fovOut);
        GLfloat p[16];
        glGetFloatv(GL_PROJECTION_MATRIX, p);
        const float f = 1.0f / std::tan(c.fovOut * 3.14159265f / 360.0f);
        EXPECT_NEAR(p[5], f, 1e-4);
        EXPECT_NEAR(p[0], f * scene->windowHeight / scene->windowWidth, 1e-4);
    }
}

TEST_F(CameraTest, ResizeRules) {
    // Explicit size wins; the viewport follows.
    Resize(0, 100, 50);
    EXPECT_EQ(scene->windowWidth, 100);
    EXPECT_EQ(scene->windowHeight, 50);
    EXPECT_EQ(scene->viewport[2], 100);
    EXPECT_EQ(scene->viewport[3], 50);
    // Windowed without a size: the client area.
    Resize(0, -1, -1);
    EXPECT_EQ(scene->windowWidth, 320);
    EXPECT_EQ(scene->windowHeight, 200);
    // Full screen without a size keeps the stored size.
    scene->fullscreenWindow = 1;
    Resize(0, 100, 50);
    Resize(0, -1, -1);
    EXPECT_EQ(scene->windowWidth, 100);
    EXPECT_EQ(scene->windowHeight, 50);
    // Orthographic: x 0..width maps to -1..1, y is flipped.
    scene->orthographic = 1;
    Resize(0, 100, 50);
    GLfloat p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    EXPECT_NEAR(p[0], 2.0f / 100, 1e-6);
    EXPECT_NEAR(p[5], -2.0f / 50, 1e-6);
}

TEST_F(CameraTest, FogFollowsItsRange) {
    const struct {
        float start, end;
        int on;
    } cases[] = {{1, 1, 0}, {10, 10, 0}, {10, 500, 1}, {1, 1, 0}};
    for (const auto& c : cases) {
        scene->fogStart = c.start;
        scene->fogEnd = c.end;
        ApplyFogAndClear();
        EXPECT_EQ(scene->fogOn, c.on);
        EXPECT_EQ(glIsEnabled(GL_FOG), c.on ? GL_TRUE : GL_FALSE);
    }
    // The fog colour follows the clear colour while fog is on.
    scene->fogStart = 10;
    scene->fogEnd = 500;
    ApplyFogAndClear();
    SetClearColor(0.25f, 0.5f, 0.75f);
    GLfloat fog[4], clear[4];
    glGetFloatv(GL_FOG_COLOR, fog);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(fog[1], 0.5f);
    EXPECT_FLOAT_EQ(clear[2], 0.75f);
    EXPECT_FLOAT_EQ(scene->clearColor[3], 0.0f);
}

TEST(CameraPlanes, FrustumPlanesInTheirOrder) {
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float planes[6][4];
    BuildFrustumPlanes(identity, identity, planes);
    const float expected[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1},
                                  {0, -1, 0, 1}, {0, 0, -1, 1}, {0, 0, 1, 1}};
    for (int p = 0; p < 6; ++p)
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(planes[p][k], expected[p][k]) << p << "," << k;
    // A translated modelview moves the planes with it: x = 5 lies on the
    // right plane of a view shifted by -4.
    double shifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4, 0, 0, 1};
    BuildFrustumPlanes(identity, shifted, planes);
    EXPECT_FLOAT_EQ(planes[0][0] * 5 + planes[0][3], 0);
}

TEST(CameraCollision, OnlyTheComponentsThatEnterAreRestored) {
    const float minimum[3] = {-10, -10, -10}, maximum[3] = {10, 10, 10};
    struct Case {
        float oldEye[3], newEye[3];
        int hit;
        float resultEye[3];
    };
    const Case cases[] = {
        // Enters only through z: keeps x and y, gets its old z back.
        {{0, 0, 20}, {1, 2, 5}, 1, {1, 2, 20}},
        // Enters only through x.
        {{20, 0, 0}, {5, 0, 0}, 1, {20, 0, 0}},
        // Outside after the move: nothing changes.
        {{0, 0, 30}, {0, 0, 20}, 0, {0, 0, 20}},
        // On the boundary is not inside.
        {{0, 0, 30}, {0, 0, 10}, 0, {0, 0, 10}},
    };
    for (const Case& c : cases) {
        // The camera stores the negated eye.
        float n[3] = {-c.newEye[0], -c.newEye[1], -c.newEye[2]};
        const float o[3] = {-c.oldEye[0], -c.oldEye[1], -c.oldEye[2]};
        EXPECT_EQ(CollideEyeWithBox(n, o, minimum, maximum), c.hit);
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(-n[a], c.resultEye[a]) << a;
    }
}

TEST_F(CameraTest, CollisionAgainstAnObjectRestoresOnlyZ) {
    MakeCube(0, 0, 0);  // box -50..50, widened by 1
    scene->cameraPosition[0] = -10;
    scene->cameraPosition[1] = -20;
    scene->cameraPosition[2] = -200;  // eye (10, 20, 200)
    float moved[3] = {-12, -21, -40};  // eye (12, 21, 40): inside the box
    const float old[3] = {-10, -20, -200};
    EXPECT_EQ(CollideCamera(moved, old), 1);
    EXPECT_FLOAT_EQ(moved[0], -12);
    EXPECT_FLOAT_EQ(moved[1], -21);
    EXPECT_FLOAT_EQ(moved[2], -200);
}

TEST_F(CameraTest, PickingTheObjectAtTheCentre) {
    scene->stereo = 0;
    MakeCube(0, 0, -300);
    MakeCube(400, 0, -300);  // off to the side: never picked
    ApplyCameraTransform();
    ReadBackView();
    // Nothing drawn: the far depth unprojects to a far point.
    glClear(GL_DEPTH_BUFFER_BIT);
    EXPECT_EQ(PickCentreObject(), -1);

    // The cube's front face at z = -250 in the depth buffer.
    DrawDepthQuad(-250);
    EXPECT_EQ(PickCentreObject(), 0);

    // Inactive objects are not picked.
    scene->objects[0]->active = 0;
    EXPECT_EQ(PickCentreObject(), -1);
}

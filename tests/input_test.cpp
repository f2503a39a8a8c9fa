// Keyboard and mouse control, driven through the platform layer so a key
// press reaches the event handler the way a person's does.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <vector>

#include "app/gl_window.h"
#include "app/input.h"
#include "assets/texture.h"
#include "depth_quad.h"
#include "engine_fixture.h"
#include "gl/gl_extensions.h"
#include "platform/platform.h"
#include "registry/registry.h"
#include "scene/camera.h"
#include "scene/object.h"

namespace {

class InputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        scene->stereo = 0;
        Pump();  // window-system events of start-up
    }
    // Handles every waiting event without drawing a frame.
    void Pump() {
        PlatformEvent event;
        while (PlatformPollEvent(&event)) HandleEvent(event);
    }
    void Press(const char* key) {
        ASSERT_TRUE(PlatformInjectKey(scene->window, key, 1)) << key;
        ASSERT_TRUE(PlatformInjectKey(scene->window, key, 0)) << key;
        Pump();
    }
};

}  // namespace

TEST_F(InputTest, KeysDoNothingWithoutKeyboardControl) {
    scene->keyboardControl = 0;
    const char* keys[] = {"Up", "Down", "Left", "Right", "S", "I", "F", "D", "1", "4"};
    for (const char* key : keys) Press(key);
    EXPECT_FLOAT_EQ(scene->cameraPosition[2], 0);
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], 0);
    EXPECT_EQ(scene->stereo, 0);
    EXPECT_EQ(scene->geometryMode, 0);
    EXPECT_EQ(scene->infoOverlay, 0);
    EXPECT_EQ(scene->drawMode, 4);
    EXPECT_FLOAT_EQ(scene->eyeAngle, 0.3f);
    EXPECT_EQ(scene->running, 1);
    // Escape still closes.
    Press("Escape");
    EXPECT_EQ(scene->running, 0);
}

// A stopped engine handles no event: no walking, no mouse state, and a
// resize waits for the next start.
TEST_F(InputTest, NothingActsWhileStopped) {
    scene->running = 0;
    Press("Up");
    ASSERT_TRUE(PlatformInjectMouseWheel(scene->window, 2));
    ASSERT_TRUE(PlatformInjectMouseButton(scene->window, VD_BUTTON_RIGHT, 1, 30, 40));
    ASSERT_TRUE(PlatformInjectMouseMove(scene->window, 60, 70));
    PlatformEvent resize = {};
    resize.type = EVENT_RESIZE;
    ASSERT_TRUE(PlatformPostEvent(&resize));
    scene->windowWidth = 99;
    Pump();
    EXPECT_FLOAT_EQ(scene->cameraPosition[2], 0);
    EXPECT_EQ(scene->mouseButton, 0);
    EXPECT_EQ(scene->mouseX, 0);
    EXPECT_EQ(scene->windowWidth, 99);
    ASSERT_TRUE(PlatformInjectMouseButton(scene->window, VD_BUTTON_RIGHT, 0, 60, 70));
    scene->running = 1;
    Pump();
    EXPECT_EQ(scene->mouseButton, 0);
    // Running again, a resize reads the client area.
    ASSERT_TRUE(PlatformPostEvent(&resize));
    Pump();
    EXPECT_EQ(scene->windowWidth, 320);
}

TEST_F(InputTest, WalkingAndTurning) {
    Press("Up");
    EXPECT_NEAR(scene->cameraPosition[2], 10, 1e-5);
    Press("Down");
    Press("Down");
    EXPECT_NEAR(scene->cameraPosition[2], -10, 1e-5);
    Press("Right");
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], 1);
    scene->cameraRotation[0] = 5;
    Press("Left");
    Press("Left");
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], -1);
    EXPECT_FLOAT_EQ(scene->cameraRotation[0], 5);  // turning keeps the pitch
    // Walking follows the heading: turned 90 degrees, forward moves along x.
    scene->cameraRotation[0] = 0;
    scene->cameraRotation[1] = 90;
    scene->cameraPosition[0] = scene->cameraPosition[2] = 0;
    Press("Up");
    EXPECT_NEAR(scene->cameraPosition[0], -10, 1e-4);
    EXPECT_NEAR(scene->cameraPosition[2], 0, 1e-4);
}

TEST_F(InputTest, WheelDirections) {
    ASSERT_TRUE(PlatformInjectMouseWheel(scene->window, 1));  // away from the user
    Pump();
    EXPECT_NEAR(scene->cameraPosition[2], 10, 1e-5);
    ASSERT_TRUE(PlatformInjectMouseWheel(scene->window, -1));  // towards the user
    ASSERT_TRUE(PlatformInjectMouseWheel(scene->window, -1));
    Pump();
    EXPECT_NEAR(scene->cameraPosition[2], -10, 1e-5);
}

TEST_F(InputTest, MouseLookNeedsAHeldButton) {
    ASSERT_TRUE(PlatformInjectMouseMove(scene->window, 100, 100));
    ASSERT_TRUE(PlatformInjectMouseMove(scene->window, 130, 90));
    Pump();
    EXPECT_FLOAT_EQ(scene->cameraRotation[0], 0);
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], 0);

    scene->turnSpeed = 0.5f;
    ASSERT_TRUE(PlatformInjectMouseButton(scene->window, 1, 1, 100, 100));
    ASSERT_TRUE(PlatformInjectMouseMove(scene->window, 130, 90));
    Pump();
    EXPECT_EQ(scene->mouseButton, -1);
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], 15);  // dx 30 x 0.5
    EXPECT_FLOAT_EQ(scene->cameraRotation[0], -5);  // dy -10 x 0.5
    // The next move is measured from the last one.
    ASSERT_TRUE(PlatformInjectMouseMove(scene->window, 132, 90));
    Pump();
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], 16);
    ASSERT_TRUE(PlatformInjectMouseButton(scene->window, 1, 0, 132, 90));
    Pump();
    EXPECT_EQ(scene->mouseButton, 0);
}

TEST_F(InputTest, RightDragOrbitsAndTurnsThePickedObject) {
    // Orbit: a drag changes the azimuth by -dx degrees.
    scene->focus = -2;
    SetCameraPosition(0, 0, 100);  // radius 100
    ASSERT_TRUE(PlatformInjectMouseButton(scene->window, 2, 1, 50, 50));
    ASSERT_TRUE(PlatformInjectMouseMove(scene->window, 40, 50));
    Pump();
    EXPECT_EQ(scene->mouseButton, -2);
    EXPECT_FLOAT_EQ(scene->spinAzimuth, 100);
    EXPECT_NEAR(scene->spinRadius, 100, 1e-3);
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], -10);

    // An object in focus turns with the mouse.
    const int index = CreateObject(scene, "cube");
    ASSERT_GE(index, 0);
    scene->focus = index;
    ASSERT_TRUE(PlatformInjectMouseMove(scene->window, 43, 54));
    Pump();
    EXPECT_FLOAT_EQ(scene->objects[index]->rotation[0], 4);
    EXPECT_FLOAT_EQ(scene->objects[index]->rotation[1], 3);
    EXPECT_EQ(scene->objects[index]->transformChanged, 1);
    ASSERT_TRUE(PlatformInjectMouseButton(scene->window, 2, 0, 43, 54));
    Pump();
}

TEST_F(InputTest, OrbitAtRadiusZeroOnlyTurns) {
    SpinCamera(10, 5);
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(scene->cameraPosition[a], 0);
    EXPECT_FLOAT_EQ(scene->cameraRotation[0], -5);
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], -10);
    SetSpin(0, 30);
    EXPECT_FLOAT_EQ(scene->spinAzimuth, 90);
    EXPECT_FLOAT_EQ(scene->cameraRotation[0], -30);
}

TEST_F(InputTest, DisplayToggles) {
    for (int i = 0; i < 5; ++i) Press("I");
    EXPECT_EQ(scene->geometryMode, 0);
    Press("I");
    EXPECT_EQ(scene->geometryMode, 1);
    Press("F");
    EXPECT_EQ(scene->infoOverlay, 1);
    Press("S");
    EXPECT_EQ(scene->stereo, 1);
    Press("1");
    Press("2");
    Press("2");
    Press("3");
    EXPECT_NEAR(scene->eyeAngle, 0.31f, 1e-5);
    EXPECT_NEAR(scene->eyeOffset, 0.35f, 1e-5);
    const int index = CreateObject(scene, "cube");
    ASSERT_GE(index, 0);
    Press("D");
    EXPECT_EQ(scene->drawMode, 1);
    EXPECT_EQ(scene->objects[index]->drawMode, 1);
    Press("D");
    EXPECT_EQ(scene->objects[index]->drawMode, 4);
    EXPECT_EQ(scene->mouseButton, 'D');  // a key press is remembered
}

TEST_F(InputTest, FocusKeyCycle) {
    const int index = CreateObject(scene, "cube");
    ASSERT_GE(index, 0);
    cObject* cube = scene->objects[index];
    SetPosition(cube, 0, 0, -300);
    cube->active = 1;
    cube->inView = 1;
    // Depth of the cube's front face at the centre, seen by the camera.
    ApplyCameraTransform();
    ReadBackView();
    glClear(GL_DEPTH_BUFFER_BIT);
    DrawDepthQuad(-250);
    const int expected[] = {index, -2, -1, index};
    for (int step : expected) {
        Press("C");
        EXPECT_EQ(scene->focus, step);
    }
    // Nothing under the centre: the mouse keeps looking.
    scene->focus = -1;
    glClear(GL_DEPTH_BUFFER_BIT);
    Press("C");
    EXPECT_EQ(scene->focus, -1);
    scene->focus = -7;
    Press("C");
    EXPECT_EQ(scene->focus, -1);
}

// Input is read between frames, so a frame that takes seconds holds every
// key back: a software rasterizer's anisotropic filter does that.
TEST(SoftwareRenderer, KnownByItsRendererString) {
    const struct {
        const char* renderer;
        int software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 1},
        {"softpipe", 1},
        {"Software Rasterizer", 1},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 0},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", 0},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0)", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSoftwareRenderer(c.renderer), c.software)
            << (c.renderer ? c.renderer : "(null)");
    }
}

TEST_F(InputTest, SoftwareRendererFiltersTexturesWithoutAnisotropy) {
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!IsSoftwareRenderer(renderer)) GTEST_SKIP() << "hardware renderer " << renderer;
    // The start-up filter mode stays; only its level drops to 1.
    EXPECT_EQ(scene->anisotropic, 1);
    EXPECT_EQ(scene->textureFilter, 6);
    EXPECT_EQ(scene->anisotropy, 1);
    if (!gExt.offered.textureFilterAnisotropic) return;
    const std::vector<uint8_t> pixels(16 * 16 * 3, 128);
    const int16_t id = TextureFromPixels(scene, pixels.data(), 16, 16, GL_REPEAT);
    ASSERT_GT(id, 0);
    GLfloat level = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &level);
    EXPECT_FLOAT_EQ(level, 1.0f);
    DeleteTexture(scene, id);
}

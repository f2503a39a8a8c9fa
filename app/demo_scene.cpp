// The demonstration scene. Every number here is part of how the demo looks
// and moves; the random draws happen in a fixed order.
#include "app/demo_scene.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "scene/camera.h"
#include "core/scene.h"
#include "assets/texture.h"
#include "gl/gl_state.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "scene/light.h"
#include "scene/object.h"
#include "registry/registry.h"

namespace {
// An upper limit: BuildCubes stops early when CreateObject fails and answers how many it made.
constexpr int DEMO_CUBES = 256;
// Float constants widened to double, as the reductions use them.
constexpr double MOD_COLOR = static_cast<double>(1.1f);
// The nearest float is 3298.89990234375, so a plain double 3298.9 here would change the remainders
// and with them the cubes' heights.
constexpr double MOD_HEIGHT = static_cast<double>(3298.9f);
constexpr double MOD_SPREAD = 1100.0;
constexpr double MOD_ANGLE = 198.0;

// ROOM fills these by position in its braces, so the field order counts. Rotations are in degrees.
struct RoomPiece {
    float position[3];
    float rotation[3];
};

// Floor, the wall at x = -1000 and the wall at z = -1000.
constexpr RoomPiece ROOM[3] = {
    {{0.0f, 0.0f, -0.0f}, {0.0f, 0.0f, -0.0f}},
    {{-1000.0f, 1000.0f, -0.0f}, {0.0f, 0.0f, -90.0f}},
    {{0.0f, 1000.0f, -1000.0f}, {90.0f, 0.0f, -0.0f}},
};

void SetupCamera(cScene* scene) {
    // The length of one step in Walk.
    scene->moveSpeed = 30.0f;
    // Degrees for each turn key press, and for each pixel of a mouse drag.
    scene->turnSpeed = 1.0f;
    scene->keyboardControl = 1;
    SetProjection(scene->nearClip, scene->farClip, 45.0f);
    // Stored directly: the eye at (0, 2000, 2000), pitched down 40 degrees.
    scene->cameraPosition[0] = -0.0f;
    scene->cameraPosition[1] = -2000.0f;
    scene->cameraPosition[2] = -2000.0f;
    scene->MarkViewDirty();
    scene->cameraRotation[0] = 40.0f;
    scene->cameraRotation[1] = 0.0f;
    scene->cameraRotation[2] = 0.0f;
    scene->MarkViewDirty();
    scene->focus = -2;  // mouse drags orbit about the origin
}

void SetupBackground(cScene* scene) {
    scene->clearColor[0] = 0.0f;
    scene->clearColor[1] = 0.3f;
    scene->clearColor[2] = 0.5f;
    scene->clearColor[3] = 1.0f;
    DrawIntoBackBuffer();
    // This only sets GL state; the colour appears when BeginFrame calls glClear.
    glClearColor(scene->clearColor[0], scene->clearColor[1], scene->clearColor[2],
                 scene->clearColor[3]);
    if (scene->fogOn) ApplyFogAndClear();
}

// When no light can be made the scene is built without it.
void SetupLight(cScene* scene) {
    const int index = CreateLight(scene);
    if (index < 0) return;
    cLight* light = scene->lights[index];
    SetLightDiffuse(light, 1.0f, 1.0f, 1.0f);
    SetLightAmbient(light, 0.5f, 0.5f, 0.5f);
    SetLightSpecular(light, 0.2f, 0.2f, 0.2f);
    SetLightPosition(light, -4000.0f, 0.0f, -8000.0f);
    SetLightEnabled(light, 1);
}

void MakeBouncy(cObject* object) {
    SetBodyRestitution(object, 1.0f);
}

// One model serves all three pieces, stood up as walls by the rotations in ROOM. Each piece takes
// three random draws before the cubes take nine each, so one more piece or draw here changes how
// the cubes of a seeded run look.
void BuildRoom(cScene* scene) {
    for (const RoomPiece& piece : ROOM) {
        const int index = CreateObject(scene, "floor");
        if (index < 0) return;
        cObject* object = scene->objects[index];
        SetPosition(object, piece.position[0], piece.position[1], piece.position[2]);
        SetRotation(object, piece.rotation[0], piece.rotation[1], piece.rotation[2]);
        // Separate statements fix the draw order as blue, green, red; inside one call the order of
        // evaluating arguments would be unspecified. Values run from 0 to just under 1.1, so a
        // component can exceed 1.
        const float b = DemoRandomMod(MOD_COLOR);
        const float g = DemoRandomMod(MOD_COLOR);
        const float r = DemoRandomMod(MOD_COLOR);
        SetColor(object, r, g, b, 1.0f);
        SetAmbient(object, 0.5f, 0.5f, 0.5f);
        SetSpecular(object, 1.0f, 1.0f, 1.0f);
        SetTexture(object, LoadTexture(scene, "Plain", GL_REPEAT), 0);
        SetShininess(object, 1.0f, 1.0f, 1.0f);
        object->active = 1;
        object->unlit = 0;
        AddRigidBody(object, 1.0f, 0);
        MakeBouncy(object);
    }
}

int BuildCubes(cScene* scene) {
    int made = 0;
    for (int i = 0; i < DEMO_CUBES; ++i) {
        const int index = CreateObject(scene, "cube");
        if (index < 0) break;
        cObject* object = scene->objects[index];
        SetTexture(object, LoadTexture(scene, "Plain", GL_REPEAT), 0);
        ScaleGeometry(object, 0.6f, 0.6f, 0.6f);

        // The draws go z, y, x. With whole remainders from 0 to 1099, x lies in -500 to 599 and z
        // in -599 to 500, while y starts at 1 or more, above the floor at 0.
        const float a = DemoRandomMod(MOD_SPREAD);
        const float bHeight = DemoRandomMod(MOD_HEIGHT);
        const float c = DemoRandomMod(MOD_SPREAD);
        SetPosition(object, c - 500.0f, bHeight + 1.0f, -(a - 500.0f));

        // Remainders are whole, 0 to 197, so x and y turn by -90 to 107 degrees and z by -107 to
        // 90.
        const float d = DemoRandomMod(MOD_ANGLE);
        const float e = DemoRandomMod(MOD_ANGLE);
        const float f = DemoRandomMod(MOD_ANGLE);
        SetRotation(object, f - 90.0f, e - 90.0f, -(d - 90.0f));

        const float blue = DemoRandomMod(MOD_COLOR);
        const float green = DemoRandomMod(MOD_COLOR);
        const float red = DemoRandomMod(MOD_COLOR);
        SetColor(object, red, green, blue, 1.0f);
        SetAmbient(object, 0.5f, 0.5f, 0.5f);
        SetSpecular(object, 0.1f, 0.1f, 0.1f);
        SetShininess(object, 0.0f, 0.0f, 0.0f);

        object->active = 1;
        object->unlit = 0;
        // Added once size, place and turn are set; the two calls after it act on this body. Full
        // restitution with no damping keeps the cubes bouncing.
        AddRigidBody(object, 1.0f, 1);
        SetBodyRestitution(object, 1.0f);
        SetBodyDamping(object, 0.0f, 0.0f);
        ++made;
    }
    return made;
}
}  // namespace

float DemoRandomMod(double m) {
    // The float step is part of the result: above 16777216 not every integer fits, so a draw of
    // 16777217 becomes 16777216 and answers 16 modulo 1100, not 17. A modulus of zero would give
    // NaN.
    const float r = static_cast<float>(std::rand());
    return static_cast<float>(std::fmod(static_cast<double>(r), m));
}

// Needs a current GL context, and rand() already seeded if the run is to repeat, which is the
// order StartEngine keeps.
int BuildDemoScene(cScene* scene) {
    SetupCamera(scene);
    SetupBackground(scene);
    SetupLight(scene);
    scene->MarkViewDirty();
    BuildRoom(scene);
    const int cubes = BuildCubes(scene);
    const float gravity[3] = {0.0f, -1000.0f, 0.0f};
    SetGravity(scene, gravity);
    return cubes;
}

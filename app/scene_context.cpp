// The engine context record: construction, reset to defaults, view dirtying.
#include "app/scene_context.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "app/input.h"
#include "assets/texture.h"
#include "physics/physics_world.h"
#include "scene/object.h"

cScene* gScene = nullptr;
PlatformInstance* gInstance = nullptr;

namespace {

void SetIdentity(float m[16]) {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Set3(float v[3], float x, float y, float z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}

}  // namespace

cScene::cScene() {
    // The record is plain data: start from all zeroes so every field that
    // no step below names (handles, tables, bookkeeping) is null.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    Set3(cameraPosition, 0, 0, 0);
    Set3(cameraRotation, 0, 0, 0);
    spinElevation = 0;
    spinAzimuth = 0;
    spinRadius = 0;
    Set3(cameraScale, 0, 0, 0);
    clearColor[0] = clearColor[1] = clearColor[2] = clearColor[3] = 1.0f;
    Set3(fadeColor, 1, 1, 1);
    fadeAlpha = 1.0f;
    SetIdentity(modelviewMatrix);
    Reset();
}

bool cScene::Reset() {
    running = 0;
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    frameInterval = 0;
    fps = 0;
    frameCount = 0;
    overlayObjectCount = 0;
    normalMapProgram = -1;
    specularNormalMapProgram = -1;
    bumpOffsetProgram = -1;
    drawMode = 4;

    Set3(cameraPosition, 0, 0, 0);
    Set3(cameraRotation, 0, 0, 0);
    spinElevation = 0;
    spinAzimuth = 90;
    spinRadius = 0;
    Set3(cameraScale, 1, 1, 1);

    FillKeyTable(this);
    geometryMode = 0;
    infoOverlay = 0;
    collide = 0;
    keyboardControl = 0;
    focus = -1;
    moveSpeed = 10;
    turnSpeed = 1;
    eyeAngle = 0.3f;
    eyeOffset = 0.4f;

    fullscreenWindow = 0;
    textureSizeLimit = 0;
    stereo = 0;
    anisotropic = 1;
    anisotropy = 2;
    trilinear = 1;
    environmentMaps = 1;
    shadowsEnabled = 1;
    programsAvailable = 1;
    bumpMaps = 1;
    normalMaps = 1;
    compressionAvailable = 0;
    flareDepthTest = 1;
    renderingToTexture = 0;
    lightmaps = 1;
    vsync = 0;
    multisample = 1;
    samples = 2;
    textureFilter = 6;
    wantFps = 1000;
    alphaThreshold = 0;
    fadeActive = 0;
    fogOn = 0;
    fogStart = 1;
    fogEnd = 1;
    viewDirty = 1;
    clearColor[0] = clearColor[1] = clearColor[2] = 0;
    clearColor[3] = 1;

    frameClock = PlatformGetTickCount();
    secondStart = 0;
    lastFrameTick = 0;
    fov = 60;
    nearClip = 1;
    farClip = 80000;

    objectCount = shadowCount = csgCount = lightCount = unusedCount = 0;
    flareCount = waterCount = fluidCount = texgfxCount = particleCount = 0;
    deformCount = framerCount = 0;
    std::memset(objects, 0, sizeof objects);
    std::memset(shadows, 0, sizeof shadows);
    std::memset(flares, 0, sizeof flares);
    std::memset(csgs, 0, sizeof csgs);
    std::memset(lights, 0, sizeof lights);
    std::memset(waters, 0, sizeof waters);
    std::memset(fluids, 0, sizeof fluids);
    std::memset(texgfxs, 0, sizeof texgfxs);
    std::memset(particles, 0, sizeof particles);
    std::memset(deforms, 0, sizeof deforms);
    std::memset(framers, 0, sizeof framers);
    skybox = nullptr;
    blur = nullptr;
    glow = nullptr;
    bloom = nullptr;
    script = nullptr;
    radio = nullptr;
    shadowMapView = nullptr;
    lightShafts = nullptr;
    std::memset(textures, 0, sizeof textures);
    std::strcpy(dataFolder, "/");
    std::strcpy(programFolder, "/");

    dynamicsWorld = nullptr;
    collisionConfiguration = nullptr;
    collisionDispatcher = nullptr;
    broadphase = nullptr;
    solver = nullptr;
    const float gravity[3] = {0, -10, 0};
    CreatePhysicsWorld(this, gravity);
    InitImageLibrary();
    return true;
}

void cScene::MarkViewDirty() {
    viewDirty = 1;
    for (int i = 0; i < objectCount && i < MAX_SLOTS; ++i) {
        if (objects[i]) objects[i]->transformChanged = 1;
    }
}

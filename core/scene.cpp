// The engine context record: construction, data defaults, view dirtying.
#include "core/scene.h"

#include <cstdio>
#include <cstring>

#include "core/object.h"

// Fills the engine context with its starting data and answers small questions about its folders
// and view. Construction zeroes the record, sets a few values of its own and ends in
// SetSceneDefaults, which can also run on a record already in use. That function drops pointers
// without freeing what they point to, so owners must release those things first. The folder
// helpers share one test: an empty userFolder means there is only dataFolder.
cScene* gScene = nullptr;

namespace {

void SetIdentity(float m[16]) {
    // The diagonal of a 4x4 matrix lies at 0, 5, 10 and 15, the multiples of 5.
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
    // Runs last, so its values win over those above: clearColor ends black, cameraScale 1 and
    // spinAzimuth 90. The fade colour, fadeAlpha and modelviewMatrix are not touched there and
    // stay as set here.
    SetSceneDefaults(this, 0);
}

// Fields not named here, such as the window handles, the key table and the font, keep their
// values.
void SetSceneDefaults(cScene* s, uint32_t now) {
    s->running = 0;

    s->frameInterval = 0;
    s->fps = 0;
    s->frameCount = 0;
    s->overlayObjectCount = 0;
    s->normalMapProgram = -1;
    s->specularNormalMapProgram = -1;
    s->bumpOffsetProgram = -1;
    s->drawMode = DRAW_TRIANGLES;
    s->glslProgram = 0;

    Set3(s->cameraPosition, 0, 0, 0);
    Set3(s->cameraRotation, 0, 0, 0);
    s->spinElevation = 0;
    s->spinAzimuth = 90;
    s->spinRadius = 0;
    Set3(s->cameraScale, 1, 1, 1);

    s->geometryMode = 0;
    s->infoOverlay = 0;
    s->collide = 0;
    s->keyboardControl = 0;
    s->focus = -1;
    s->moveSpeed = 10;
    s->turnSpeed = 1;
    s->eyeAngle = 0.3f;
    s->eyeOffset = 0.4f;

    s->fullscreenWindow = 0;
    s->textureSizeLimit = 0;
    s->stereo = 0;
    s->anisotropic = 1;
    s->anisotropy = 2;
    s->trilinear = 1;
    s->environmentMaps = 1;
    s->shadowsEnabled = 1;
    s->programsAvailable = 1;
    s->bumpMaps = 1;
    s->normalMaps = 1;
    s->compressionAvailable = 0;
    s->flareDepthTest = 1;
    s->renderingToTexture = 0;
    s->lightmaps = 1;
    s->vsync = 0;
    s->multisample = 1;
    s->samples = 2;
    s->textureFilter = 6;
    s->wantFps = 1000;
    s->alphaThreshold = 0;
    s->fadeActive = 0;
    s->fogOn = 0;
    s->fogStart = 1;
    s->fogEnd = 1;
    s->viewDirty = 1;
    s->clearColor[0] = s->clearColor[1] = s->clearColor[2] = 0;
    s->clearColor[3] = 1;

    s->frameClock = now;
    s->fixedClock = 0;
    s->secondStart = 0;
    s->lastFrameTick = 0;
    s->fov = 60;
    s->nearClip = 1;
    s->farClip = 80000;

// Expanded once per table kind, so a kind added to the list is emptied here without an edit. slots
// is an array member, so sizeof covers the whole table.
#define VANDREL_EMPTY_TABLE(Kind, Record, slots, count, ...) \
    std::memset(s->slots, 0, sizeof s->slots);              \
    s->count = 0;
#define VANDREL_EMPTY_SLOT(Kind, Record, slot, ...) s->slot = nullptr;
    VANDREL_TABLE_KINDS(VANDREL_EMPTY_TABLE)
    VANDREL_SINGLE_KINDS(VANDREL_EMPTY_SLOT)
#undef VANDREL_EMPTY_TABLE
#undef VANDREL_EMPTY_SLOT
    s->unusedCount = 0;
    s->script = nullptr;
    s->shadowMapView = nullptr;
    s->lightShafts = nullptr;
    std::memset(s->textures, 0, sizeof s->textures);
    std::strcpy(s->dataFolder, "/");
    std::strcpy(s->programFolder, "/");
    s->userFolder[0] = '\0';

    s->dynamicsWorld = nullptr;
    s->collisionConfiguration = nullptr;
    s->collisionDispatcher = nullptr;
    s->broadphase = nullptr;
    s->solver = nullptr;
}

// The pointers answered lead into the scene's own buffers, so they follow later changes to those
// fields and end with the scene.
int GetDataFolders(const cScene* s, const char* folders[MAX_DATA_FOLDERS]) {
    int count = 0;
    if (s->userFolder[0]) folders[count++] = s->userFolder;
    folders[count++] = s->dataFolder;
    return count;
}

const char* GetOutputFolder(const cScene* s) {
    return s->userFolder[0] ? s->userFolder : s->dataFolder;
}

void DescribeDataFolders(const cScene* s, char* out, size_t size) {
    if (!out || size == 0) return;
    if (s->userFolder[0]) {
        std::snprintf(out, size, "%s or %s", s->userFolder, s->dataFolder);
    } else {
        std::snprintf(out, size, "%s", s->dataFolder);
    }
}

void cScene::MarkViewDirty() {
    viewDirty = 1;
    // objectCount is one above the highest slot used, so slots below it may be free and need the
    // null test; the second bound keeps the loop inside the table.
    for (int i = 0; i < objectCount && i < MAX_SLOTS; ++i) {
        if (objects[i]) objects[i]->transformChanged = 1;
    }
}

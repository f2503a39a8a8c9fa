// The engine context: one record that owns the whole engine state.
// Subsystems read and write its fields directly; gScene reaches it from
// everywhere (window procedure, key handler, dispatcher, effects). This
// header holds the record and its data-only operations; the reset that
// also seeds the random generator, fills the key table and creates the
// physics world and the image library is ResetScene (app/scene_context.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/kinds.h"
#include "core/texture_entry.h"

struct PlatformWindow;
struct PlatformDC;
struct PlatformGLContext;

class btDiscreteDynamicsWorld;
class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
struct btDbvtBroadphase;  // Bullet declares it a struct
class btSequentialImpulseConstraintSolver;

#define VANDREL_DECLARE_RECORD(Kind, Record, ...) struct Record;
VANDREL_TABLE_KINDS(VANDREL_DECLARE_RECORD)
VANDREL_SINGLE_KINDS(VANDREL_DECLARE_RECORD)
#undef VANDREL_DECLARE_RECORD
struct cScript;
struct cGlyph;
struct cKerningPair;

constexpr int MAX_PATH_CHARS = 260;

struct cScene {
    // Zero, the constructor's own values, then SetSceneDefaults.
    cScene();
    // Marks the view and every object for a new frustum test; every camera,
    // projection and resize setter calls it.
    void MarkViewDirty();

    // --- physics world handles (created in Reset, destroyed at shutdown)
    btDiscreteDynamicsWorld* dynamicsWorld;
    btDefaultCollisionConfiguration* collisionConfiguration;
    btCollisionDispatcher* collisionDispatcher;
    btDbvtBroadphase* broadphase;
    btSequentialImpulseConstraintSolver* solver;

    // --- mouse state
    int32_t mouseButton;  // 0 none, -1 left, -2 right, >0 last key's virtual-key code
    int16_t mouseDownY, mouseDownX;  // last press; reference point of mouse-look
    int16_t mouseY, mouseX;          // latest position while a button is held

    // --- window geometry (client pixels)
    int16_t windowHeight;
    int16_t windowWidth;
    int16_t windowY;
    int16_t windowX;

    // --- frame timing
    int32_t wantFps;            // 100 or more: no pacing
    int32_t frameInterval;      // ms between rendered frames, never negative
    int32_t fps;                // frames rendered in the last whole second
    int32_t frameCount;         // frames since the last fps update
    int32_t overlayObjectCount; // trailing object slots owned by the overlay pass

    // --- window mode and texture limits
    int32_t fullscreenWindow;
    int16_t textureSizeLimit;   // 0 none; >0 clamp; <0 clamp when building mipmaps

    // --- camera control and stereo
    float moveSpeed;
    float turnSpeed;            // degrees per key event or per pixel of mouse movement
    float eyeAngle;
    float eyeOffset;

    // --- render settings and driver capabilities
    int32_t textureFilter;
    uint8_t stereo;
    uint8_t anisotropic;
    int32_t anisotropy;
    uint8_t trilinear;
    uint8_t vsync;
    uint8_t multisample;
    int32_t samples;
    uint8_t environmentMaps;
    uint8_t shadowsEnabled;
    uint8_t fogOn;
    uint8_t programsAvailable;
    uint8_t bumpMaps;
    uint8_t normalMaps;
    uint8_t compressionAvailable;
    uint8_t flareDepthTest;
    uint8_t renderingToTexture;
    float alphaThreshold;
    uint8_t infoOverlay;
    int32_t geometryMode;       // debug geometry 0..4
    uint8_t lightmaps;
    int32_t collide;
    int32_t keyboardControl;
    uint8_t orthographic;
    int32_t focus;              // -1 mouse-look, -2 orbit, 0..998 object turned by the mouse

    // --- key table (virtual-key codes), filled by Reset
    int32_t keyBack;
    int32_t keyForward;
    int32_t keyTurnLeft;
    int32_t keyTurnRight;
    int32_t keyScreenshot;
    int32_t keyQuit;
    int32_t keyStereo;
    int32_t keyEyeAngleDown;
    int32_t keyEyeAngleUp;
    int32_t keyEyeOffsetDown;
    int32_t keyEyeOffsetUp;
    int32_t keyFocus;
    int32_t keyDrawMode;
    int32_t keyGeometry;
    int32_t keyInfo;

    // --- slots of every kind of core/kinds.h (cObject* objects[MAX_SLOTS],
    // cSkybox* skybox, ...); a null pointer is a free slot
#define VANDREL_TABLE_SLOTS(Kind, Record, slots, count, capacity, ...) Record* slots[capacity];
#define VANDREL_SINGLE_SLOT(Kind, Record, slot, ...) Record* slot;
    VANDREL_TABLE_KINDS(VANDREL_TABLE_SLOTS)
    VANDREL_SINGLE_KINDS(VANDREL_SINGLE_SLOT)
#undef VANDREL_TABLE_SLOTS
#undef VANDREL_SINGLE_SLOT
    cScript* script;            // the command-queue owner
    void* shadowMapView;        // never filled by the engine
    void* lightShafts;          // never filled by the engine

    // --- camera and projection
    float fov;
    float cameraPosition[3];    // translation applied after the rotations
    float cameraRotation[3];    // degrees about x, then y, then z
    float spinElevation;
    float spinAzimuth;
    float spinRadius;
    float cameraScale[3];
    char dataFolder[MAX_PATH_CHARS];     // the shipped data: Data/ beside the executable
    char programFolder[MAX_PATH_CHARS];
    char userFolder[MAX_PATH_CHARS];     // --data: looked in first and written into; "" none

    // --- built-in program ids, -1 none
    int32_t normalMapProgram;
    int32_t specularNormalMapProgram;
    int32_t bumpOffsetProgram;

    // --- frame clock
    uint32_t frameClock;
    uint8_t fixedClock;         // seeded run: frameClock is simulated time, and the only clock
    uint32_t secondStart;
    uint32_t lastFrameTick;

    // --- scene render state
    int32_t drawMode;           // 4 triangles, 1 lines
    float fogStart, fogEnd;     // equal values: fog off
    float clearColor[4];        // also the fog colour
    float farClip;
    float nearClip;             // never below 1.0
    int32_t viewport[4];
    uint8_t running;
    uint32_t glslProgram;       // GLSL program left current ("glsl", a GLSL load), 0 none

    // --- texture table
    cTextureEntry textures[MAX_TEXTURES];

    // --- bitmap font of the text overlay
    int32_t fontTexture;        // texture id of "font"
    cGlyph* glyphs;
    int32_t glyphCount;
    cKerningPair* kerning;
    int32_t kerningCount;

    // --- derived view data
    uint8_t viewDirty;
    float modelviewMatrix[16];
    float frustumPlanes[6][4];  // right, left, bottom, top, far, near; not normalised
    int32_t trianglesDrawn;

    // --- counts of the kinds with a table (objectCount, ...): one above the
    // highest index ever occupied since the last recount
#define VANDREL_TABLE_COUNT(Kind, Record, slots, count, ...) int32_t count;
    VANDREL_TABLE_KINDS(VANDREL_TABLE_COUNT)
#undef VANDREL_TABLE_COUNT
    int32_t unusedCount;        // no table uses it; always 0 after a reset

    // --- window and GL handles
    PlatformGLContext* glContext;
    PlatformWindow* window;
    PlatformDC* deviceContext;
    int32_t sceneCubeMap;       // texture id of the scene's reflection cube map, 0 none

    // --- screen fade
    float fadeColor[3];
    float fadeAlpha;
    int32_t fadeNextStep;
    float fadeStep;
    uint8_t fadeActive;
};

// Every field a reset sets without doing work: counters, camera, control
// and render defaults, empty tables, folders "/". The frame clock is given.
void SetSceneDefaults(cScene* scene, uint32_t now);

// The folders assets are looked up in, in order: the user's folder first
// when there is one, then the shipped one. Answers how many.
constexpr int MAX_DATA_FOLDERS = 2;
int GetDataFolders(const cScene* scene, const char* folders[MAX_DATA_FOLDERS]);
// Where screenshots, lightmaps and model cache files go: the user's folder
// when there is one, else the shipped one.
const char* GetOutputFolder(const cScene* scene);
// The folders of GetDataFolders for a message: "/a/" or "/a/ or /b/".
void DescribeDataFolders(const cScene* scene, char* out, size_t size);

extern cScene* gScene;

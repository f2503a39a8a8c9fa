// The lightmap run record: settings of a lightmap computation and the
// scene state it saved, from its creation to its finish.
#pragma once

#include <cstddef>
#include <cstdint>

struct cScene;
struct cObject;
struct PlatformLock;

constexpr int MAX_LIGHTMAPS = 255;  // lightmap numbers 1..254
constexpr int LIGHTMAP_NAME_CHARS = 255;

// One face group a computation swapped textures for and laid out; the
// object is remembered with its slot so that a group whose object went
// away in the meantime is left alone.
struct cRadioGroup {
    const cObject* object;  // null: the number is unused
    int32_t slot;
    int32_t surface;
    int32_t group;
};

struct cRadio {
    PlatformLock* lock = nullptr;
    uint8_t saveMode = 1;  // write PNG and cache files at the finish
    float lightPower = 4.0f;
    // bumpMaps, lightmaps, multisample, environmentMaps, shadowsEnabled,
    // normalMaps of the scene at creation.
    uint8_t savedSwitches[6] = {};
    int32_t subdivision = 1;
    cScene* scene = nullptr;
    float savedCameraPosition[3] = {0.0f, 0.0f, 0.0f};
    float savedCameraRotation[3] = {0.0f, 0.0f, 0.0f};
    uint32_t quadList = 0;      // display list of a full-view quad
    int32_t weightTexture = 0;  // "lambert", 0 absent
    int32_t lightmapSize = 256;
    int32_t sampleSize = 64;
    uint8_t* samples = nullptr;  // 3 bytes (RGB) per sample
    int32_t viewAngle = 120;
    uint8_t* readBack = nullptr;  // sampleSize * sampleSize * 3
    uint8_t* lightmapPixels[MAX_LIGHTMAPS] = {};
    char lightmapNames[MAX_LIGHTMAPS][LIGHTMAP_NAME_CHARS] = {};
    int32_t darkLevel = 1;

    // Bookkeeping of the computations of this run.
    cRadioGroup prepared[MAX_LIGHTMAPS] = {};  // by lightmap number
    size_t sampleCapacity = 0;                 // bytes the samples hold
    uint8_t stopped = 0;  // the last computation was cut short: nothing is stored
    uint8_t finished = 0;
    // Offscreen target of the views and the painting, 0 without one.
    uint32_t framebuffer = 0;
    uint32_t colorBuffer = 0;
    uint32_t depthBuffer = 0;
    int32_t framebufferSide = 0;
    // Most views drawn side by side in the target before one read-back;
    // 1 draws and reads each view alone.
    int32_t batchViews = 64;
    // A view asked for again within a face group takes the average drawn
    // the first time (only when nothing in the scene steps as it is drawn).
    uint8_t reuseViews = 1;
    // What the last computation did.
    int64_t viewsDrawn = 0;
    int64_t viewsReused = 0;
    int64_t readBacks = 0;
};

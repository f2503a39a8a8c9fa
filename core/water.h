// Rippling water over one grid surface of an object.
#pragma once

#include <cstdint>

struct cScene;

struct cWater {
    uint8_t active = 0;
    int32_t object = 0;
    int32_t surface = 0;
    int16_t side = 16;             // vertices per grid row
    int16_t updateInterval = 10;
    int16_t dropInterval = 10;
    int16_t dropX = -1;            // <0: random column
    int16_t dropY = -1;            // <0: random row
    int16_t waveType = 0;
    float waveHeight = 30.0f;
    cScene* scene = nullptr;
    int32_t vertexCount = 0;
    int32_t nextDropTime = 0;
    int32_t nextUpdateTime = 0;
    uint8_t ready = 0;             // the per-vertex arrays exist
    float stiffness = 0.02f;
    float* velocity = nullptr;     // vertexCount
    float* force = nullptr;        // vertexCount
};

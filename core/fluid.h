// A height-field fluid over one grid surface of an object.
#pragma once

#include <cstdint>

struct cScene;

struct cFluidCell {
    float velocity;
    float height;
    uint8_t isSource;
    float amplitude;
    float frequency;
};

struct cFluide {
    cFluidCell* cells = nullptr;   // vertexCount
    cScene* scene = nullptr;
    int32_t sourceEndTime = 0;     // 0: not yet set
    int32_t nextUpdateTime = 0;    // 0: not yet set
    uint8_t sourcesOn = 1;
    int32_t updateInterval = 10;
    int32_t object = 0;
    int32_t surface = 0;
    int32_t vertexCount = 0;
    int32_t side = 0;
    int32_t duration = 2000;       // ms the sources run
    float waveweight = 0.0002f;
    float phase = 0.0f;
    float wavetime = 0.004f;
    uint8_t ready = 0;             // cells allocated
    uint8_t active = 0;
};

// A billboard particle system with a free emitter point or emitter points
// on an object's mesh.
#pragma once

#include <cstdint>

struct cScene;

constexpr int MAX_EMITTER_POINTS = 999;
// The largest pool one system holds: the pool size is a signed 16-bit
// field, and a larger request is clamped to it rather than wrapped.
constexpr int MAX_PARTICLE_COUNT = 32767;
constexpr int DEFAULT_PARTICLE_COUNT = 50;

struct cParticleState {
    float position[3];
    float velocity[3];
    float drift[3];  // accumulated acceleration
    float colour[4];
    float colourStep[4];
    int32_t remaining;  // ticks left; 0 waits for rebirth
};

struct cEmitterPoint {
    int16_t surface;
    int16_t vertex;
};

struct cParticle {
    float emitter[3] = {0.0f, 0.0f, 0.0f};
    float size = 10.0f;  // half size of a billboard
    int16_t life = 20;
    float radius = 0.0f;
    float direction[3] = {0.0f, 0.0f, 0.0f};
    float acceleration[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    float volume[3] = {0.0f, 0.0f, 0.0f};
    cParticleState* particles = nullptr;  // count entries
    float* vertices = nullptr;            // 4 corners * 3 per particle
    float* texCoords = nullptr;           // 4 corners * 2 per particle
    float* colors = nullptr;              // 4 corners * 4 per particle
    int32_t activated = 0;
    int32_t activationStep = 1;
    uint8_t worldSpace = 0;
    uint8_t randomColor = 0;
    uint8_t singleMode = 0;
    int32_t depthTest = 1;
    int32_t additive = 1;
    int32_t aging = 1;
    int16_t texture = 0;  // 0: untextured squares
    uint8_t active = 0;
    float startColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float endColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int32_t object = -1;  // -1 free system
    cEmitterPoint emitterPoints[MAX_EMITTER_POINTS] = {};
    float emitterOffsets[MAX_EMITTER_POINTS][3] = {};
    int16_t emitterPointCount = 0;
    int32_t nextTick = 0;
    int16_t speed = 10;  // ms between ticks
    int16_t count = 0;   // particles in the pool (50 once created)
    cScene* scene = nullptr;
};

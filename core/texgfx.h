// Texture graphics: animates, scrolls or renders into the textures of one
// face group of one object.
#pragma once

#include <cstdint>

struct cScene;

constexpr int MAX_TEXGFX_FRAMES = 999;

struct cTexgfx {
    cScene* scene = nullptr;
    int32_t object = 0;
    int32_t surface = 0;
    int32_t group = 0;
    int32_t target = 0;            // which texture of the group is written
    uint8_t active = 0;
    uint8_t animate = 0;
    int16_t frameTotal = 0;
    int16_t frameDelay = 10;
    int32_t nextFrameTime = 0;
    int16_t frames[MAX_TEXGFX_FRAMES] = {};
    int16_t currentFrame = 0;
    uint8_t shiftOn = 0;
    int16_t shiftInterval = 10;
    int32_t nextShiftTime = 0;
    float shiftU = 0.0f;
    float shiftV = 0.0f;
    uint8_t renderOn = 0;
    float viewPosition[3] = {0.0f, 0.0f, 0.0f};
    float viewAngle[3] = {0.0f, 0.0f, 0.0f};
    int32_t renderFov = -1;        // -1 keeps the current one
    int32_t renderInterval = 10;
    int32_t nextRenderTime = 0;
};

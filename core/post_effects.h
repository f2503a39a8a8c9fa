// Records of the screen-space effects: image trails, glow and bloom.
#pragma once

#include <cstdint>

struct cScene;

struct cBlur {
    cScene* scene = nullptr;
    int32_t duration = 0;  // frames between two captures
    int32_t frameCounter = 0;
    float scale[2] = {1.0f, 1.0f};
    float color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    uint8_t active = 0;
    int32_t frameTexture = -1;  // -1 none
};

struct cGlow {
    cScene* scene = nullptr;
    int32_t glowTexture = 0;  // 0 none
    float color[3] = {1.0f, 1.0f, 1.0f};
    float alpha = 0.3f;
    uint8_t active = 0;
    int32_t size = 512;
    int32_t numelems = 4;
    int32_t offset = 2;
};

struct cBloom {
    cScene* scene = nullptr;
    int32_t size = 512;
    float color[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    int32_t numelems = 4;
    int32_t offset = 2;
    float alpha = 0.3f;
    uint8_t active = 0;
    uint8_t fullscreen = 0;
    int32_t bloomTexture = 0;   // 0 none
    int32_t screenTexture = 0;  // 0 none
    // The after-swap work waits for the next frame's start where the driver
    // presents from the back buffer, so the shown picture stays whole.
    uint8_t afterSwapPending = 0;
};

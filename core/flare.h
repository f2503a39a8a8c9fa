// A lens flare: a camera-facing sprite at a world position or at points of
// an object's mesh, with optional glare and ghosts.
#pragma once

#include <cstdint>

struct cScene;

constexpr int MAX_FLARE_ENTRIES = 999;

struct cFlareAttachment {
    int16_t surface;
    int16_t vertex;
};

struct cFlare {
    float position[3] = {0.0f, 0.0f, 0.0f};
    uint8_t active = 0;
    cScene* scene = nullptr;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float size = 0.0f;           // half side of the sprite
    float lensIntensity = 0.0f;  // 0: no lens effect
    int16_t lensType = 0;        // ghost pattern 0..5
    int32_t object = -1;         // -1 free-standing
    int16_t frames[MAX_FLARE_ENTRIES] = {};
    int16_t frameTotal = 0;
    cFlareAttachment attachments[MAX_FLARE_ENTRIES] = {};
    int16_t attachmentCount = 0;
    int32_t nextFrameTime = 0;
    int16_t frameDelay = 10;   // 0: no animation
    int32_t nextFadeTime = 0;  // compared with the system tick
    int16_t fadeInterval = 10;
    int16_t currentFrame = 0;
    float glare = 1.0f;
    uint8_t filledGhosts = 0;
    int16_t segments = 6;
    int16_t fadeLevel[MAX_FLARE_ENTRIES] = {};  // 0..255 per attachment
    int16_t fadeStep = 25;
    float offsets[MAX_FLARE_ENTRIES][3] = {};
    int32_t occlusion = 1;  // 0 none, 1 depth-tested, 2 read-back with fading
};

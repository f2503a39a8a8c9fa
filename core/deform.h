// A deformer: keeps spinning, moving, scaling and recolouring one object on
// the frame clock, and blends its first surface between stored vertex
// frames.
#pragma once

#include <cstdint>

struct cScene;

struct cDeform {
    uint8_t active = 0;
    cScene* scene = nullptr;
    int16_t object = 0;
    int16_t interval = 10;  // ms between two steps
    int32_t nextStepTime = 0;
    // frameCount frames of (first surface vertex count * 3) floats.
    float* frames = nullptr;
    int32_t frameCount = 0;
    int32_t firstFrame = 0;
    int32_t lastFrame = 0;
    uint8_t framesOn = 0;
    int32_t currentFrame = 0;
    float blend = 0.0f;  // 0..1 toward the next frame
    float frameSpeed = 0.25f;
    float scaleFactors[3] = {1.0f, 1.0f, 1.0f};
    uint8_t scaleOn = 0;
    float scaleStep = 0.0f;
    int16_t colorOn = 0;
    float colorStep[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t spinOn = 0;
    uint8_t moveOn = 0;
    float spinStep[3] = {0.0f, 0.0f, 0.0f};
    float moveStep[3] = {0.0f, 0.0f, 0.0f};
    // Vertices per stored frame: the first surface's count when the first
    // frame was stored. Frames are played only onto a surface of that size.
    int32_t frameVertexCount = 0;
};

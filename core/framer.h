// A key-frame path: moves one object, or the camera, along a smooth curve
// through a list of keys, one frame per step of its interval.
#pragma once

#include <cstdint>

struct cScene;

struct cFramerKey {
    int16_t frame;               // frame at which the key is reached
    float position[3];
    float rotation[3];           // degrees
    float positionTangent[3];
    float rotationTangent[3];
};

struct cFramer {
    uint8_t active = 0;
    uint8_t loop = 0;
    int32_t interval = 10;       // ms between two steps
    int32_t object = -1;         // -1 moves the camera
    cScene* scene = nullptr;
    int32_t nextStepTime = 0;
    cFramerKey* keys = nullptr;  // grown with malloc / realloc
    uint8_t freeAngle = 0;       // 1: only the position follows the path
    float positionTension = 0.7f;
    float rotationTension = 0.7f;
    int16_t keyCount = 0;
    int16_t totalFrames = 0;     // frame of the last key added
    uint8_t prepared = 0;        // closing key appended and tangents computed
    int32_t currentFrame = 0;
};

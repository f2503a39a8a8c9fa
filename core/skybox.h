// Six textured squares around the viewer, turned with the camera.
#pragma once

#include <cstdint>

struct cScene;

struct cSkybox {
    uint8_t active = 0;
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    cScene* scene = nullptr;
    int16_t firstTexture = 0;  // top, bottom, left, right, back, front follow
    int32_t halfSize = 0;
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

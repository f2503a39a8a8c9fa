// A stencil shadow volume cast by one object from the scene's lights.
#pragma once

#include <cstdint>

struct cScene;

struct cShadow {
    cScene* scene = nullptr;
    uint8_t ignoreLightState = 0;  // 1: every light in a slot, enabled or not
    uint8_t active = 0;
    uint8_t singlePass = 0;        // 1: front-face increment pass only
    int32_t geometryObject = 0;    // object whose mesh casts the shadow
    int32_t transformObject = 0;   // object whose transform places the volume
    int32_t extrude = 100;
    uint32_t displayList = 0;      // volume quads, 0 none
    float color[4] = {0.0f, 0.0f, 0.0f, 0.6f};  // darkening quad
};

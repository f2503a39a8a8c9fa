// A stencil shadow volume cast by one object from the scene's lights.
#pragma once

#include <cstdint>

struct cScene;

struct cShadow {
    cScene* scene = nullptr;
    uint8_t ignoreLightState = 0;  // 1: every light in a slot, enabled or not
    uint8_t active = 0;
    uint8_t singlePass = 0;       // 1: front-face increment pass only
    int32_t geometryObject = 0;   // object whose mesh casts the shadow
    int32_t transformObject = 0;  // object whose transform places the volume
    int32_t extrude = 100;
    float color[4] = {0.0f, 0.0f, 0.0f, 0.6f};  // darkening quad
    // Volume quads (four xyz corners each) in the transform object's frame.
    // Kept between frames and grown only when a larger volume is needed, so
    // rebuilding every frame allocates nothing.
    float* volume = nullptr;
    int32_t volumeCapacity = 0;  // quads
    int32_t volumeQuads = 0;
    uint8_t rebuild = 1;  // build at the next draw even if nothing moved
};

// The light record: a fixed-function GL light held in one of the scene's
// eight light slots. It can follow a scene object; then its position is
// taken from that object every frame while the object is active and in
// view. Operations are in scene/light.h.
#pragma once

#include <cstdint>

struct cScene;

constexpr int32_t LIGHT_GL_FIRST = 0x4000;  // GL_LIGHT0

struct cLight {
    float position[3] = {0.0f, 0.0f, 0.0f};   // last position set
    uint8_t enabled = 0;
    int32_t object = -1;                      // followed object, -1 free-standing
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    cScene* scene = nullptr;
    float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t glLight = LIGHT_GL_FIRST;         // LIGHT_GL_FIRST + the light's own slot
    float glPosition[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // w 1: positional
};

// A fixed-function GL light held in one of the scene's eight light slots.
// It can follow a scene object; then its position is taken from that
// object every frame while the object is active and in view.
#pragma once

#include <GL/gl.h>
#include <cstdint>

struct cScene;

struct cLight {
    float position[3] = {0.0f, 0.0f, 0.0f};   // last position set
    uint8_t enabled = 0;
    int32_t object = -1;                      // followed object, -1 free-standing
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    cScene* scene = nullptr;
    float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t glLight = GL_LIGHT0;              // GL_LIGHT0 + light count at creation
    float glPosition[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // w 1: positional

    cLight() = default;
    cLight(cScene* owner, int32_t lightCount) : scene(owner), glLight(GL_LIGHT0 + lightCount) {}
};

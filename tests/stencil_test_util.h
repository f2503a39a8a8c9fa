// Helpers of the shadow and CSG tests: hand-built boxes with their own
// corners per side (as the shipped cube model has them), and the window
// pixel a world point lands on under the current matrices.
#pragma once

#include <GL/gl.h>

#include <vector>

#include "mesh_test_util.h"
#include "registry/registry.h"
#include "scene/object.h"

namespace stencil_test {

// A box of the given half size centred on its object's origin: six sides of
// four corners each, two triangles per side, counter-clockwise seen from
// outside (reversed: clockwise, for an object of winding GL_CW).
inline cObject* AddBox(cScene* scene, float half, float x, float y, float z,
                       bool clockwise = false) {
    const int index = CreateObject(scene, nullptr);
    if (index < 0) return nullptr;
    cObject* object = scene->objects[index];
    const float h = half;
    const float sides[6][4][3] = {
        {{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}},      // +y
        {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}},  // -y
        {{-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}},      // +z
        {{h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}},  // -z
        {{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}},      // +x
        {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}},  // -x
    };
    std::vector<float> positions;
    std::vector<int> indices;
    for (int s = 0; s < 6; ++s) {
        for (int c = 0; c < 4; ++c) {
            for (int a = 0; a < 3; ++a) positions.push_back(sides[s][c][a]);
        }
        const int b = s * 4;
        const int ccw[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        const int cw[6] = {b, b + 2, b + 1, b, b + 3, b + 2};
        for (int i = 0; i < 6; ++i) indices.push_back(clockwise ? cw[i] : ccw[i]);
    }
    AddTestSurface(object, positions, indices, std::vector<float>(24 * 2, 0.0f));
    object->winding = clockwise ? WINDING_CW : WINDING_CCW;
    BuildNormals(object);
    BuildBounds(object);
    SetPosition(object, x, y, z);
    object->active = 1;
    return object;
}

// Window coordinates of a world point under the current modelview and
// projection (the camera alone, no object transform pushed).
inline void WindowOf(const float point[3], int* wx, int* wy) {
    GLfloat m[16], p[16];
    GLint view[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetIntegerv(GL_VIEWPORT, view);
    float eye[4], clip[4];
    for (int r = 0; r < 4; ++r) {
        eye[r] = m[r] * point[0] + m[4 + r] * point[1] + m[8 + r] * point[2] + m[12 + r];
    }
    for (int r = 0; r < 4; ++r) {
        clip[r] = p[r] * eye[0] + p[4 + r] * eye[1] + p[8 + r] * eye[2] + p[12 + r] * eye[3];
    }
    *wx =
        view[0] + static_cast<int>((clip[0] / clip[3] * 0.5f + 0.5f) * static_cast<float>(view[2]));
    *wy =
        view[1] + static_cast<int>((clip[1] / clip[3] * 0.5f + 0.5f) * static_cast<float>(view[3]));
}

}  // namespace stencil_test

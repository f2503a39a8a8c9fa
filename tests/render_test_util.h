// Helpers of the drawing and light tests: hand-built quads, a camera at the
// origin looking down -z, and pixel read-back.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "scene/camera.h"
#include "core/scene.h"
#include "assets/mesh.h"
#include "scene/object.h"
#include "registry/registry.h"

namespace render_test {

struct cPixel {
    int r, g, b;
};

// A square of side 2 * half in the z = 0 plane of its object, one surface,
// one group of two triangles, white and opaque. counterClockwise: its
// corners run counter-clockwise seen from +z (front face under GL_CCW).
inline cObject* AddQuad(cScene* scene, float z, float half = 100.0f, bool counterClockwise = true) {
    const int index = CreateObject(scene, nullptr);
    if (index < 0) return nullptr;
    cObject* object = scene->objects[index];
    if (!AllocateSurfaces(object, 1)) return nullptr;
    cSurface& surface = object->surfaces[0];
    if (!AllocateFaceGroups(&surface, 1)) return nullptr;
    surface.vertexCount = 4;
    surface.texCoordCount = 4;
    surface.positions = static_cast<float*>(std::calloc(12, sizeof(float)));
    surface.vertexNormals = static_cast<float*>(std::calloc(12, sizeof(float)));
    surface.texCoords = static_cast<float*>(std::calloc(8, sizeof(float)));
    const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
    for (int v = 0; v < 4; ++v) {
        surface.positions[v * 3 + 0] = corners[v][0];
        surface.positions[v * 3 + 1] = corners[v][1];
        surface.texCoords[v * 2 + 0] = corners[v][0] > 0 ? 1.0f : 0.0f;
        surface.texCoords[v * 2 + 1] = corners[v][1] > 0 ? 1.0f : 0.0f;
    }
    cFaceGroup& group = surface.faceGroups[0];
    group.faceCount = 2;
    group.indices = static_cast<uint16_t*>(std::calloc(6, sizeof(uint16_t)));
    group.faceNormals = static_cast<float*>(std::calloc(6, sizeof(float)));
    const uint16_t ccw[6] = {0, 1, 2, 0, 2, 3};
    const uint16_t cw[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i) group.indices[i] = counterClockwise ? ccw[i] : cw[i];
    for (int c = 0; c < 4; ++c) {
        group.ambient[c] = 1.0f;
        group.diffuse[c] = 1.0f;
        group.specular[c] = c == 3 ? 1.0f : 0.0f;
    }
    BuildNormals(object);
    BuildBounds(object);
    SetPosition(object, 0.0f, 0.0f, z);
    object->active = 1;
    return object;
}

inline void SetGroupDiffuse(cObject* object, float r, float g, float b, float a) {
    float* d = object->surfaces[0].faceGroups[0].diffuse;
    d[0] = r;
    d[1] = g;
    d[2] = b;
    d[3] = a;
}

// Eye at the origin looking down -z; planes rebuilt.
inline void LookDownNegativeZ(cScene* scene) {
    for (int a = 0; a < 3; ++a) {
        scene->cameraPosition[a] = 0.0f;
        scene->cameraRotation[a] = 0.0f;
    }
    ApplyCameraTransform();
    ReadBackView();
}

// What the scene pass sets up before the objects, plus a clear.
inline void BeginView(cScene* scene, float grey = 0.5f) {
    glClearColor(grey, grey, grey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    LookDownNegativeZ(scene);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

inline cPixel ReadPixel(int x, int y) {
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

inline cPixel CentrePixel(const cScene* scene) {
    return ReadPixel(scene->windowWidth / 2, scene->windowHeight / 2);
}

inline void ExpectPixelNear(const cPixel& p, float r, float g, float b, int tolerance = 3) {
    EXPECT_NEAR(p.r, static_cast<int>(r * 255.0f + 0.5f), tolerance);
    EXPECT_NEAR(p.g, static_cast<int>(g * 255.0f + 0.5f), tolerance);
    EXPECT_NEAR(p.b, static_cast<int>(b * 255.0f + 0.5f), tolerance);
}

}  // namespace render_test

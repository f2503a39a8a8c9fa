// The scene object record: one placed model with its own mesh, a pose, the
// model matrix built from the pose, render switches and links to a rigid
// body, programs and a deformer. Operations are in scene/object.h.
#pragma once

#include <cstdint>

#include "core/mesh.h"

class btCollisionShape;
class btRigidBody;
struct cScene;

constexpr int MAX_MODEL_NAME = 256;

struct cObject {
    btCollisionShape* shape = nullptr;
    btRigidBody* body = nullptr;     // while set, rotations apply Z, Y, X
    uint8_t poseFixed = 1;           // 0: pose is taken from the body before drawing
    float scale[3] = {1.0f, 1.0f, 1.0f};  // draw-time only, while useScale
    float position[3] = {0.0f, 0.0f, 0.0f};
    float rotation[3] = {0.0f, 0.0f, 0.0f};  // degrees about X, Y, Z
    // Column-major model matrix (translation and rotation only).
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float specularThreshold[4] = {0.75f, 0.75f, 0.75f, 1.0f};
    int32_t surfaceCount = 0;
    cSurface* surfaces = nullptr;
    int32_t drawMode = 4;            // 4 triangles, 1 lines
    uint8_t active = 0;
    cScene* scene = nullptr;
    int32_t deformer = -1;           // cDeform slot owning vertex frames, -1 none
    uint8_t useScale = 0;
    int32_t vertexProgram = -1;
    int32_t fragmentProgram = -1;
    int32_t glslProgram = -1;
    int32_t lightmapAngle = 120;     // degrees, read by the lightmap builder
    int32_t polygonDivision = 1;
    uint8_t frustumTest = 1;         // 0: always in view
    uint8_t depthWrite = 1;
    uint8_t alphaTest = 0;
    uint8_t unlit = 1;
    uint8_t envMode = 1;             // 1 add the environment map, 0 modulate
    uint8_t lmMode = 0;              // 0 add the lightmap, 1 modulate
    uint8_t fog = 1;
    uint8_t smooth = 1;
    int16_t inView = 0;              // result of the last frustum test
    uint8_t transparent = 0;
    uint8_t tangentsWanted = 0;
    uint8_t csgMark = 0;
    int16_t fixedMode = 0;           // 0 world, 1 or <0 camera-relative, >=2 screen
    int32_t cubeMap = 0;             // texture id of the object's own cube map
    int32_t winding = WINDING_CCW;
    float localBox[8][3] = {};
    float worldBox[8][3] = {};
    uint8_t transformChanged = 1;
    float bumpLevel = 0.008f;
    char modelName[MAX_MODEL_NAME] = {};
};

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

// What an object draws its faces as (drawMode): the GL primitive values.
constexpr int32_t DRAW_TRIANGLES = 4;  // GL_TRIANGLES
constexpr int32_t DRAW_LINES = 1;      // GL_LINES

// The texture ids of a face group, by the number that "deftex" and the
// plain draw's mode name them with.
enum cTextureSlot : int32_t {
    TEXTURE_SLOT_BASE = 0,
    TEXTURE_SLOT_ENVIRONMENT = 1,
    TEXTURE_SLOT_LIGHTMAP = 2,
    TEXTURE_SLOT_BUMP = 3,
    TEXTURE_SLOT_NORMAL_MAP = 4,
};

// Surface blend modes ("tmode"), named by the result of source s over
// destination d (a: source alpha); scene/render.cpp gives the factors.
// Modes 0 and 1 blend alike, but 0 blends transparent groups only.
enum cBlendMode : int32_t {
    BLEND_MODE_NONE = 0,
    BLEND_MODE_ALPHA = 1,            // s a + d (1 - a)
    BLEND_MODE_MODULATE_2X = 2,      // 2 s d
    BLEND_MODE_MODULATE_ADD = 3,     // s d + d
    BLEND_MODE_ALPHA_TIMES_DST = 4,  // s a + d d
    BLEND_MODE_ADD_ALPHA = 5,        // s a + d
    BLEND_MODE_ADD = 6,              // s + d
    BLEND_MODE_SQUARES = 7,          // s s + d d
    BLEND_MODE_MODULATE_ALPHA = 8,   // s d + d a
    BLEND_MODE_PREMULTIPLIED = 9,    // s + d (1 - a); "tmode" never sets it
    BLEND_MODE_SOURCE_SQUARED = 10,  // s s
};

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
    int32_t drawMode = DRAW_TRIANGLES;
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

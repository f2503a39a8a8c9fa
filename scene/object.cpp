#include "scene/object.h"

#include <GL/gl.h>
#include <cmath>
#include <cstring>

#include "app/gl_extensions.h"
#include "app/scene_context.h"
#include "physics/rigid_body.h"
#include "platform/platform.h"
#include "scene/deformer.h"

namespace {

constexpr double PI = 3.14159265359;

// out = a * b, column-major 4x4.
void MultiplyMatrix(const float a[16], const float b[16], float out[16]) {
    float result[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            result[column * 4 + row] = sum;
        }
    }
    std::memcpy(out, result, sizeof(result));
}

// The matrix glRotatef(degrees, axis) multiplies on the right.
void RotationMatrix(float degrees, int axis, float out[16]) {
    const double radians = degrees * PI / 180.0;
    const float c = static_cast<float>(std::cos(radians));
    const float s = static_cast<float>(std::sin(radians));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(out, identity, sizeof(identity));
    const int a = (axis + 1) % 3;  // the two axes that turn
    const int b = (axis + 2) % 3;
    out[a * 4 + a] = c;
    out[b * 4 + b] = c;
    out[a * 4 + b] = s;   // column a, row b
    out[b * 4 + a] = -s;  // column b, row a
}

void TransformPoint(const float m[16], const float p[3], float out[3]) {
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
}

void IssueRotations(const cObject* object) {
    const float* r = object->rotation;
    if (object->body) {
        glRotatef(r[2], 0.0f, 0.0f, 1.0f);
        glRotatef(r[1], 0.0f, 1.0f, 0.0f);
        glRotatef(r[0], 1.0f, 0.0f, 0.0f);
    } else {
        glRotatef(r[0], 1.0f, 0.0f, 0.0f);
        glRotatef(r[1], 0.0f, 1.0f, 0.0f);
        glRotatef(r[2], 0.0f, 0.0f, 1.0f);
    }
}

cDeform* LinkedDeformer(const cObject* object) {
    if (!object->scene || object->deformer < 0 || object->deformer >= MAX_SLOTS) return nullptr;
    return object->scene->deforms[object->deformer];
}

// Stored vertex frames follow a rescaled object.
void ScaleDeformerFrames(cDeform* deform, const cObject* object, const float factors[3]) {
    if (!deform->frames || deform->frameCount <= 0 || object->surfaceCount <= 0) return;
    const size_t floats = static_cast<size_t>(deform->frameCount) *
                          static_cast<size_t>(object->surfaces[0].vertexCount) * 3;
    for (size_t i = 0; i < floats; ++i) deform->frames[i] *= factors[i % 3];
}

bool TextureUsable(const cObject* object, int32_t texture) {
    // The table holds MAX_TEXTURES slots, so 255 is refused as well.
    if (static_cast<uint32_t>(texture) >= static_cast<uint32_t>(MAX_TEXTURES)) return false;
    return object->scene && object->scene->textures[texture].inUse;
}

template <typename Fn>
void ForEachGroup(cObject* object, Fn fn) {
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        for (int32_t g = 0; g < surface.groupCount; ++g) fn(surface, surface.faceGroups[g]);
    }
}

}  // namespace

void ComputeObjectMatrix(const float position[3], const float rotation[3], bool zyxOrder,
                         float out[16]) {
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                   position[0], position[1], position[2], 1};
    std::memcpy(out, translation, sizeof(translation));
    for (int step = 0; step < 3; ++step) {
        const int axis = zyxOrder ? 2 - step : step;
        float turn[16];
        RotationMatrix(rotation[axis], axis, turn);
        MultiplyMatrix(out, turn, out);
    }
}

void BuildTransform(cObject* object) {
    ComputeObjectMatrix(object->position, object->rotation, object->body != nullptr, object->matrix);
    for (int c = 0; c < 8; ++c) TransformPoint(object->matrix, object->localBox[c], object->worldBox[c]);
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        for (int c = 0; c < 8; ++c) TransformPoint(object->matrix, surface.localBox[c], surface.worldBox[c]);
    }
}

void ApplyDrawTransform(cObject* object) {
    glPushMatrix();
    if (object->fixedMode == 1 || object->fixedMode < 0) {
        const float* camera = object->scene->cameraPosition;
        glTranslatef(-camera[0], -camera[1], -camera[2]);
    } else if (object->fixedMode >= 2) {
        glLoadIdentity();
    }
    glTranslatef(object->position[0], object->position[1], object->position[2]);
    IssueRotations(object);
}

void SetPosition(cObject* object, float x, float y, float z) {
    object->position[0] = x;
    object->position[1] = y;
    object->position[2] = z;
    BuildTransform(object);
    object->transformChanged = 1;
}

void SetRotation(cObject* object, float x, float y, float z) {
    object->rotation[0] = x;
    object->rotation[1] = y;
    object->rotation[2] = z;
    BuildTransform(object);
    object->transformChanged = 1;
}

void ScaleGeometry(cObject* object, float sx, float sy, float sz) {
    const float factors[3] = {sx, sy, sz};
    if (cDeform* deform = LinkedDeformer(object)) ScaleDeformerFrames(deform, object, factors);
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        if (!surface.positions) continue;
        for (int32_t v = 0; v < surface.vertexCount; ++v) {
            for (int axis = 0; axis < 3; ++axis) surface.positions[v * 3 + axis] *= factors[axis];
        }
    }
    BuildBounds(object);
    BuildTransform(object);
    BuildNormals(object);
    object->transformChanged = 1;
}

void ScaleGeometry(cObject* object, float s) { ScaleGeometry(object, s, s, s); }

void SetWinding(cObject* object, int32_t mode) {
    if (mode == 0 && object->winding != WINDING_CCW) {
        object->winding = WINDING_CCW;
        BuildNormals(object);
        return;
    }
    if (mode == 1 && object->winding != WINDING_CW) {
        object->winding = WINDING_CW;
        BuildNormals(object);
        return;
    }
    object->frustumTest = 0;
    object->winding = WINDING_NONE;
}

// One material colour (its red, green and blue) of every group.
static void SetGroupsRgb(cObject* object, float (cFaceGroup::*colour)[4], float r, float g,
                         float b) {
    ForEachGroup(object, [&](cSurface&, cFaceGroup& group) {
        (group.*colour)[0] = r;
        (group.*colour)[1] = g;
        (group.*colour)[2] = b;
    });
}

void SetDiffuse(cObject* object, float r, float g, float b) {
    SetGroupsRgb(object, &cFaceGroup::diffuse, r, g, b);
}

void SetAmbient(cObject* object, float r, float g, float b) {
    SetGroupsRgb(object, &cFaceGroup::ambient, r, g, b);
}

void SetSpecular(cObject* object, float r, float g, float b) {
    SetGroupsRgb(object, &cFaceGroup::specular, r, g, b);
}

void SetShininess(cObject* object, float a, float b, float c) {
    ForEachGroup(object, [&](cSurface&, cFaceGroup& group) {
        group.shininess = a;
        group.shininessExtra[0] = b;
        group.shininessExtra[1] = c;
    });
}

void SetColor(cObject* object, float r, float g, float b, float a) {
    ForEachGroup(object, [&](cSurface&, cFaceGroup& group) {
        group.diffuse[0] = r;
        group.diffuse[1] = g;
        group.diffuse[2] = b;
        group.diffuse[3] = a;
    });
}

void SetAlpha(cObject* object, float a) {
    const bool seeThrough = a < 1.0f;
    if (seeThrough) object->transparent = 1;
    ForEachGroup(object, [&](cSurface&, cFaceGroup& group) {
        group.diffuse[3] = a;
        if (seeThrough) group.transparent = 1;
    });
}

void SetGroupColor(cObject* object, int32_t surface, int32_t group, float r, float g, float b,
                   float a) {
    if (surface < 0 || surface >= object->surfaceCount) return;
    cSurface& target = object->surfaces[surface];
    if (group < 0 || group >= target.groupCount) return;
    cFaceGroup& faceGroup = target.faceGroups[group];
    const float values[4] = {r, g, b, a};
    for (int channel = 0; channel < 4; ++channel) {
        if (values[channel] != -1.0f) faceGroup.diffuse[channel] = values[channel];
    }
    if (a != -1.0f && a < 1.0f) {
        object->transparent = 1;
        faceGroup.transparent = 1;
    }
}

void SetTexture(cObject* object, int32_t texture, int32_t slot) {
    if (!TextureUsable(object, texture)) return;
    const int16_t id = static_cast<int16_t>(texture);
    ForEachGroup(object, [&](cSurface& surface, cFaceGroup& group) {
        if (surface.texCoordCount == 0) return;
        switch (slot) {
        case 1: group.environmentMap = id; break;
        case 2: group.lightmap = id; break;
        case 3: group.bumpTexture = id; break;
        case 4:
            group.normalMap = id;
            if (object->scene->normalMaps) {
                object->tangentsWanted = 1;
                FillTangentFrames(object, &surface, &group);
            }
            break;
        default: group.baseTexture = id; break;
        }
    });
}

void SetGroupTexture(cObject* object, int32_t surface, int32_t group, int32_t texture) {
    if (!TextureUsable(object, texture)) return;
    if (surface < 0 || surface >= object->surfaceCount) return;
    cSurface& target = object->surfaces[surface];
    if (group < 0 || group >= target.groupCount) return;
    target.faceGroups[group].baseTexture = static_cast<int16_t>(texture);
}

void SetBlendMode(cObject* object, int32_t surface, int32_t mode) {
    if (mode == 9) return;
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        if (surface == -1 || surface == s) object->surfaces[s].blendMode = mode;
    }
}

void SetPrograms(cObject* object, int isVertex, int32_t id) {
    if (!object->scene || !object->scene->programsAvailable || id < 0) return;
    if (isVertex)
        object->vertexProgram = id;
    else
        object->fragmentProgram = id;
}

void ReleaseObject(cObject* object) {
    RemoveRigidBody(object);
    if (gExt.glDeleteProgramsARB) {
        if (object->vertexProgram >= 0) {
            const GLuint name = static_cast<GLuint>(object->vertexProgram);
            gExt.glDeleteProgramsARB(1, &name);
        }
        if (object->fragmentProgram >= 0) {
            const GLuint name = static_cast<GLuint>(object->fragmentProgram);
            gExt.glDeleteProgramsARB(1, &name);
        }
    }
    if (object->glslProgram > 0 && gExt.glUseProgram) {
        gExt.glUseProgram(0);
        if (gExt.glDeleteProgram) gExt.glDeleteProgram(static_cast<GLuint>(object->glslProgram));
    }
    FreeMesh(object);
}

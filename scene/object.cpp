// Scene objects: the pose and its matrix, draw-time modes, material and
// texture setters, and the object's own create and free.
#include "scene/object.h"

#include <GL/gl.h>
#include <cmath>
#include <cstring>

#include "assets/mesh.h"
#include "assets/model.h"
#include "assets/programs.h"
#include "assets/texture.h"
#include "core/deform.h"
#include "core/radio.h"
#include "core/scene.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"

namespace {

// GL multiplies each rotation onto the right of the current matrix, so the one issued last acts on
// a vertex first. An object with a body is therefore turned about x, then y, then z; one without a
// body about z, then y, then x. Swapping the order changes the pose as soon as two angles are
// non-zero.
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

// Answers null for an object without a scene, a slot out of range or an empty slot, so a caller
// has one test to make.
cDeform* LinkedDeformer(const cObject* object) {
    if (!object->scene || object->deformer < 0 || object->deformer >= MAX_SLOTS) return nullptr;
    return object->scene->deforms[object->deformer];
}

// Stored vertex frames follow a rescaled object.
void ScaleDeformerFrames(cDeform* deform, const cObject* object, const float factors[3]) {
    // The frame size comes from surface 0, which must exist before its vertexCount is read.
    if (!deform->frames || deform->frameCount <= 0 || object->surfaceCount <= 0) return;
    const size_t floats = static_cast<size_t>(deform->frameCount) *
                          static_cast<size_t>(object->surfaces[0].vertexCount) * 3;
    // Coordinates lie as x, y, z in a row, so i % 3 picks the axis. Two frames of 4 vertices give
    // 24 floats, and float 7 is a y (7 % 3 = 1).
    for (size_t i = 0; i < floats; ++i) deform->frames[i] *= factors[i % 3];
}

// A negative number turns into a huge unsigned one, so a single comparison refuses both ends of
// the range.
bool TextureUsable(const cObject* object, int32_t texture) {
    // The table holds MAX_TEXTURES slots, so 255 is refused as well.
    if (static_cast<uint32_t>(texture) >= static_cast<uint32_t>(MAX_TEXTURES)) return false;
    return object->scene && object->scene->textures[texture].inUse;
}

// Hands fn references, so the material setters below change the groups in place. A surface without
// groups is passed over.
template <typename Fn>
void ForEachGroup(cObject* object, Fn fn) {
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        for (int32_t g = 0; g < surface.groupCount; ++g) fn(surface, surface.faceGroups[g]);
    }
}

}  // namespace

void ApplyDrawTransform(cObject* object) {
    glPushMatrix();
    // Mode 0 draws under the current view. Mode 1 and negative modes shift by minus the camera
    // position first. Modes from 2 up drop the view altogether; only the pushed copy is cleared,
    // so the caller's glPopMatrix brings the view back.
    if (object->fixedMode == 1 || object->fixedMode < 0) {
        const float* camera = object->scene->cameraPosition;
        glTranslatef(-camera[0], -camera[1], -camera[2]);
    } else if (object->fixedMode >= 2) {
        glLoadIdentity();
    }
    // Translation is issued before the rotations, so the object turns about its own origin and is
    // then moved into place.
    glTranslatef(object->position[0], object->position[1], object->position[2]);
    IssueRotations(object);
}

void SetActive(cObject* object, int on) {
    object->active = on ? 1 : 0;
    if (on) object->transformChanged = 1;
}

void SetFrustumTest(cObject* object, int on) {
    object->frustumTest = on ? 1 : 0;
    object->transformChanged = 1;
}

void SetPosition(cObject* object, float x, float y, float z) {
    object->position[0] = x;
    object->position[1] = y;
    object->position[2] = z;
    // BuildTransform is handed nothing but the object, so the new position must be stored before
    // the call.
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

// The factors multiply the current coordinates, so calls add up: 2 followed by 0.5 is back at the
// first size. A factor of 0 flattens that axis for good, since no later factor can bring it back.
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
    // These run once all surfaces are scaled, so that what they build from the object matches the
    // new size.
    BuildBounds(object);
    BuildTransform(object);
    BuildNormals(object);
    object->transformChanged = 1;
}

void ScaleGeometry(cObject* object, float s) { ScaleGeometry(object, s, s, s); }

// Repeating a mode toggles it. On a counter-clockwise object, mode 0 fails the first test, falls
// through to the end and sets WINDING_NONE; mode 0 once more makes it counter-clockwise again. The
// frustum test stays off after that until SetFrustumTest turns it on.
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
    SetFrustumTest(object, 0);
    object->winding = WINDING_NONE;
}

// One material colour (its red, green and blue) of every group.
static void SetGroupsRgb(cObject* object, float (cFaceGroup::*colour)[4], float r, float g,
                         float b) {
    // Channel 3 is left alone, so SetDiffuse keeps an opacity set earlier by SetAlpha.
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

// A value below 1 raises the transparent flag on the object and on its groups. A value of 1 or
// more writes the alpha and leaves the flags as they are.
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
        // The values (1, -1, -1, 0.5) set red and alpha and keep green and blue.
        if (values[channel] != -1.0f) faceGroup.diffuse[channel] = values[channel];
    }
    // -1 is also below 1, so without the first test a call that leaves alpha alone would mark the
    // group transparent.
    if (a != -1.0f && a < 1.0f) {
        object->transparent = 1;
        faceGroup.transparent = 1;
    }
}

void SetTexture(cObject* object, int32_t texture, int32_t slot) {
    // Checked before any group is touched, so a refused texture changes nothing. It also
    // guarantees a scene for the normal map case below.
    if (!TextureUsable(object, texture)) return;
    const int16_t id = static_cast<int16_t>(texture);
    ForEachGroup(object, [&](cSurface& surface, cFaceGroup& group) {
        // A surface without texture coordinates has nothing to map the image with and keeps its
        // old ids.
        if (surface.texCoordCount == 0) return;
        switch (slot) {
        case TEXTURE_SLOT_ENVIRONMENT: group.environmentMap = id; break;
        case TEXTURE_SLOT_LIGHTMAP: group.lightmap = id; break;
        case TEXTURE_SLOT_BUMP: group.bumpTexture = id; break;
        case TEXTURE_SLOT_NORMAL_MAP:
            group.normalMap = id;
            // Tangent frames are made only while the scene has normal maps switched on; otherwise
            // just the id is stored.
            if (object->scene->normalMaps) {
                object->tangentsWanted = 1;
                FillTangentFrames(object, &surface, &group);
            }
            break;
        default: group.baseTexture = id; break;
        }
    });
}

// Changes the base texture of one group and, unlike SetTexture, does not look at the texture
// coordinates.
void SetGroupTexture(cObject* object, int32_t surface, int32_t group, int32_t texture) {
    if (!TextureUsable(object, texture)) return;
    if (surface < 0 || surface >= object->surfaceCount) return;
    cSurface& target = object->surfaces[surface];
    if (group < 0 || group >= target.groupCount) return;
    target.faceGroups[group].baseTexture = static_cast<int16_t>(texture);
}

void SetBlendMode(cObject* object, int32_t surface, int32_t mode) {
    if (mode == BLEND_MODE_PREMULTIPLIED) return;
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        // An index that matches no surface changes nothing, so no range check is needed.
        if (surface == -1 || surface == s) object->surfaces[s].blendMode = mode;
    }
}

void SetPrograms(cObject* object, int isVertex, int32_t id) {
    // A negative id is refused, so this call can replace a program but not take one away.
    if (!object->scene || !object->scene->programsAvailable || id < 0) return;
    if (isVertex)
        object->vertexProgram = id;
    else
        object->fragmentProgram = id;
}

void ReleaseObject(cObject* object) {
    cScene* scene = object->scene;
    if (object->vertexProgram >= 0) ReleaseProgram(scene, object, object->vertexProgram, 0);
    // One id can stand in both fields; the second test keeps it from being released twice.
    if (object->fragmentProgram >= 0 && object->fragmentProgram != object->vertexProgram)
        ReleaseProgram(scene, object, object->fragmentProgram, 0);
    if (object->glslProgram > 0 && gExt.glUseProgram) {
        // Program 0 is selected first because GL puts off deleting a program that is still
        // current.
        UseSceneGlslProgram(scene, 0);
        ReleaseProgram(scene, object, object->glslProgram, 1);
    }
    // The model's own cube map is made for this object alone (never found
    // again by name); the scene's shared one belongs to the scene.
    if (object->cubeMap > 0 && object->scene && object->cubeMap != object->scene->sceneCubeMap)
        DeleteTexture(object->scene, object->cubeMap);
    // Cleared so that a second call does not delete the same cube map again.
    object->cubeMap = 0;
    FreeMesh(object);
}

cObject* NewObject(cScene* scene, const char* modelName) {
    cObject* object = new cObject();
    // Set before LoadModel, which receives only the object and the name.
    object->scene = scene;
    object->drawMode = scene->drawMode;
    // Objects made during a lightmap run take its settings.
    if (scene->radio) {
        object->lightmapAngle = scene->radio->viewAngle;
        object->polygonDivision = scene->radio->subdivision;
    }
    // A model found in no format leaves the object empty; it keeps its slot.
    if (modelName) LoadModel(object, modelName);
    return object;
}

void FreeObject(cObject* object) {
    object->active = 0;
    // Reads the programs, cube map and mesh from the record, so it has to come before the delete.
    ReleaseObject(object);
    delete object;
}

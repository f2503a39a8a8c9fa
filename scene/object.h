// Scene object operations: transforms, setters of the draw-time modes and
// materials, and the object's own create and free.
#pragma once

#include <cstdint>

#include "core/object.h"
#include "core/transform.h"

struct cScene;

// Pushes the modelview matrix and multiplies the draw-time transform onto
// it; the caller pops.
void ApplyDrawTransform(cObject* object);

// Switches the object on or off. An object switched on is tested against
// the view in the next opaque pass: while off it was never tested, and it
// may have come into view since.
void SetActive(cObject* object, int on);
// Frustum test on or off; either way the object is tested anew.
void SetFrustumTest(cObject* object, int on);

void SetPosition(cObject* object, float x, float y, float z);
void SetRotation(cObject* object, float x, float y, float z);
// Rescales the mesh itself (and the deformer's frames); permanent.
void ScaleGeometry(cObject* object, float sx, float sy, float sz);
void ScaleGeometry(cObject* object, float s);
// 0 counter-clockwise, 1 clockwise; anything else, or the current one
// again, switches culling and the frustum test off.
void SetWinding(cObject* object, int32_t mode);

void SetDiffuse(cObject* object, float r, float g, float b);
void SetAmbient(cObject* object, float r, float g, float b);
void SetSpecular(cObject* object, float r, float g, float b);
void SetShininess(cObject* object, float a, float b, float c);
void SetColor(cObject* object, float r, float g, float b, float a);
void SetAlpha(cObject* object, float a);
// -1 in any channel leaves that channel alone.
void SetGroupColor(cObject* object, int32_t surface, int32_t group, float r, float g, float b,
                   float a);

// slot: 1 environment map, 2 lightmap, 3 bump, 4 normal map, else base.
void SetTexture(cObject* object, int32_t texture, int32_t slot);
void SetGroupTexture(cObject* object, int32_t surface, int32_t group, int32_t texture);
// surface -1: every surface. Mode 9 is ignored.
void SetBlendMode(cObject* object, int32_t surface, int32_t mode);
void SetPrograms(cObject* object, int isVertex, int32_t id);

// Frees the programs and the mesh. The rigid body belongs to the physics
// world and is released before (RemoveRigidBody).
void ReleaseObject(cObject* object);

// The object's own create and free, called by the registry. NewObject
// reads the named model (null: none) into a new object of the scene.
cObject* NewObject(cScene* scene, const char* modelName);
void FreeObject(cObject* object);

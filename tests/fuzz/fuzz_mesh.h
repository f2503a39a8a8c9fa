// The mesh operations that follow every model read, for the model fuzz
// targets.
#pragma once

#include "assets/mesh.h"
#include "core/object.h"
#include "core/scene.h"
#include "fuzz_util.h"
#include "scene/object.h"

// Readies the object a model target reads into: one quiet scene for the
// whole run, with normal maps on so that tangent frames are built.
inline void PrepareFuzzObject(cObject* object) {
    static cScene* scene = [] {
        QuietLog();
        cScene* s = new cScene;
        s->normalMaps = 1;
        return s;
    }();
    object->scene = scene;
    object->tangentsWanted = 1;
}

// What the engine does with a freshly read mesh: bounds, normals both
// windings, tangent frames of every group, a scale, lightmaps dropped; then
// the mesh is freed.
inline void ExerciseMesh(cObject* object) {
    BuildBounds(object);
    BuildNormals(object);
    SetWinding(object, 1);
    SetWinding(object, 0);
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        for (int32_t g = 0; g < surface.groupCount; ++g)
            FillTangentFrames(object, &surface, &surface.faceGroups[g]);
    }
    ScaleGeometry(object, 2.0f, -0.5f, 1.0f);
    ResetLightmaps(object);
    FreeMesh(object);
}

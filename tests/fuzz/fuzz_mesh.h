// The mesh operations that follow every model read, for the model fuzz
// targets.
#pragma once

#include "assets/mesh.h"
#include "core/object.h"
#include "fuzz_util.h"
#include "scene/object.h"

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

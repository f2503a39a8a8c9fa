// Builds small meshes by hand for the mesh and object tests.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/mesh.h"
#include "scene/object.h"

// Appends one surface with one face group to an object without surfaces.
inline void AddTestSurface(cObject* object, const std::vector<float>& positions,
                           const std::vector<int>& indices,
                           const std::vector<float>& texCoords = {}) {
    // Surfaces that are already there are kept: the array is replaced by one that is one entry
    // longer. The copy is shallow, so the inner arrays pass to the new entries and only the old
    // outer array is freed. References to earlier surfaces are invalid after each call.
    const int32_t count = object->surfaceCount + 1;
    cSurface* grown = static_cast<cSurface*>(std::calloc(static_cast<size_t>(count), sizeof(cSurface)));
    if (object->surfaceCount > 0)
        std::memcpy(grown, object->surfaces, sizeof(cSurface) * static_cast<size_t>(object->surfaceCount));
    std::free(object->surfaces);
    object->surfaces = grown;
    object->surfaceCount = count;
    cSurface& surface = grown[count - 1];
    surface.vertexCount = static_cast<int32_t>(positions.size() / 3);
    // Without positions the pointers stay null from calloc and the vertex count is 0.
    if (!positions.empty()) {
        surface.positions = static_cast<float*>(std::malloc(positions.size() * sizeof(float)));
        std::memcpy(surface.positions, positions.data(), positions.size() * sizeof(float));
        surface.vertexNormals = static_cast<float*>(std::calloc(positions.size(), sizeof(float)));
    }
    surface.texCoordCount = static_cast<int32_t>(texCoords.size() / 2);
    if (!texCoords.empty()) {
        surface.texCoords = static_cast<float*>(std::malloc(texCoords.size() * sizeof(float)));
        std::memcpy(surface.texCoords, texCoords.data(), texCoords.size() * sizeof(float));
    }
    AllocateFaceGroups(&surface, 1);
    cFaceGroup& group = surface.faceGroups[0];
    group.faceCount = static_cast<int32_t>(indices.size() / 3);
    if (!indices.empty()) {
        group.indices = static_cast<uint16_t*>(std::malloc(indices.size() * sizeof(uint16_t)));
        // Indices are narrowed to 16 bits but not checked against the vertex count, so a test can
        // pass a bad one on purpose.
        for (size_t i = 0; i < indices.size(); ++i) group.indices[i] = static_cast<uint16_t>(indices[i]);
        // One normal of three floats per face needs as many floats as there are indices: 6 indices
        // make 2 faces and 6 floats.
        group.faceNormals = static_cast<float*>(std::calloc(indices.size(), sizeof(float)));
    }
    for (int i = 0; i < 4; ++i) group.diffuse[i] = 1.0f;
}

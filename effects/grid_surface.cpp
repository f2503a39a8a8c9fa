// Shared by the water and the fluid: finding the grid surface they animate,
// its normals and its triangle list.
#include "effects/grid_surface.h"

#include <cmath>

#include "core/mesh.h"
#include "core/object.h"
#include "core/scene.h"

// Finds a surface to be animated as a square grid, works out its side and rebuilds its normals and
// triangles. A caller looks the surface up first, gets the side from its vertex count, and passes
// both to the two rebuild functions. Those trust the side: it must not exceed GridSide of the
// surface, or BuildGridNormals would run past the vertices. Nothing is kept between calls, and the
// returned pointer leads into the object's own surface array.
cSurface* FindGridSurface(cScene* scene, int32_t object, int32_t surface) {
    if (!scene || object < 0 || object >= MAX_SLOTS) return nullptr;
    cObject* target = scene->objects[object];
    if (!target || surface < 0 || surface >= target->surfaceCount || !target->surfaces)
        return nullptr;
    cSurface* found = &target->surfaces[surface];
    return found->positions ? found : nullptr;
}

// Extra vertices are ignored: 9 and 10 both give side 3, and 16 gives 4.
int32_t GridSide(int32_t vertexCount) {
    if (vertexCount <= 0) return 0;
    return static_cast<int32_t>(std::sqrt(static_cast<double>(vertexCount)));
}

void BuildGridNormals(cSurface* surface, int32_t side) {
    float* normals = surface->vertexNormals;
    const float* p = surface->positions;
    if (!normals || !p || side <= 0) return;
    for (int32_t j = 0; j < side; ++j) {
        for (int32_t i = 0; i < side; ++i) {
            const int32_t k = i + j * side;
            // At a border the missing neighbour is the vertex itself, so the slope is taken over
            // one cell instead of two.
            const float* l = p + 3 * (i > 0 ? k - 1 : k);
            const float* r = p + 3 * (i < side - 1 ? k + 1 : k);
            const float* u = p + 3 * (j > 0 ? k - side : k);
            const float* d = p + 3 * (j < side - 1 ? k + side : k);
            const float a[3] = {d[0] - u[0], d[1] - u[1], d[2] - u[2]};
            const float b[3] = {r[0] - l[0], r[1] - l[1], r[2] - l[2]};
            // The order of the product makes flat ground point up: with D - U = (0, 0, 2) and R -
            // L = (2, 0, 0) the result is (0, 4, 0), scaled to (0, 1, 0).
            float n[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                          a[0] * b[1] - a[1] * b[0]};
            const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Neighbours that coincide or lie on one line give length 0; the normal then stays
            // zero instead of becoming NaN.
            if (length != 0.0f) {
                for (float& c : n) c /= length;
            }
            float* out = normals + 3 * k;
            out[0] = n[0];
            out[1] = n[1];
            out[2] = n[2];
        }
    }
}

int RebuildGridTriangles(cSurface* surface, int32_t side) {
    if (surface->groupCount <= 0 || !surface->faceGroups) return 0;
    cFaceGroup& group = surface->faceGroups[0];
    if (!group.indices || group.faceCount <= 0) return 0;
    // Indices are 16-bit: a vertex above 65535 cannot be named either.
    const int64_t limit = surface->vertexCount < 65536 ? surface->vertexCount : 65536;
    const int64_t faces = group.faceCount;
    auto write = [&](int64_t face, int64_t a, int64_t b, int64_t c) {
        uint16_t* out = group.indices + face * 3;
        // Three equal indices make a triangle without area, so the face count can stay as it is.
        const bool inside = a < limit && b < limit && c < limit;
        out[0] = inside ? static_cast<uint16_t>(a) : 0;
        out[1] = inside ? static_cast<uint16_t>(b) : 0;
        out[2] = inside ? static_cast<uint16_t>(c) : 0;
    };
    // The running q does not skip the row's last column: that quad joins
    // the end of a row to the start of the next.
    for (int64_t q = 0; 2 * q < faces; ++q) {
        // With side 3, q = 0 gives 0, 1, 4 and 0, 4, 3, while q = 2 gives 2, 3, 6 and 2, 6, 5,
        // across the row end.
        write(2 * q, q, q + 1, q + side + 1);
        // An odd face count ends with half a quad; the check keeps the write inside the index
        // array.
        if (2 * q + 1 < faces) write(2 * q + 1, q, q + side + 1, q + side);
    }
    return 1;
}

// Shared by the water and the fluid: finding the grid surface they animate,
// its normals and its triangle list. A grid is side x side vertices stored
// row by row (index = column + row x side), height in y.
#pragma once

#include <cstdint>

struct cScene;
struct cSurface;

// The smallest grid side the water and the fluid accept.
constexpr int32_t MIN_GRID_SIDE = 3;

// Surface surface of object slot object, or null when either is missing or
// the surface has no positions.
cSurface* FindGridSurface(cScene* scene, int32_t object, int32_t surface);
// Whole part of sqrt(vertexCount).
int32_t GridSide(int32_t vertexCount);
// Vertex normals (D - U) x (R - L) from the four grid neighbours, each
// clamped to the vertex itself at the border.
void BuildGridNormals(cSurface* surface, int32_t side);
// Two triangles per quad q (q, q + 1, q + side + 1 and q, q + side + 1,
// q + side) over the first face group's face count. A triangle that would
// name a vertex the surface lacks is written degenerate. Answers 1, or 0
// when the surface has no face group to write.
int RebuildGridTriangles(cSurface* surface, int32_t side);

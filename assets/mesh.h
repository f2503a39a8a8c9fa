// Mesh operations: allocation, normals, bounds, tangent frames and release
// of an object's geometry. They work on the object because normals and
// tangents depend on its winding and its tangents-wanted flag.
#pragma once

#include "core/mesh.h"

struct cObject;

// Writes the eight corners of the box (min, max) in the fixed order.
void WriteBoxCorners(float box[8][3], const float minimum[3], const float maximum[3]);

// Allocates count zero-filled surfaces (the object must hold none).
// Answers 1, or 0 when the allocation failed.
int AllocateSurfaces(cObject* object, int32_t count);
// Allocates count zero-filled face groups in a surface. Answers 1 or 0.
int AllocateFaceGroups(cSurface* surface, int32_t count);

// Face normals, then vertex normals of every surface; then tangent frames
// when they are wanted.
void BuildNormals(cObject* object);
void BuildFaceNormals(cObject* object);
void BuildVertexNormals(cObject* object);
// Local boxes of every surface and of the object, from truncated
// coordinates.
void BuildBounds(cObject* object);
// Does nothing unless the scene's normal mapping and the object's
// tangents-wanted flag are both on; otherwise (re)builds every group's
// tangents and binormals.
void BuildTangentFrames(cObject* object);
// The same without the switches, for one face group (callers that have
// already decided tangents are wanted).
void FillTangentFrames(cObject* object, cSurface* surface, cFaceGroup* group);
// Frees every group's lightmap corner records; texture ids stay.
void ResetLightmaps(cObject* object);
// Frees every array of every surface and group, then the surface array;
// the object is left with no surfaces.
void FreeMesh(cObject* object);
void FreeFaceGroup(cFaceGroup* group);
// A reader's finished mesh replaces the object's: the object's own is freed
// and from is left with no surfaces.
void TakeOverMesh(cObject* object, cObject* from);

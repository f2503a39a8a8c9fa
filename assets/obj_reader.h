// Wavefront OBJ reader: positions, texture coordinates and triangles.
// Every block of "v" lines followed by "f" lines becomes one surface with
// one face group. Faces that do not parse to three numbers, or whose
// vertices fall outside their block, are dropped.
#pragma once

#include <cstdio>

struct cObject;

// Fills the object's mesh from the file at path (any previous mesh is
// freed). False only when the file cannot be opened (or memory runs out).
// Face lines it dropped are counted in one warning per file.
bool ReadObj(cObject* object, const char* path);
// The same from an open text stream; the caller closes it.
bool ReadObjStream(cObject* object, FILE* file);

// Drawing of one face group of an object, inside the object draw: the
// surface's arrays, the material and the blend function are already set.
#pragma once

struct cObject;

// Base texture on unit 0 (texturing off when the group has none), then the
// group's triangles with the object's primitive; counts the triangles.
void DrawFaceGroup(cObject* object, int surface, int group);

// GL name of an in-use texture-table entry, 0 for none or an unused id.
unsigned int TextureGLName(const cObject* object, int id);

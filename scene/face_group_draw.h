// Drawing of one face group of an object, inside the object draw: the
// surface's arrays, the material and the blend function are already set.
#pragma once

struct cObject;

// The group's texturing passes: DOT3 normal map (and specular highlight)
// alone; or emboss bump and a light map with its own corner coordinates
// first, then the main pass with the base texture on unit 0 (texturing off
// when the group has none), the light map on unit 1 and the environment map
// on unit 2, modulated twice over what the first passes drew. Counts the
// triangles; ends with unit 0 active, 2D texturing on, GL_MODULATE and the
// blend function GL_SRC_ALPHA / GL_ONE_MINUS_SRC_ALPHA (blending may stay
// on for the caller to turn off).
void DrawFaceGroup(cObject* object, int surface, int group);


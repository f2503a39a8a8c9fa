// Drawing of scene objects with the fixed-function pipeline, and the
// frustum tests shared by the object passes, flares and particles.
#pragma once

#include <cstdint>

struct cObject;
struct cScene;

// Full draw of the scene passes: pass 0 opaque groups, 1 transparent ones.
// The caller has the surface arrays on (SetClientArrays(SURFACE_ARRAYS)),
// 2D texturing on and blending off. Answers 1 when drawn, 0 when the object
// is inactive (GL untouched) or out of view. Its lighting, culling, fog and
// shading stay for the next object; the pass puts them back at its end.
int DrawObject(cObject* object, int pass);

// One pass over the object slots below the count less the overlay's share:
// pass 0 draws every object without a CSG mark, pass 1 every object with
// transparent face groups. Ends at the resting GL state.
void DrawObjectPass(cScene* scene, int pass);

// Single-texture draw of the auxiliary views. mode -1: untextured
// silhouette, black when black is 1, else each group's diffuse colour;
// mode 0..4: each group with one texture (0 base, 1 environment map,
// 2 lightmap, 3 bump, 4 normal map). Always re-tests the frustum and
// draws every group whatever its alpha. Mode -1 culls as the caller set;
// the other modes with the object's winding. Ends at the resting GL state.
int DrawObjectPlain(cObject* object, int mode, int black = 0);

// Recomputes inView of the object and, when it is in view, of its
// surfaces. Objects without a frustum test are always in view.
void ObjectInFrustum(cObject* object);

// Against the current scene's frustum planes (gScene).
int BoxInFrustum(const float corners[8][3]);
int PointInFrustum(const float point[3]);

// The same tests against given planes (a, b, c, d): a point is inside a
// plane when a x + b y + c z + d > 0, strictly.
int PointInPlanes(const float planes[6][4], const float point[3]);
// 0 as soon as one plane has no corner on its inner side.
int BoxInPlanes(const float planes[6][4], const float corners[8][3]);

// Blend factors (source, destination) of a surface blend mode, for the
// full draw and for the plain draw.
void FullDrawBlendFactors(int32_t mode, uint32_t* source, uint32_t* destination);
void PlainDrawBlendFactors(int32_t mode, uint32_t* source, uint32_t* destination);

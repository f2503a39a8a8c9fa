// Stencil shadow volumes cast by an object from the scene's lights.
#pragma once

#include <cstdint>

#include "core/shadow.h"

struct cFaceGroup;
struct cScene;
struct cSurface;

// The record's own create and free, called by the registry. A negative
// geometry object (taken as 16 bits) means the transform object. Creation
// computes the caster's edge adjacency.
cShadow* NewShadow(cScene* scene, int32_t transformObject, int32_t geometryObject);
void FreeShadow(cShadow* shadow);

// Names the objects again (geometry negative: the transform object) and
// recomputes the adjacency.
void DefineShadowObjects(cShadow* shadow, int32_t transformObject, int32_t geometryObject);
// Arms the shadow when shadows are on, the scene has lights and the
// geometry object exists. Answers 1 when armed, else 0 (nothing changes).
int ActivateShadow(cShadow* shadow);
void SetShadowExtrude(cShadow* shadow, int32_t extrude);
void SetShadowIgnoreLightState(cShadow* shadow, int ignore);

// Neighbour faces of every face group of the geometry object. Answers the
// number of groups that got adjacency; 0 when the object is missing.
int BuildAdjacency(cShadow* shadow);
// The neighbour face across each edge of one group (positions compared
// exactly, in either direction); every face gets facesLight 0xFF. Faces
// with a corner outside the surface have no neighbours. Answers 1, or 0
// when the group has no faces or memory ran out.
int BuildGroupAdjacency(const cSurface* surface, cFaceGroup* group);

// Silhouette quads of the geometry object from every light, in the
// transform object's frame. Pure computation, no GL. Empty unless active
// and both objects exist.
void BuildVolume(cShadow* shadow);

// The scene pass's share: every shadow's stencil counts, then one
// darkening quad with the last shadow's colour. Ends at the resting state.
void DrawShadowPass(cScene* scene);
// One shadow's stencil counts (rebuilding its volume when its transform
// object moved); the caller has depth writes, lighting and texturing off.
// Ends at the resting state. Answers 1 when a volume was counted.
int DrawShadowVolume(cShadow* shadow);
// Darkens every pixel whose stencil count is not 0.
void DrawShadowDarkening(const cShadow* shadow);

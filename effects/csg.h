// Stencil CSG: intersection and difference of two objects.
#pragma once

#include <cstdint>

#include "core/csg.h"

struct cScene;

// The record's own create and free, called by the registry. Free clears
// the CSG mark of each object it names that still exists.
cCSG* NewCSG(cScene* scene, int32_t first, int32_t second);
void FreeCSG(cCSG* csg);

// While shadows are on and both objects exist below the object count:
// marks both (the opaque pass leaves them out) and arms the pairing.
// Answers 1 when armed, else 0 (nothing changes).
int ArmCSG(cCSG* csg);

// Draws an armed pairing: opmode 1 the common part of both objects,
// opmode 0 the first with the second cut out. A pairing whose object slot
// has become empty is skipped. Leaves the second object inactive.
void DrawCSG(cCSG* csg);
// Every pairing of the scene, then the resting state.
void DrawCSGPass(cScene* scene);

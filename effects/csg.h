// Stencil CSG: intersection and difference of two objects.
#pragma once

#include <cstdint>

#include "core/csg.h"

struct cScene;

// The record's own create and free, called by the registry. Free clears
// the CSG mark of each object it names that still exists.
cCSG* NewCSG(cScene* scene, int32_t first, int32_t second);
void FreeCSG(cCSG* csg);

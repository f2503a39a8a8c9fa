// Water surfaces: a spring network over one grid surface of an object.
#pragma once

#include <cstdint>

#include "core/water.h"

struct cScene;

// The record's own create and free, called by the registry.
cWater* NewWater(cScene* scene);
void FreeWater(cWater* water);

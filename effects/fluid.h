// Fluid height fields: the wave equation over one grid surface of an object.
#pragma once

#include <cstdint>

#include "core/fluid.h"

struct cScene;

// The record's own create and free, called by the registry.
cFluide* NewFluid(cScene* scene, int32_t object);
void FreeFluid(cFluide* fluid);

// Fluid height fields: the wave equation over one grid surface of an object.
#pragma once

#include <cstdint>

#include "core/fluid.h"

struct cScene;

// The record's own create and free, called by the registry. A new record
// is attached at once to surface 0 of object slot object, when it can be.
cFluide* NewFluid(cScene* scene, int32_t object);
void FreeFluid(cFluide* fluid);

// Attaches once: answers 1 when attached (now or before), 0 when the
// object or surface is missing or is no grid of at least 3 x 3 vertices.
int AttachFluid(cFluide* fluid, int32_t object, int32_t surface);
// Advances the phase and, when due, one step of the wave equation.
void UpdateFluid(cFluide* fluid);
// Every fluid record of the scene, in slot order.
void UpdateFluids(cScene* scene);
// Makes the cell at column + row x side a sine source; an index outside
// the cells does nothing.
void AddFluidImpulse(cFluide* fluid, int32_t row, int32_t column, float amplitude, float frequency);
// Sets the height of the surface vertex at column + row x side; an index
// outside the surface does nothing.
void AddFluidPerturbation(cFluide* fluid, int32_t row, int32_t column, float value);
// Rewrites the first face group's triangles for the grid. Answers 1 or 0.
int RebuildFluidTriangles(cFluide* fluid);

// Water surfaces: a spring network over one grid surface of an object.
#pragma once

#include <cstdint>

#include "core/water.h"

struct cScene;

// The record's own create and free, called by the registry.
cWater* NewWater(cScene* scene);
void FreeWater(cWater* water);

// Attaches to surface surface of object slot object: answers 1, or 0 when
// the object or surface is missing or is no grid of at least 3 x 3
// vertices (the record is then left as it was).
int AttachWater(cWater* water, int32_t object, int32_t surface);
// One simulation step when due, with a drop when one is due.
void UpdateWater(cWater* water);
// Every water record of the scene, in slot order.
void UpdateWaters(cScene* scene);
// Raises the vertices of one drop at (dropX, dropY), random where below 0.
void DropWater(cWater* water);
// Rewrites the first face group's triangles for the grid. Answers 1 or 0.
int RebuildWaterTriangles(cWater* water);

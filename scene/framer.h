// Key-frame paths: move an object or the camera along a curve through keys.
#pragma once

#include <cstdint>

#include "core/framer.h"

struct cScene;

// The record's own create and free, called by the registry.
cFramer* NewFramer(cScene* scene);
void FreeFramer(cFramer* framer);

// Appends count keys with zero pose, each step frames after the previous
// one (the first key of a path is at frame 0). Keys stop at the 16-bit
// key count. Answers the number of keys added.
int32_t AddKeys(cFramer* framer, int32_t count, int16_t step);
// Appends the closing key once and computes the tangents; restarts the
// path at frame 0. Does nothing below two keys.
void PreparePath(cFramer* framer);
// One step when due: answers 1 and the pose when a new one was produced.
int StepPath(cFramer* framer, float position[3], float rotation[3]);
// Steps every path of the scene and moves the camera or its object.
void UpdatePaths(cScene* scene);

// Debug drawing of the keys (geometry display mode 4): one path, or every
// path of the scene. Leaves the resting GL state.
void DrawPathDebug(cFramer* framer);
void DrawPathsDebug(cScene* scene);

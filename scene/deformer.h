// Deformers: spin, move, scale and recolour an object over time and play
// its vertex frames.
#pragma once

#include <cstdint>

#include "core/deform.h"

struct cObject;
struct cScene;

// The record's own create and free, called by the registry. Freeing also
// drops the deformer link of the object whose frames it held.
cDeform* NewDeformer(cScene* scene);
void FreeDeformer(cDeform* deform);

// One step when due (scale, colour, spin, move, then one frame step).
void UpdateDeformer(cDeform* deform);
// Every deformer of the scene, in slot order.
void UpdateDeformers(cScene* scene);

// Vertex frames are filled from the object itself: shape its first surface
// (vertex commands, scaling) and store the current positions as the next
// frame. The object is linked to the deformer, so "range" reaches it.
// Answers the new frame's index, or -1 when the object has no first
// surface or its vertex count differs from the frames already stored.
int32_t StoreDeformerFrame(cDeform* deform);
// Drops every stored frame and stops the frame animation.
void ClearDeformerFrames(cDeform* deform);
// The played range of the deformer linked to the object ("range"): speed
// is in hundredths of a frame per step. Does nothing without a linked
// deformer or without stored frames.
void SetFrameRange(cObject* object, int32_t first, int32_t last, int32_t speed);

// Lens flares: sprites at positions or object vertices, with ghosts.
#pragma once

#include <cstdint>

#include "core/flare.h"

struct cScene;

// The record's own create and free, called by the registry.
cFlare* NewFlare(cScene* scene);
void FreeFlare(cFlare* flare);

// 0, 1 or 2; 2 becomes 1 without the scene's depth read-back. Other values
// change nothing.
void SetFlareOcclusion(cFlare* flare, int32_t mode);
// fadeInterval = s, fadeStep = 255 / s; 0 changes neither.
void SetFlareFadeSpeed(cFlare* flare, int16_t s);
// Appends a sprite frame; answers the new frame total, 0 when full.
int AddFlareFrame(cFlare* flare, int16_t texture);
// Appends an attachment on object's surface and vertex with a zero offset;
// answers the new count, 0 when full.
int AddFlareAttachment(cFlare* flare, int32_t object, int32_t surface, int32_t vertex);
// Offset of attachment index (0..998), each value as a 16-bit whole number.
// Answers 1, or 0 for a bad index.
int SetFlareOffset(cFlare* flare, int32_t index, float x, float y, float z);

// One flare in the additive pass; leaves the pass state as it found it.
void DrawFlare(cFlare* flare);
// Every existing flare of the scene, in slot order.
void DrawFlares(cScene* scene);

// Rim vertices of a ghost circle of the given segments (0 when none).
int GhostRimVertexCount(int segments);

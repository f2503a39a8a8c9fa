// Texture graphics: frame animation, scrolling and render to texture (a 2D
// texture of a face group, or the six faces of a dynamic cube map).
#pragma once

#include <cstdint>

#include "core/texgfx.h"
#include "effects/post_effects.h"

struct cScene;
struct cObject;
struct cFaceGroup;

// The record's own create and free, called by the registry.
cTexgfx* NewTexgfx(cScene* scene);
void FreeTexgfx(cTexgfx* texgfx);

// The target that renders into the six faces of the object's cube map.
constexpr int32_t TEXGFX_CUBE_TARGET = 999;

// Commands: "addtex" appends a frame (answers 0 when all 999 are taken),
// "target" falls back to the environment map without cube maps.
int AddTexgfxFrame(cTexgfx* texgfx, int16_t slot);
void SetTexgfxTarget(cTexgfx* texgfx, int32_t target, int cubeMapsOffered);

// The object, surface and face group the record names, or null when an
// index is outside its table or the slot is empty (the record then does
// nothing).
cObject* TexgfxObject(const cTexgfx* texgfx);
cFaceGroup* TexgfxGroup(const cTexgfx* texgfx);

// The face-group texture an animation frame is written into, and the
// texture slot the 2D rendering writes (0 none; may name a bad slot, which
// the pass refuses).
int16_t* AnimatedTexture(cFaceGroup* group, int32_t target);
int RenderedTextureSlot(const cFaceGroup* group, int32_t target);

// Update step of one record: animation, then scrolling, each at most once
// per call when the frame clock is past its time.
void UpdateTexgfx(cTexgfx* texgfx);
// Every record below the count (the update pass).
void UpdateTexgfxs(cScene* scene);
// Render pass of one record when it is due; answers 1 when it drew.
int RenderTexgfxView(cTexgfx* texgfx, const cFramePasses* passes);
// Every record below the count whose rendering is armed, in table order.
void RenderTexgfxViews(cScene* scene, const cFramePasses* passes);

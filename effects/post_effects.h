// Screen-space effects: image trails (blur), glow, bloom and the screen
// fade. Every intermediate image is drawn into the back buffer and copied
// into a texture, so the effects run on any GL 1.x driver.
#pragma once

#include <cstdint>

#include "core/post_effects.h"

struct cScene;

// The frame's own passes, handed down by the main loop, which lies above
// the effects.
struct cFramePasses {
    void (*scenePass)();
    void (*additivePass)();
    void (*setUpEye)(cScene* scene, int right);
};

// The records' own create and free, called by the registry. Free deletes
// the textures the effect made.
cBlur* NewBlur(cScene* scene);
void FreeBlur(cBlur* blur);
cGlow* NewGlow(cScene* scene);
void FreeGlow(cGlow* glow);
cBloom* NewBloom(cScene* scene);
void FreeBloom(cBloom* bloom);

// Switches the bloom on only where the driver has multitexturing and the
// combiners its threshold needs; otherwise it stays off.
void SetBloomActive(cBloom* bloom, int on);

// Frame start, in this order (the blur after the clear).
void GlowPrePass(cScene* scene, const cFramePasses* passes);
void BloomPrePass(cScene* scene, const cFramePasses* passes);
void BlurBackgroundPass(cScene* scene);
// Frame end, before the debug geometry: glow add, bloom add (or the screen
// copy of the full-screen bloom), blur capture.
void PostEffectEndPasses(cScene* scene);
void GlowAddPass(cScene* scene);
void BloomAddPass(cScene* scene);
void BlurCapturePass(cScene* scene);
// The full-screen bloom's work after the buffer swap, shown a frame later.
void BloomAfterSwapPass(cScene* scene);

// The "fade" command: starts a fade when none runs; a running fade is not
// restarted but drawn and stepped once more.
void StartFade(cScene* scene, float r, float g, float b, float alpha, float step);
// Draws the fade quad and takes at most one step; the fade ends when its
// opacity leaves the open range (0, 1).
void FadePass(cScene* scene);

// Pure parts.
// Side of a square work texture: the largest power of two within the
// requested size (64 .. 4096, as the texture manager counts), the window's
// smaller side and the driver's largest texture. 0 when the window is empty.
int EffectTextureSide(int requested, int windowWidth, int windowHeight, int maxTextureSize);
// Blur copies per direction are capped so a wild count cannot stall a frame.
constexpr int MAX_BLUR_COPIES = 64;
// Offset (in steps) of the first copy of an offset blur of n copies.
int FirstBlurCopy(int copies);
// One fade step at frame clock now: answers 1 when a step was taken.
int StepFade(cScene* scene, uint32_t now);

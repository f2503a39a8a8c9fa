// Screen-space effects: image trails (blur), glow and bloom.
#pragma once

#include "core/post_effects.h"

struct cScene;

// The records' own create and free, called by the registry. Free deletes
// the textures the effect made.
cBlur* NewBlur(cScene* scene);
void FreeBlur(cBlur* blur);
cGlow* NewGlow(cScene* scene);
void FreeGlow(cGlow* glow);
cBloom* NewBloom(cScene* scene);
void FreeBloom(cBloom* bloom);

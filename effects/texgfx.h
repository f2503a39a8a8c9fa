// Texture graphics: frame animation, scrolling and render to texture.
#pragma once

#include <cstdint>

#include "core/texgfx.h"

struct cScene;

// The record's own create and free, called by the registry.
cTexgfx* NewTexgfx(cScene* scene);
void FreeTexgfx(cTexgfx* texgfx);

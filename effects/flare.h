// Lens flares: sprites at positions or object vertices, with ghosts.
#pragma once

#include <cstdint>

#include "core/flare.h"

struct cScene;

// The record's own create and free, called by the registry.
cFlare* NewFlare(cScene* scene);
void FreeFlare(cFlare* flare);

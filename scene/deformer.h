// Deformers: spin, move, scale and recolour an object over time and play
// its vertex frames.
#pragma once

#include <cstdint>

#include "core/deform.h"

struct cScene;

// The record's own create and free, called by the registry.
cDeform* NewDeformer(cScene* scene);
void FreeDeformer(cDeform* deform);

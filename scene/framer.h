// Key-frame paths: move an object or the camera along a curve through keys.
#pragma once

#include <cstdint>

#include "core/framer.h"

struct cScene;

// The record's own create and free, called by the registry.
cFramer* NewFramer(cScene* scene);
void FreeFramer(cFramer* framer);

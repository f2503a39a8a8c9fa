// Stencil shadow volumes cast by an object from the scene's lights.
#pragma once

#include <cstdint>

#include "core/shadow.h"

struct cScene;

// The record's own create and free, called by the registry. A negative
// geometry object (taken as 16 bits) means the transform object.
cShadow* NewShadow(cScene* scene, int32_t transformObject, int32_t geometryObject);
void FreeShadow(cShadow* shadow);

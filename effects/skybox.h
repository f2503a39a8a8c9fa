// The sky box: six textured squares around the viewer.
#pragma once

#include <cstdint>

#include "core/skybox.h"

struct cScene;

// The record's own create and free, called by the registry.
cSkybox* NewSkybox(cScene* scene);
void FreeSkybox(cSkybox* skybox);

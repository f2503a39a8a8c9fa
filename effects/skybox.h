// The sky box: six textured squares around the viewer.
#pragma once

#include <cstdint>

#include "core/skybox.h"

struct cScene;

// The record's own create and free, called by the registry.
cSkybox* NewSkybox(cScene* scene);
void FreeSkybox(cSkybox* skybox);

// Loads the six faces name_top ... name_front into consecutive slots and
// makes the first the box's; answers that slot, or 0 (box unchanged).
int16_t LoadSkyboxTextures(cSkybox* skybox, const char* name);

// Draws the box around the eye, turned with the camera but not moved with
// it, without depth writes. Nothing while inactive. Ends at rest.
void DrawSkybox(cSkybox* skybox);

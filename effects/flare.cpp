// Lens flares: sprites at positions or object vertices, with ghosts.
#include "effects/flare.h"

#include "core/scene.h"

cFlare* NewFlare(cScene* scene) {
    cFlare* flare = new cFlare();
    flare->scene = scene;
    flare->nextFrameTime = static_cast<int32_t>(scene->frameClock + 10);
    flare->nextFadeTime = static_cast<int32_t>(scene->frameClock + 10);
    flare->occlusion = scene->flareDepthTest ? 2 : 1;
    return flare;
}

void FreeFlare(cFlare* flare) {
    flare->active = 0;
    delete flare;
}

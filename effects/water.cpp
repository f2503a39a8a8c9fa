// Water surfaces: a spring network over one grid surface of an object.
#include "effects/water.h"

#include <cstdlib>

#include "core/scene.h"

cWater* NewWater(cScene* scene) {
    cWater* water = new cWater();
    water->scene = scene;
    water->nextDropTime = static_cast<int32_t>(scene->frameClock + 10);
    water->nextUpdateTime = static_cast<int32_t>(scene->frameClock + 10);
    return water;
}

void FreeWater(cWater* water) {
    water->active = 0;
    std::free(water->velocity);
    std::free(water->force);
    delete water;
}

// Key-frame paths: move an object or the camera along a curve through keys.
#include "scene/framer.h"

#include <cstdlib>

#include "core/scene.h"

cFramer* NewFramer(cScene* scene) {
    cFramer* framer = new cFramer();
    framer->scene = scene;
    framer->nextStepTime = static_cast<int32_t>(scene->frameClock);
    return framer;
}

void FreeFramer(cFramer* framer) {
    framer->active = 0;
    std::free(framer->keys);
    delete framer;
}

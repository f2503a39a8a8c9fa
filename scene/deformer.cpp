// Deformers: spin, move, scale and recolour an object over time and play
// its vertex frames.
#include "scene/deformer.h"

#include <cstdlib>

#include "core/scene.h"

cDeform* NewDeformer(cScene* scene) {
    cDeform* deform = new cDeform();
    deform->scene = scene;
    deform->nextStepTime = static_cast<int32_t>(scene->frameClock + 10);
    return deform;
}

void FreeDeformer(cDeform* deform) {
    deform->active = 0;
    std::free(deform->frames);
    delete deform;
}

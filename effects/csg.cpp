// Stencil CSG: intersection and difference of two objects.
#include "effects/csg.h"

#include "core/object.h"
#include "core/scene.h"

namespace {

void ClearCsgMark(cScene* scene, int32_t index) {
    if (index >= 0 && index < MAX_SLOTS && scene->objects[index]) scene->objects[index]->csgMark = 0;
}

}  // namespace

cCSG* NewCSG(cScene* scene, int32_t first, int32_t second) {
    cCSG* csg = new cCSG();
    csg->scene = scene;
    csg->first = static_cast<int16_t>(first);
    csg->second = second;
    return csg;
}

void FreeCSG(cCSG* csg) {
    ClearCsgMark(csg->scene, csg->first);
    ClearCsgMark(csg->scene, csg->second);
    delete csg;
}

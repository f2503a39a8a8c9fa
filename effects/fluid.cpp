// Fluid height fields: the wave equation over one grid surface of an object.
#include "effects/fluid.h"

#include <cstdlib>

#include "core/scene.h"

cFluide* NewFluid(cScene* scene, int32_t object) {
    cFluide* fluid = new cFluide();
    fluid->scene = scene;
    // Attaching the record to surface 0 of the object happens here once
    // the height field is stepped.
    (void)object;
    return fluid;
}

void FreeFluid(cFluide* fluid) {
    fluid->active = 0;
    std::free(fluid->cells);
    delete fluid;
}

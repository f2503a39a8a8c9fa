// Stencil shadow volumes cast by an object from the scene's lights.
#include "effects/shadow.h"

#include <GL/gl.h>

#include "core/scene.h"

cShadow* NewShadow(cScene* scene, int32_t transformObject, int32_t geometryObject) {
    cShadow* shadow = new cShadow();
    shadow->scene = scene;
    const int16_t geometry = static_cast<int16_t>(geometryObject);
    shadow->geometryObject = geometry < 0 ? transformObject : geometry;
    shadow->transformObject = transformObject;
    // The edge adjacency of the caster is computed here once volumes are
    // built.
    return shadow;
}

void FreeShadow(cShadow* shadow) {
    shadow->active = 0;
    if (shadow->displayList != 0) glDeleteLists(shadow->displayList, 1);
    delete shadow;
}

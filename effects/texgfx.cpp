// Texture graphics: frame animation, scrolling and render to texture.
#include "effects/texgfx.h"

#include "core/scene.h"

cTexgfx* NewTexgfx(cScene* scene) {
    cTexgfx* texgfx = new cTexgfx();
    texgfx->scene = scene;
    texgfx->nextFrameTime = static_cast<int32_t>(scene->frameClock + 10);
    texgfx->nextShiftTime = static_cast<int32_t>(scene->frameClock + 10);
    texgfx->nextRenderTime = static_cast<int32_t>(scene->frameClock + 10);
    return texgfx;
}

void FreeTexgfx(cTexgfx* texgfx) {
    texgfx->active = 0;
    delete texgfx;
}

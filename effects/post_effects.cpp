// Screen-space effects: image trails (blur), glow and bloom.
#include "effects/post_effects.h"

#include "assets/texture.h"
#include "core/scene.h"

namespace {

// Texture slots 1..254 belong to the effect that made them; 0 is the font.
void FreeEffectTexture(cScene* scene, int32_t* id) {
    if (*id > 0 && *id < MAX_TEXTURES) DeleteTexture(scene, *id);
}

}  // namespace

cBlur* NewBlur(cScene* scene) {
    cBlur* blur = new cBlur();
    blur->scene = scene;
    return blur;
}

void FreeBlur(cBlur* blur) {
    blur->active = 0;
    FreeEffectTexture(blur->scene, &blur->frameTexture);
    delete blur;
}

cGlow* NewGlow(cScene* scene) {
    cGlow* glow = new cGlow();
    glow->scene = scene;
    return glow;
}

void FreeGlow(cGlow* glow) {
    glow->active = 0;
    FreeEffectTexture(glow->scene, &glow->glowTexture);
    delete glow;
}

cBloom* NewBloom(cScene* scene) {
    cBloom* bloom = new cBloom();
    bloom->scene = scene;
    return bloom;
}

void FreeBloom(cBloom* bloom) {
    bloom->active = 0;
    FreeEffectTexture(bloom->scene, &bloom->bloomTexture);
    FreeEffectTexture(bloom->scene, &bloom->screenTexture);
    delete bloom;
}

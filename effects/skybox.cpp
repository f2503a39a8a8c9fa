// The sky box: six textured squares around the viewer.
#include "effects/skybox.h"

#include "core/scene.h"

cSkybox* NewSkybox(cScene* scene) {
    cSkybox* skybox = new cSkybox();
    skybox->scene = scene;
    skybox->halfSize = static_cast<int32_t>(scene->farClip) / 2;
    return skybox;
}

void FreeSkybox(cSkybox* skybox) {
    skybox->active = 0;
    delete skybox;
}

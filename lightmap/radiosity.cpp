// The lightmap run: its record's create and free.
#include "lightmap/radiosity.h"

#include <GL/gl.h>

#include <cstdlib>

#include "assets/texture.h"
#include "core/scene.h"
#include "platform/platform.h"

cRadio* NewRadio(cScene* scene) {
    cRadio* radio = new cRadio();
    radio->scene = scene;
    const uint8_t switches[6] = {scene->bumpMaps, scene->lightmaps, scene->multisample,
                                 scene->environmentMaps, scene->shadowsEnabled, scene->normalMaps};
    for (int i = 0; i < 6; ++i) radio->savedSwitches[i] = switches[i];
    for (int a = 0; a < 3; ++a) {
        radio->savedCameraPosition[a] = scene->cameraPosition[a];
        radio->savedCameraRotation[a] = scene->cameraRotation[a];
    }
    radio->lock = PlatformCreateLock();
    // The rest of a run's set-up (object settings, GL state, the weighting
    // quad) joins here with the lightmap builder.
    return radio;
}

// The run's own finish (textures exchanged back, files written, scene
// restored) joins here with the lightmap builder; what the record itself
// holds is freed below.
void FreeRadio(cRadio* radio) {
    if (radio->quadList != 0) glDeleteLists(radio->quadList, 1);
    if (radio->weightTexture > 0 && radio->weightTexture < MAX_TEXTURES)
        DeleteTexture(radio->scene, radio->weightTexture);
    std::free(radio->samples);
    std::free(radio->readBack);
    for (uint8_t* pixels : radio->lightmapPixels) std::free(pixels);
    if (radio->lock) PlatformDeleteLock(radio->lock);
    delete radio;
}

// Companion-texture naming of face groups: a base name and its "_LITE",
// "_ENV", "_NORMAL", "_SPECULAR" and "_BUMP" companions.
#include <GL/gl.h>

#include <string>

#include "core/scene.h"
#include "assets/mesh.h"
#include "assets/texture.h"
#include "core/object.h"

// Fills one face group's texture ids from a base name. After the index checks it zeroes the ids,
// loads the base, then tries the companions the scene's switches allow. The bump pair comes last
// because it is wanted only when no normal map was found.
void AssignGroupTextures(cObject* object, int surface, int group, const char* name) {
    if (!object || surface < 0 || surface >= object->surfaceCount || !object->surfaces) return;
    cSurface* s = &object->surfaces[surface];
    if (group < 0 || group >= s->groupCount || !s->faceGroups) return;
    cFaceGroup* g = &s->faceGroups[group];
    g->baseTexture = 0;
    g->bumpTexture = 0;
    g->invertedBumpTexture = 0;
    g->normalMap = 0;
    g->specularMap = 0;
    g->environmentMap = 0;
    g->lightmap = 0;
    g->transparent = 0;
    if (!name) return;
    cScene* scene = object->scene;
    if (!scene) return;

    const std::string base = name;
    g->baseTexture = LoadTexture(scene, name, GL_REPEAT);
    if (g->baseTexture != 0 && scene->textures[g->baseTexture].components == 4) {
        g->transparent = 1;
        object->transparent = 1;
    }
    if (scene->lightmaps)
        g->lightmap = LoadCompanionTexture(scene, (base + "_LITE").c_str(), GL_REPEAT);
    if (scene->environmentMaps)
        g->environmentMap = LoadCompanionTexture(scene, (base + "_ENV").c_str(), GL_REPEAT);
    if (scene->normalMaps) {
        g->normalMap = LoadCompanionTexture(scene, (base + "_NORMAL").c_str(), GL_REPEAT);
        // The "_SPECULAR" image stands in for the missing normal map, so both ids then name the
        // same slot.
        if (g->normalMap == 0) {
            g->normalMap = LoadCompanionTexture(scene, (base + "_SPECULAR").c_str(), GL_REPEAT);
            g->specularMap = g->normalMap;
        }
        if (g->normalMap != 0) object->tangentsWanted = 1;
    }
    if (scene->bumpMaps && g->normalMap == 0) {
        g->bumpTexture = LoadBumpPair(scene, (base + "_BUMP").c_str());
        // The inverse sits in the slot after the first: pair 12 gives 13. The test keeps a failed
        // load, 0, from turning into id 1.
        if (g->bumpTexture != 0) g->invertedBumpTexture = static_cast<int16_t>(g->bumpTexture + 1);
    }
}

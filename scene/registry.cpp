/*
 * Creates and deletes the records of a scene, which live in fixed tables of pointers or, for
 * effects such as the skybox, in a single pointer. A table create takes the lowest free slot,
 * stores the record, raises the table's count if needed and answers the slot, or -1 when the table
 * is full. A delete frees what the record owns, clears the slot and lowers the count to just above
 * the highest record left. Records never move, so a slot number stays valid until its record is
 * deleted. Counts are loop limits, not numbers of records, so loops over a table must test for
 * null.
 */
#include "scene/registry.h"

#include <GL/gl.h>
#include <cstdlib>

#include "app/scene_context.h"
#include "assets/model.h"
#include "assets/text.h"
#include "assets/texture.h"
#include "command/command_queue.h"
#include "effects/flare.h"
#include "effects/fluid.h"
#include "effects/particle.h"
#include "effects/post_effects.h"
#include "effects/shadow.h"
#include "effects/skybox.h"
#include "effects/texgfx.h"
#include "effects/water.h"
#include "lightmap/radiosity.h"
#include "scene/csg.h"
#include "scene/deformer.h"
#include "scene/framer.h"
#include "scene/light.h"
#include "scene/object.h"

namespace {

// With slots 0 and 2 taken this answers 1, so holes left by deletes are filled before the table
// grows.
template <typename T>
int LowestFreeSlot(T* const* table, int capacity) {
    for (int i = 0; i < capacity; ++i) {
        if (!table[i]) return i;
    }
    return -1;
}

// Filling a hole leaves the count alone: with a count of 5, slot 2 keeps it at 5, while slot 5
// raises it to 6.
void RaiseCount(int32_t* count, int index) {
    if (index >= *count) *count = index + 1;
}

// One above the highest occupied slot; an empty table keeps its count.
template <typename T>
void Recount(T* const* table, int capacity, int32_t* count) {
    // Searches from the top for the first record. With slots 0, 1 and 4 in use, deleting 4 brings
    // the count from 5 to 2, while deleting 1 leaves it at 5.
    for (int i = capacity - 1; i >= 0; --i) {
        if (table[i]) {
            *count = i + 1;
            return;
        }
    }
}

bool InTable(int index, int capacity) { return index >= 0 && index < capacity; }

// Texture slots 1..254 belong to the effect that made them; 0 is the font.
void FreeEffectTexture(cScene* scene, int32_t* id) {
    // The id is not reset, because each caller goes on to delete the record that holds it.
    if (*id > 0 && *id < MAX_TEXTURES) DeleteTexture(scene, *id);
}

// ---- release of what each record owns, then the record itself

void FreeObject(cObject* object) {
    object->active = 0;
    ReleaseObject(object);
    delete object;
}

void FreeShadow(cShadow* shadow) {
    shadow->active = 0;
    // GL never gives out 0 as a list name, so 0 stands for a shadow without a list.
    if (shadow->displayList != 0) glDeleteLists(shadow->displayList, 1);
    delete shadow;
}

void FreeFlare(cFlare* flare) {
    flare->active = 0;
    delete flare;
}

void FreeLight(cLight* light) {
    light->enabled = 0;
    // GL keeps a light's state by itself, so without this the light would go on shining after its
    // record is gone.
    glDisable(static_cast<GLenum>(light->glLight));
    delete light;
}

void FreeWater(cWater* water) {
    water->active = 0;
    // The arrays go back through std::free and the record through delete, so each must be
    // allocated the matching way. std::free does nothing on null, so an array pointer that is null
    // needs no test.
    std::free(water->velocity);
    std::free(water->force);
    delete water;
}

void FreeFluid(cFluide* fluid) {
    fluid->active = 0;
    std::free(fluid->cells);
    delete fluid;
}

void FreeTexgfx(cTexgfx* texgfx) {
    texgfx->active = 0;
    delete texgfx;
}

void FreeParticleSystem(cParticle* system) {
    system->active = 0;
    std::free(system->particles);
    std::free(system->vertices);
    std::free(system->texCoords);
    std::free(system->colors);
    delete system;
}

void FreeDeformer(cDeform* deform) {
    deform->active = 0;
    std::free(deform->frames);
    delete deform;
}

void FreeFramer(cFramer* framer) {
    framer->active = 0;
    std::free(framer->keys);
    delete framer;
}

void FreeSkybox(cSkybox* skybox) {
    skybox->active = 0;
    delete skybox;
}

void FreeBlur(cBlur* blur) {
    blur->active = 0;
    // The texture lives in the scene's table and is reached through the record's scene pointer, so
    // it must go before the record does.
    FreeEffectTexture(blur->scene, &blur->frameTexture);
    delete blur;
}

void FreeGlow(cGlow* glow) {
    glow->active = 0;
    FreeEffectTexture(glow->scene, &glow->glowTexture);
    delete glow;
}

void FreeBloom(cBloom* bloom) {
    bloom->active = 0;
    FreeEffectTexture(bloom->scene, &bloom->bloomTexture);
    FreeEffectTexture(bloom->scene, &bloom->screenTexture);
    delete bloom;
}

// The lightmap run's own finish (textures exchanged back, files written,
// scene restored) joins here with the lightmap builder; what the record
// itself holds is freed below.
void FreeRadio(cRadio* radio) {
    if (radio->quadList != 0) glDeleteLists(radio->quadList, 1);
    FreeEffectTexture(radio->scene, &radio->weightTexture);
    std::free(radio->samples);
    std::free(radio->readBack);
    // Entries of the array may be null, since std::free accepts that.
    for (uint8_t* pixels : radio->lightmapPixels) std::free(pixels);
    if (radio->lock) PlatformDeleteLock(radio->lock);
    delete radio;
}

void FreeScript(cScript* script) {
    script->enabled = 0;
    // The record carries its own close function. It is called only when both the function and a
    // handle are present.
    if (script->closeHandle && script->handle) script->closeHandle(script->handle);
    delete script;
}

// Clears the CSG mark of an object a pairing names, when it exists.
void ClearCsgMark(cScene* scene, int32_t index) {
    if (InTable(index, MAX_SLOTS) && scene->objects[index]) scene->objects[index]->csgMark = 0;
}

// Shared body of the table deleters.
template <typename T, typename Free>
int DeleteFromTable(T** table, int capacity, int32_t* count, int index, Free release) {
    // The answer is 1 in all cases, even for a slot out of range or already empty, so deleting
    // twice does no harm.
    if (!InTable(index, capacity)) return 1;
    if (table[index]) {
        // The release function gets the record while the table still points to it; the slot is
        // cleared straight after, before anything can look it up again.
        release(table[index]);
        table[index] = nullptr;
    }
    Recount(table, capacity, count);
    return 1;
}

}  // namespace

int CreateObject(cScene* scene, const char* modelName) {
    const int index = LowestFreeSlot(scene->objects, MAX_SLOTS);
    // Tested before anything is allocated, so a full table costs nothing and leaves the scene as
    // it was.
    if (index < 0) return -1;
    cObject* object = new cObject();
    object->scene = scene;
    object->drawMode = scene->drawMode;
    // Objects made during a lightmap run take its settings.
    if (scene->radio) {
        object->lightmapAngle = scene->radio->viewAngle;
        object->polygonDivision = scene->radio->subdivision;
    }
    // Stored and counted before the model is read, so the object already has its slot while
    // LoadModel runs.
    scene->objects[index] = object;
    RaiseCount(&scene->objectCount, index);
    // A model found in no format leaves the object empty; it keeps its slot.
    if (modelName) LoadModel(object, modelName);
    return index;
}

int CreateShadow(cScene* scene, int32_t transformObject, int32_t geometryObject) {
    const int index = LowestFreeSlot(scene->shadows, MAX_SLOTS);
    if (index < 0) return -1;
    scene->shadows[index] = new cShadow(scene, transformObject, geometryObject);
    RaiseCount(&scene->shadowCount, index);
    // The edge adjacency of the caster is computed here once the shadow
    // builder exists.
    return index;
}

int CreateFlare(cScene* scene) {
    const int index = LowestFreeSlot(scene->flares, MAX_SLOTS);
    if (index < 0) return -1;
    scene->flares[index] = new cFlare(scene);
    RaiseCount(&scene->flareCount, index);
    return index;
}

int CreateCSG(cScene* scene, int32_t first, int32_t second) {
    const int index = LowestFreeSlot(scene->csgs, MAX_SLOTS);
    if (index < 0) return -1;
    scene->csgs[index] = new cCSG(scene, first, second);
    RaiseCount(&scene->csgCount, index);
    return index;
}

int CreateLight(cScene* scene) {
    // Lights have a table of their own size, as a slot number is also the number of a GL light.
    const int index = LowestFreeSlot(scene->lights, MAX_LIGHTS);
    if (index < 0) return -1;
    // Each slot drives its own GL light. Numbering by the count would hand a
    // freed slot GL_LIGHT0 + 8 (no such light) or a light another record
    // already drives.
    cLight* light = new cLight(scene, index);
    const GLenum glLight = static_cast<GLenum>(light->glLight);
    // GL remembers the parameters of whichever record drove this light before, so a reused slot
    // would keep the old colours until these are sent.
    glLightfv(glLight, GL_AMBIENT, light->ambient);
    glLightfv(glLight, GL_DIFFUSE, light->diffuse);
    glLightfv(glLight, GL_SPECULAR, light->specular);
    // GL transforms the position by the modelview matrix current at this call; SendLightPositions
    // sends it again under the camera of each frame.
    glLightfv(glLight, GL_POSITION, light->glPosition);
    // This belongs to the GL context and not to one light, so it holds for all lights at once.
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, 1.0f);
    scene->lights[index] = light;
    RaiseCount(&scene->lightCount, index);
    return index;
}

int CreateWater(cScene* scene) {
    const int index = LowestFreeSlot(scene->waters, MAX_SLOTS);
    if (index < 0) return -1;
    scene->waters[index] = new cWater(scene);
    RaiseCount(&scene->waterCount, index);
    return index;
}

int CreateFluid(cScene* scene, int32_t object) {
    const int index = LowestFreeSlot(scene->fluids, MAX_SLOTS);
    if (index < 0) return -1;
    scene->fluids[index] = new cFluide(scene);
    RaiseCount(&scene->fluidCount, index);
    // Attaching the record to surface 0 of the object happens here once
    // the fluid module exists.
    (void)object;
    return index;
}

int CreateTexgfx(cScene* scene) {
    const int index = LowestFreeSlot(scene->texgfxs, MAX_SLOTS);
    if (index < 0) return -1;
    scene->texgfxs[index] = new cTexgfx(scene);
    RaiseCount(&scene->texgfxCount, index);
    return index;
}

int CreateParticleSystem(cScene* scene) {
    const int index = LowestFreeSlot(scene->particles, MAX_SLOTS);
    if (index < 0) return -1;
    scene->particles[index] = new cParticle(scene);
    RaiseCount(&scene->particleCount, index);
    // The pool of particles is allocated here once the particle module
    // exists.
    return index;
}

int CreateDeformer(cScene* scene) {
    const int index = LowestFreeSlot(scene->deforms, MAX_SLOTS);
    if (index < 0) return -1;
    scene->deforms[index] = new cDeform(scene);
    RaiseCount(&scene->deformCount, index);
    return index;
}

int CreateFramer(cScene* scene) {
    const int index = LowestFreeSlot(scene->framers, MAX_SLOTS);
    if (index < 0) return -1;
    scene->framers[index] = new cFramer(scene);
    RaiseCount(&scene->framerCount, index);
    return index;
}

// Other records that name an object do so by slot number and are not told of the delete. That is
// why ClearCsgMark and SendLightPositions look the slot up and test it for null.
int DeleteObject(cScene* scene, int index) {
    return DeleteFromTable(scene->objects, MAX_SLOTS, &scene->objectCount, index, FreeObject);
}

int DeleteShadow(cScene* scene, int index) {
    return DeleteFromTable(scene->shadows, MAX_SLOTS, &scene->shadowCount, index, FreeShadow);
}

int DeleteFlare(cScene* scene, int index) {
    return DeleteFromTable(scene->flares, MAX_SLOTS, &scene->flareCount, index, FreeFlare);
}

int DeleteCSG(cScene* scene, int index) {
    // The release function receives only the record, so the scene is captured to reach the two
    // objects. Their marks are cleared before the delete, while the pair's slot numbers can still
    // be read.
    return DeleteFromTable(scene->csgs, MAX_SLOTS, &scene->csgCount, index, [scene](cCSG* csg) {
        ClearCsgMark(scene, csg->first);
        ClearCsgMark(scene, csg->second);
        delete csg;
    });
}

int DeleteLight(cScene* scene, int index) {
    return DeleteFromTable(scene->lights, MAX_LIGHTS, &scene->lightCount, index, FreeLight);
}

int DeleteWater(cScene* scene, int index) {
    return DeleteFromTable(scene->waters, MAX_SLOTS, &scene->waterCount, index, FreeWater);
}

int DeleteFluid(cScene* scene, int index) {
    return DeleteFromTable(scene->fluids, MAX_SLOTS, &scene->fluidCount, index, FreeFluid);
}

int DeleteTexgfx(cScene* scene, int index) {
    return DeleteFromTable(scene->texgfxs, MAX_SLOTS, &scene->texgfxCount, index, FreeTexgfx);
}

int DeleteParticleSystem(cScene* scene, int index) {
    return DeleteFromTable(scene->particles, MAX_SLOTS, &scene->particleCount, index,
                           FreeParticleSystem);
}

int DeleteDeformer(cScene* scene, int index) {
    return DeleteFromTable(scene->deforms, MAX_SLOTS, &scene->deformCount, index, FreeDeformer);
}

int DeleteFramer(cScene* scene, int index) {
    return DeleteFromTable(scene->framers, MAX_SLOTS, &scene->framerCount, index, FreeFramer);
}

int CreateSkybox(cScene* scene) {
    // There is one skybox for a scene. An existing one is kept and the answer is 0; call
    // DeleteSkybox first to get a fresh one. Blur, glow and bloom follow the same rule.
    if (scene->skybox) return 0;
    scene->skybox = new cSkybox(scene);
    return 1;
}

int CreateBlur(cScene* scene) {
    if (scene->blur) return 0;
    scene->blur = new cBlur(scene);
    return 1;
}

int CreateGlow(cScene* scene) {
    if (scene->glow) return 0;
    scene->glow = new cGlow(scene);
    return 1;
}

int CreateBloom(cScene* scene) {
    if (scene->bloom) return 0;
    scene->bloom = new cBloom(scene);
    return 1;
}

int CreateRadio(cScene* scene) {
    // Unlike the effects above, a second create replaces the record instead of being refused, so
    // the answer is 1 each time. While scene->radio is set, CreateObject copies its angle and
    // subdivision into new objects.
    DeleteRadio(scene);
    cRadio* radio = new cRadio(scene);
    radio->lock = PlatformCreateLock();
    scene->radio = radio;
    // The rest of a lightmap run's set-up (object settings, GL state, the
    // weighting quad) joins here with the lightmap builder.
    return 1;
}

int DeleteSkybox(cScene* scene) {
    if (scene->skybox) FreeSkybox(scene->skybox);
    // Null again, so a repeated delete does nothing and CreateSkybox can succeed once more.
    scene->skybox = nullptr;
    return 1;
}

int DeleteBlur(cScene* scene) {
    if (scene->blur) FreeBlur(scene->blur);
    scene->blur = nullptr;
    return 1;
}

int DeleteGlow(cScene* scene) {
    if (scene->glow) FreeGlow(scene->glow);
    scene->glow = nullptr;
    return 1;
}

int DeleteBloom(cScene* scene) {
    if (scene->bloom) FreeBloom(scene->bloom);
    scene->bloom = nullptr;
    return 1;
}

int DeleteRadio(cScene* scene) {
    if (scene->radio) FreeRadio(scene->radio);
    scene->radio = nullptr;
    return 1;
}

// Empties the scene but does not free the scene itself. With all slots null and the counts at 0,
// the next create in a table starts at slot 0.
void DestroyAll(cScene* scene) {
    DeleteRadio(scene);
    DeleteSkybox(scene);
    DeleteBlur(scene);
    DeleteGlow(scene);
    DeleteBloom(scene);
    // Nothing in the engine fills these two; whatever does owns them.
    scene->shadowMapView = nullptr;
    scene->lightShafts = nullptr;
    if (scene->script) FreeScript(scene->script);
    scene->script = nullptr;

    // Runs over the full capacity instead of the counts, which differ from table to table, so no
    // record can be missed.
    for (int i = 0; i < MAX_SLOTS; ++i) {
        if (scene->texgfxs[i]) FreeTexgfx(scene->texgfxs[i]);
        if (scene->flares[i]) FreeFlare(scene->flares[i]);
        if (scene->particles[i]) FreeParticleSystem(scene->particles[i]);
        if (scene->deforms[i]) FreeDeformer(scene->deforms[i]);
        if (scene->waters[i]) FreeWater(scene->waters[i]);
        if (scene->fluids[i]) FreeFluid(scene->fluids[i]);
        if (scene->shadows[i]) FreeShadow(scene->shadows[i]);
        delete scene->csgs[i];  // its objects go too, so no marks to clear
        if (scene->objects[i]) FreeObject(scene->objects[i]);
        if (scene->framers[i]) FreeFramer(scene->framers[i]);
        scene->texgfxs[i] = nullptr;
        scene->flares[i] = nullptr;
        scene->particles[i] = nullptr;
        scene->deforms[i] = nullptr;
        scene->waters[i] = nullptr;
        scene->fluids[i] = nullptr;
        scene->shadows[i] = nullptr;
        scene->csgs[i] = nullptr;
        scene->objects[i] = nullptr;
        scene->framers[i] = nullptr;
    }
    // The light table has MAX_LIGHTS entries and not MAX_SLOTS, so it needs a loop of its own.
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (scene->lights[i]) FreeLight(scene->lights[i]);
        scene->lights[i] = nullptr;
    }

    // Set by hand, because these records were freed without DeleteFromTable and Recount would
    // leave the count of an empty table unchanged.
    scene->objectCount = 0;
    scene->shadowCount = 0;
    scene->csgCount = 0;
    scene->lightCount = 0;
    scene->unusedCount = 0;
    scene->flareCount = 0;
    scene->waterCount = 0;
    scene->fluidCount = 0;
    scene->texgfxCount = 0;
    scene->particleCount = 0;
    scene->deformCount = 0;
    scene->framerCount = 0;

    ReleaseFont(scene);
    // Must follow the objects: ReleaseObject compares an object's cube map with this id to leave
    // the shared one alone. Were the id cleared earlier, the first object using the shared map
    // would delete it.
    if (scene->sceneCubeMap > 0 && scene->sceneCubeMap < MAX_TEXTURES)
        DeleteTexture(scene, scene->sceneCubeMap);
    scene->sceneCubeMap = 0;
}

// The slot rules of every kind: lowest free index, counts, single slots,
// destroy all. Records are made and freed by their kinds' own modules.
#include "registry/registry.h"

#include "assets/text.h"
#include "assets/texture.h"
#include "core/scene.h"
#include "core/script.h"
#include "effects/csg.h"
#include "effects/flare.h"
#include "effects/fluid.h"
#include "effects/particle.h"
#include "effects/post_effects.h"
#include "effects/shadow.h"
#include "effects/skybox.h"
#include "effects/texgfx.h"
#include "effects/water.h"
#include "lightmap/radiosity.h"
#include "physics/rigid_body.h"
#include "scene/deformer.h"
#include "scene/framer.h"
#include "scene/light.h"
#include "scene/object.h"

namespace {

// One table of one kind: its slots, their number and its count.
template <typename T>
struct cTable {
    T** slots;
    int capacity;
    int32_t* count;
};

cTable<cObject> Objects(cScene* s) { return {s->objects, MAX_SLOTS, &s->objectCount}; }
cTable<cShadow> Shadows(cScene* s) { return {s->shadows, MAX_SLOTS, &s->shadowCount}; }
cTable<cFlare> Flares(cScene* s) { return {s->flares, MAX_SLOTS, &s->flareCount}; }
cTable<cCSG> Csgs(cScene* s) { return {s->csgs, MAX_SLOTS, &s->csgCount}; }
cTable<cLight> Lights(cScene* s) { return {s->lights, MAX_LIGHTS, &s->lightCount}; }
cTable<cWater> Waters(cScene* s) { return {s->waters, MAX_SLOTS, &s->waterCount}; }
cTable<cFluide> Fluids(cScene* s) { return {s->fluids, MAX_SLOTS, &s->fluidCount}; }
cTable<cTexgfx> Texgfxs(cScene* s) { return {s->texgfxs, MAX_SLOTS, &s->texgfxCount}; }
cTable<cParticle> Particles(cScene* s) { return {s->particles, MAX_SLOTS, &s->particleCount}; }
cTable<cDeform> Deforms(cScene* s) { return {s->deforms, MAX_SLOTS, &s->deformCount}; }
cTable<cFramer> Framers(cScene* s) { return {s->framers, MAX_SLOTS, &s->framerCount}; }

// The one Create body: the lowest free slot gets the record make(slot)
// answers, and the count rises to cover it. -1 when the table is full.
template <typename T, typename Make>
int CreateIn(cTable<T> table, Make make) {
    int index = -1;
    for (int i = 0; i < table.capacity && index < 0; ++i) {
        if (!table.slots[i]) index = i;
    }
    if (index < 0) return -1;
    table.slots[index] = make(index);
    if (index >= *table.count) *table.count = index + 1;
    return index;
}

// Frees the record of a slot, then recounts: one above the highest occupied
// slot; an empty table keeps its count. An index outside the table has no
// effect. Answers 1 either way.
template <typename T>
int DeleteIn(cTable<T> table, int index, void (*release)(T*)) {
    if (index < 0 || index >= table.capacity) return 1;
    if (table.slots[index]) {
        release(table.slots[index]);
        table.slots[index] = nullptr;
    }
    for (int i = table.capacity - 1; i >= 0; --i) {
        if (table.slots[i]) {
            *table.count = i + 1;
            break;
        }
    }
    return 1;
}

// Frees every record of a table and sets its count to 0.
template <typename T>
void ClearTable(cTable<T> table, void (*release)(T*)) {
    for (int i = 0; i < table.capacity; ++i) {
        if (table.slots[i]) release(table.slots[i]);
        table.slots[i] = nullptr;
    }
    *table.count = 0;
}

// Single slots: create answers 1, or 0 when the slot is taken.
template <typename T>
int CreateSingle(cScene* scene, T** slot, T* (*make)(cScene*)) {
    if (*slot) return 0;
    *slot = make(scene);
    return 1;
}

template <typename T>
int DeleteSingle(T** slot, void (*release)(T*)) {
    if (*slot) release(*slot);
    *slot = nullptr;
    return 1;
}

// The body belongs to the physics world, so it goes before the object.
void ReleaseObjectWithBody(cObject* object) {
    RemoveRigidBody(object);
    FreeObject(object);
}

// The queue owner's handle is closed the way its producer said.
void FreeScript(cScript* script) {
    script->enabled = 0;
    if (script->closeHandle && script->handle) script->closeHandle(script->handle);
    delete script;
}

}  // namespace

int CreateObject(cScene* scene, const char* modelName) {
    return CreateIn(Objects(scene), [&](int) { return NewObject(scene, modelName); });
}

int CreateShadow(cScene* scene, int32_t transformObject, int32_t geometryObject) {
    return CreateIn(Shadows(scene),
                    [&](int) { return NewShadow(scene, transformObject, geometryObject); });
}

int CreateFlare(cScene* scene) {
    return CreateIn(Flares(scene), [&](int) { return NewFlare(scene); });
}

int CreateCSG(cScene* scene, int32_t first, int32_t second) {
    return CreateIn(Csgs(scene), [&](int) { return NewCSG(scene, first, second); });
}

int CreateLight(cScene* scene) {
    return CreateIn(Lights(scene), [&](int slot) { return NewLight(scene, slot); });
}

int CreateWater(cScene* scene) {
    return CreateIn(Waters(scene), [&](int) { return NewWater(scene); });
}

int CreateFluid(cScene* scene, int32_t object) {
    return CreateIn(Fluids(scene), [&](int) { return NewFluid(scene, object); });
}

int CreateTexgfx(cScene* scene) {
    return CreateIn(Texgfxs(scene), [&](int) { return NewTexgfx(scene); });
}

int CreateParticleSystem(cScene* scene) {
    return CreateIn(Particles(scene), [&](int) { return NewParticleSystem(scene); });
}

int CreateDeformer(cScene* scene) {
    return CreateIn(Deforms(scene), [&](int) { return NewDeformer(scene); });
}

int CreateFramer(cScene* scene) {
    return CreateIn(Framers(scene), [&](int) { return NewFramer(scene); });
}

int DeleteObject(cScene* scene, int index) {
    return DeleteIn(Objects(scene), index, ReleaseObjectWithBody);
}
int DeleteShadow(cScene* scene, int index) { return DeleteIn(Shadows(scene), index, FreeShadow); }
int DeleteFlare(cScene* scene, int index) { return DeleteIn(Flares(scene), index, FreeFlare); }
int DeleteCSG(cScene* scene, int index) { return DeleteIn(Csgs(scene), index, FreeCSG); }
int DeleteLight(cScene* scene, int index) { return DeleteIn(Lights(scene), index, FreeLight); }
int DeleteWater(cScene* scene, int index) { return DeleteIn(Waters(scene), index, FreeWater); }
int DeleteFluid(cScene* scene, int index) { return DeleteIn(Fluids(scene), index, FreeFluid); }
int DeleteTexgfx(cScene* scene, int index) { return DeleteIn(Texgfxs(scene), index, FreeTexgfx); }
int DeleteParticleSystem(cScene* scene, int index) {
    return DeleteIn(Particles(scene), index, FreeParticleSystem);
}
int DeleteDeformer(cScene* scene, int index) {
    return DeleteIn(Deforms(scene), index, FreeDeformer);
}
int DeleteFramer(cScene* scene, int index) { return DeleteIn(Framers(scene), index, FreeFramer); }

int CreateSkybox(cScene* scene) { return CreateSingle(scene, &scene->skybox, NewSkybox); }
int CreateBlur(cScene* scene) { return CreateSingle(scene, &scene->blur, NewBlur); }
int CreateGlow(cScene* scene) { return CreateSingle(scene, &scene->glow, NewGlow); }
int CreateBloom(cScene* scene) { return CreateSingle(scene, &scene->bloom, NewBloom); }

// A new lightmap run replaces the one before.
int CreateRadio(cScene* scene) {
    DeleteRadio(scene);
    return CreateSingle(scene, &scene->radio, NewRadio);
}

int DeleteSkybox(cScene* scene) { return DeleteSingle(&scene->skybox, FreeSkybox); }
int DeleteBlur(cScene* scene) { return DeleteSingle(&scene->blur, FreeBlur); }
int DeleteGlow(cScene* scene) { return DeleteSingle(&scene->glow, FreeGlow); }
int DeleteBloom(cScene* scene) { return DeleteSingle(&scene->bloom, FreeBloom); }
int DeleteRadio(cScene* scene) { return DeleteSingle(&scene->radio, FreeRadio); }

void ClearScene(cScene* scene) {
    DeleteRadio(scene);
    DeleteSkybox(scene);
    DeleteBlur(scene);
    DeleteGlow(scene);
    DeleteBloom(scene);
    // Nothing in the engine fills these two; whatever does owns them.
    scene->shadowMapView = nullptr;
    scene->lightShafts = nullptr;

    // Records that name objects go before the objects.
    ClearTable(Texgfxs(scene), FreeTexgfx);
    ClearTable(Flares(scene), FreeFlare);
    ClearTable(Particles(scene), FreeParticleSystem);
    ClearTable(Deforms(scene), FreeDeformer);
    ClearTable(Waters(scene), FreeWater);
    ClearTable(Fluids(scene), FreeFluid);
    ClearTable(Shadows(scene), FreeShadow);
    ClearTable(Csgs(scene), FreeCSG);
    ClearTable(Objects(scene), ReleaseObjectWithBody);
    ClearTable(Framers(scene), FreeFramer);
    ClearTable(Lights(scene), FreeLight);
    scene->unusedCount = 0;

    ReleaseFont(scene);
    if (scene->sceneCubeMap > 0 && scene->sceneCubeMap < MAX_TEXTURES)
        DeleteTexture(scene, scene->sceneCubeMap);
    scene->sceneCubeMap = 0;
}

void DestroyAll(cScene* scene) {
    ClearScene(scene);
    DeleteSingle(&scene->script, FreeScript);
}

// The slot rules of every kind: lowest free index, counts, single slots,
// delete all. Records are made and freed by their kinds' own modules.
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

template <typename T>
cTable<T> TableOf(cScene* scene);

#define VANDREL_TABLE_OF(Kind, Record, slots, count, capacity, ...)          \
    template <>                                                              \
    cTable<Record> TableOf<Record>(cScene* s) {                              \
        return {s->slots, capacity, &s->count};                              \
    }
VANDREL_TABLE_KINDS(VANDREL_TABLE_OF)
#undef VANDREL_TABLE_OF

// An object's rigid body belongs to the physics world, so it leaves the
// world before the object is freed. Nothing else needs a step first.
void LeaveScene(cObject* object) { RemoveRigidBody(object); }
template <typename T>
void LeaveScene(T*) {}

// How the registry frees a record of any kind: its kind's own Free.
#define VANDREL_FREE_ELEMENT(Kind, Record, ...) \
    void FreeElement(Record* record) {          \
        LeaveScene(record);                     \
        Free##Kind(record);                     \
    }
VANDREL_TABLE_KINDS(VANDREL_FREE_ELEMENT)
VANDREL_SINGLE_KINDS(VANDREL_FREE_ELEMENT)
#undef VANDREL_FREE_ELEMENT

// The queue owner is no kind: its handle is closed the way its producer said.
void FreeElement(cScript* script) {
    script->enabled = 0;
    if (script->closeHandle && script->handle) script->closeHandle(script->handle);
    delete script;
}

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
int DeleteIn(cTable<T> table, int index) {
    if (index < 0 || index >= table.capacity) return 1;
    if (table.slots[index]) {
        FreeElement(table.slots[index]);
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
void DeleteAllIn(cTable<T> table) {
    for (int i = 0; i < table.capacity; ++i) {
        if (table.slots[i]) FreeElement(table.slots[i]);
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
int DeleteSingle(T** slot) {
    if (*slot) FreeElement(*slot);
    *slot = nullptr;
    return 1;
}

}  // namespace

int CreateObject(cScene* scene, const char* modelName) {
    return CreateIn(TableOf<cObject>(scene), [&](int) { return NewObject(scene, modelName); });
}

int CreateShadow(cScene* scene, int32_t transformObject, int32_t geometryObject) {
    return CreateIn(TableOf<cShadow>(scene),
                    [&](int) { return NewShadow(scene, transformObject, geometryObject); });
}

int CreateFlare(cScene* scene) {
    return CreateIn(TableOf<cFlare>(scene), [&](int) { return NewFlare(scene); });
}

int CreateCSG(cScene* scene, int32_t first, int32_t second) {
    return CreateIn(TableOf<cCSG>(scene), [&](int) { return NewCSG(scene, first, second); });
}

int CreateLight(cScene* scene) {
    return CreateIn(TableOf<cLight>(scene), [&](int slot) { return NewLight(scene, slot); });
}

int CreateWater(cScene* scene) {
    return CreateIn(TableOf<cWater>(scene), [&](int) { return NewWater(scene); });
}

int CreateFluid(cScene* scene, int32_t object) {
    return CreateIn(TableOf<cFluide>(scene), [&](int) { return NewFluid(scene, object); });
}

int CreateTexgfx(cScene* scene) {
    return CreateIn(TableOf<cTexgfx>(scene), [&](int) { return NewTexgfx(scene); });
}

int CreateParticleSystem(cScene* scene) {
    return CreateIn(TableOf<cParticle>(scene), [&](int) { return NewParticleSystem(scene); });
}

int CreateDeformer(cScene* scene) {
    return CreateIn(TableOf<cDeform>(scene), [&](int) { return NewDeformer(scene); });
}

int CreateFramer(cScene* scene) {
    return CreateIn(TableOf<cFramer>(scene), [&](int) { return NewFramer(scene); });
}

#define VANDREL_DEFINE_DELETE(Kind, Record, ...) \
    int Delete##Kind(cScene* scene, int index) { return DeleteIn(TableOf<Record>(scene), index); }
VANDREL_TABLE_KINDS(VANDREL_DEFINE_DELETE)
#undef VANDREL_DEFINE_DELETE

#define VANDREL_DEFINE_SINGLE(Kind, Record, slot, category, commands, replaced, ...) \
    int Create##Kind(cScene* scene) {                                                \
        if (replaced) Delete##Kind(scene);                                           \
        return CreateSingle(scene, &scene->slot, New##Kind);                         \
    }                                                                                \
    int Delete##Kind(cScene* scene) { return DeleteSingle(&scene->slot); }
VANDREL_SINGLE_KINDS(VANDREL_DEFINE_SINGLE)
#undef VANDREL_DEFINE_SINGLE

void DeleteAll(cScene* scene) {
    // The single slots first, then the tables, each in the order of
    // core/kinds.h: a lightmap run gives the objects back their textures
    // before anything goes, and records that name objects go before them.
#define VANDREL_DELETE_SINGLE(Kind, ...) Delete##Kind(scene);
    VANDREL_SINGLE_KINDS(VANDREL_DELETE_SINGLE)
#undef VANDREL_DELETE_SINGLE
    // Nothing in the engine fills these two; whatever does owns them.
    scene->shadowMapView = nullptr;
    scene->lightShafts = nullptr;

#define VANDREL_DELETE_TABLE(Kind, Record, ...) DeleteAllIn(TableOf<Record>(scene));
    VANDREL_TABLE_KINDS(VANDREL_DELETE_TABLE)
#undef VANDREL_DELETE_TABLE
    scene->unusedCount = 0;

    ReleaseFont(scene);
    if (scene->sceneCubeMap > 0 && scene->sceneCubeMap < MAX_TEXTURES)
        DeleteTexture(scene, scene->sceneCubeMap);
    scene->sceneCubeMap = 0;
}

void DeleteAllAndQueue(cScene* scene) {
    DeleteAll(scene);
    DeleteSingle(&scene->script);
}

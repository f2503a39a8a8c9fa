// The slot tables of the scene: every element kind (core/kinds.h) lives in
// numbered slots of its table or in a single slot. A new element takes the
// lowest free index; each kind's count is one above the highest index
// occupied, and loops over a kind run from 0 to count - 1, skipping empty
// slots. The registry keeps only these rules; each kind's module makes and
// frees its records (New<Kind>, Free<Kind>), so the registry sits above
// every kind.
#pragma once

#include <cstdint>

#include "core/kinds.h"

struct cScene;

// Creators answer the new index, or -1 when the table is full. Their
// arguments are the kind's own.
int CreateObject(cScene* scene, const char* modelName);
int CreateShadow(cScene* scene, int32_t transformObject, int32_t geometryObject);
int CreateFlare(cScene* scene);
int CreateCSG(cScene* scene, int32_t first, int32_t second);
int CreateLight(cScene* scene);
int CreateWater(cScene* scene);
int CreateFluid(cScene* scene, int32_t object);
int CreateTexgfx(cScene* scene);
int CreateParticleSystem(cScene* scene);
int CreateDeformer(cScene* scene);
int CreateFramer(cScene* scene);

// Delete<Kind>(scene, index) for every kind with a table: answers 1
// whether or not the slot was occupied; an index outside the table has no
// effect.
#define VANDREL_DECLARE_DELETE(Kind, ...) int Delete##Kind(cScene* scene, int index);
VANDREL_TABLE_KINDS(VANDREL_DECLARE_DELETE)
#undef VANDREL_DECLARE_DELETE

// Create<Kind>(scene) and Delete<Kind>(scene) for every kind with a single
// slot: create answers 1, or 0 when the slot is already taken (unless the
// kind's new record replaces the old one: then 1); delete answers 1.
#define VANDREL_DECLARE_SINGLE(Kind, ...) \
    int Create##Kind(cScene* scene);      \
    int Delete##Kind(cScene* scene);
VANDREL_SINGLE_KINDS(VANDREL_DECLARE_SINGLE)
#undef VANDREL_DECLARE_SINGLE

// Deletes every record of every kind but the queue owner and sets every
// count to 0 ("cleanup", delete "all"). The queue owner stays because those
// commands run inside its drain.
void DeleteAll(cScene* scene);
// DeleteAll, then the queue owner (its handle is closed): shutdown.
void DeleteAllAndQueue(cScene* scene);

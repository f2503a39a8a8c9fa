// The slot tables of the scene: every element kind lives in numbered slots
// of its table (or in a single slot). A new element takes the lowest free
// index; each kind's count is one above the highest index occupied, and
// loops over a kind run from 0 to count - 1, skipping empty slots. The
// registry keeps only these rules; each kind's module makes and frees its
// records, so the registry sits above every kind.
#pragma once

#include <cstdint>

struct cScene;

// Creators answer the new index, or -1 when the table is full.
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

// Deleters answer 1 whether or not the slot was occupied; an index outside
// the table has no effect.
int DeleteObject(cScene* scene, int index);
int DeleteShadow(cScene* scene, int index);
int DeleteFlare(cScene* scene, int index);
int DeleteCSG(cScene* scene, int index);
int DeleteLight(cScene* scene, int index);
int DeleteWater(cScene* scene, int index);
int DeleteFluid(cScene* scene, int index);
int DeleteTexgfx(cScene* scene, int index);
int DeleteParticleSystem(cScene* scene, int index);
int DeleteDeformer(cScene* scene, int index);
int DeleteFramer(cScene* scene, int index);

// Single slots: create answers 1, or 0 when the slot is already taken
// (the radiosity record is replaced by a fresh one instead); delete
// answers 1.
int CreateSkybox(cScene* scene);
int CreateBlur(cScene* scene);
int CreateGlow(cScene* scene);
int CreateBloom(cScene* scene);
int CreateRadio(cScene* scene);
int DeleteSkybox(cScene* scene);
int DeleteBlur(cScene* scene);
int DeleteGlow(cScene* scene);
int DeleteBloom(cScene* scene);
int DeleteRadio(cScene* scene);

// Deletes every record of every kind but the queue owner and sets every
// count to 0 ("cleanup", delete "all"). The queue owner stays because those
// commands run inside its drain.
void ClearScene(cScene* scene);
// ClearScene, then the queue owner (its handle is closed): shutdown.
void DestroyAll(cScene* scene);

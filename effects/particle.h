// Particle systems: billboard particles from an emitter point or object
// vertices, drawn in the additive pass.
#pragma once

#include <cstdint>

#include "core/particle.h"

struct cScene;

// The record's own create and free, called by the registry. A new system
// holds a cleared pool of 50 particles.
cParticle* NewParticleSystem(cScene* scene);
void FreeParticleSystem(cParticle* system);

// Rebuilds the pool with n particles, all waiting for rebirth; n above
// MAX_PARTICLE_COUNT is clamped, 0 leaves no pool. Answers the new count
// (0 also when the allocation failed, which is logged).
int SetParticleCount(cParticle* system, int n);
void FreeParticleArrays(cParticle* system);

// Start colour; while particles never age they all take it at once.
void SetStartColor(cParticle* system, float r, float g, float b, float a);
// Appends an emitter point on object's surface and vertex; answers the new
// point count, or 0 when 998 points are in use.
int AddEmitterPoint(cParticle* system, int32_t object, int32_t surface, int32_t vertex, float ox,
                    float oy, float oz);
// Offset of point index (0..998), each value as a 16-bit whole number.
// Answers 1, or 0 for a bad index.
int SetEmitterOffset(cParticle* system, int32_t index, float x, float y, float z);
// Restarts one particle at the emitter plus (dx, dy, dz); an index outside
// the pool does nothing. Answers 1 when a particle was restarted.
int EmitSingle(cParticle* system, int32_t index, float dx, float dy, float dz);
// 0 clears, 1 sets; anything else changes nothing.
void SetDepthTest(cParticle* system, int32_t v);
// Spawn box size per axis: twice the given half sizes. Negative, NaN and
// infinite sizes are taken as 0.
void SetSpawnVolume(cParticle* system, float x, float y, float z);

// One update of the pool: brings more particles into use, rebirths the
// spent ones, advances them all when the system's tick is due and writes
// their quads with right vector A and up vector D (both scaled by size).
void UpdateParticles(cParticle* system, const float A[3], const float D[3]);

// The additive pass's draw of one system. Answers the pool size when the
// system was drawn, else 0. Leaves the pass state as it found it.
int DrawParticleSystem(cParticle* system);
// Every existing system of the scene, in slot order.
void DrawParticleSystems(cScene* scene);

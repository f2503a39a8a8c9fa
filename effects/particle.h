// Particle systems: billboard particles from an emitter point or object
// vertices, drawn in the additive pass.
#pragma once

#include <cstdint>

#include "core/particle.h"

struct cScene;

// The record's own create and free, called by the registry.
cParticle* NewParticleSystem(cScene* scene);
void FreeParticleSystem(cParticle* system);

// Particle systems: billboard particles from an emitter point or object
// vertices, drawn in the additive pass.
#include "effects/particle.h"

#include <cstdlib>

#include "core/scene.h"

cParticle* NewParticleSystem(cScene* scene) {
    cParticle* system = new cParticle();
    system->scene = scene;
    system->nextTick = static_cast<int32_t>(scene->frameClock + 10);
    // The pool of particles is allocated here once systems are drawn.
    return system;
}

void FreeParticleSystem(cParticle* system) {
    system->active = 0;
    std::free(system->particles);
    std::free(system->vertices);
    std::free(system->texCoords);
    std::free(system->colors);
    delete system;
}

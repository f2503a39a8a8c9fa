// Cost per particle of the particle systems: the update alone (no GL) and
// the whole draw in the additive pass (update, arrays, one draw per system,
// glFinish), for one system of 10,000 and for 100 systems of 100 particles.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "app/main_loop.h"
#include "bench_engine.h"
#include "app/scene_context.h"
#include "assets/image_reader.h"
#include "core/scene.h"
#include "effects/particle.h"
#include "gl/gl_state.h"
#include "physics/physics_world.h"
#include "registry/registry.h"
#include "scene/camera.h"

namespace {

// Systems of the benchmark, every particle in use and moving each tick.
void MakeSystems(cScene* scene, int systems, int particles) {
    for (int s = 0; s < systems; ++s) {
        cParticle* p = scene->particles[CreateParticleSystem(scene)];
        SetParticleCount(p, particles);
        p->activationStep = particles;  // the whole pool at once
        p->life = 60;
        p->radius = 2;
        p->size = 2;
        p->texture = 250;  // no texture: the cost of the particles alone
        p->direction[1] = 1;
        p->acceleration[1] = -0.05f;
        SetSpawnVolume(p, 50, 50, 50);
        p->emitter[0] = static_cast<float>(s % 10) * 40 - 180;
        p->emitter[1] = static_cast<float>(s / 10) * 40 - 180;
        p->emitter[2] = -1500;
        p->active = 1;
    }
}

void ParticleUpdate(benchmark::State& state) {
    const int systems = static_cast<int>(state.range(0));
    const int particles = static_cast<int>(state.range(1));
    cScene* scene = new cScene();
    ResetScene(scene);
    MakeSystems(scene, systems, particles);
    const float A[3] = {2, 0, 0}, D[3] = {0, 2, 0};
    for (auto _ : state) {
        scene->frameClock += 10;
        for (int s = 0; s < systems; ++s) {
            cParticle* p = scene->particles[s];
            UpdateParticles(p, A, D);
            p->nextTick = static_cast<int32_t>(scene->frameClock + p->speed);
        }
    }
    benchmark::DoNotOptimize(scene->particles[0]->vertices[0]);
    state.SetItemsProcessed(state.iterations() * systems * particles);
    DeleteAllAndQueue(scene);
    DestroyPhysicsWorld(scene);
    ReleaseImageLibrary();
    delete scene;
}

void ParticleDraw(benchmark::State& state) {
    const int systems = static_cast<int>(state.range(0));
    const int particles = static_cast<int>(state.range(1));
    if (!StartBenchEngine(state, 640, 400, 0)) return;
    cScene* scene = gScene;
    MakeSystems(scene, systems, particles);
    ApplyCameraTransform();
    ReadBackView();
    for (auto _ : state) {
        scene->frameClock += 10;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        AdditivePass();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * systems * particles);
    ShutdownEngine();
}

}  // namespace

BENCHMARK(ParticleUpdate)->Args({1, 10000})->Args({100, 100})->Unit(benchmark::kMicrosecond);
BENCHMARK(ParticleDraw)
    ->Args({1, 10000})
    ->Args({100, 100})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

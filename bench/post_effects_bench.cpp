// Cost per frame of each post effect and texture-graphics rendering on the
// demonstration scene (600 x 400, mono): frames with and without the effect
// alternate in the same run, so both see the same scene and machine load.
// Needs a GL context (run under Xvfb).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/main_loop.h"
#include "bench_engine.h"
#include "assets/texture.h"
#include "core/object.h"
#include "core/post_effects.h"
#include "core/scene.h"
#include "core/texgfx.h"
#include "effects/post_effects.h"
#include "effects/texgfx.h"
#include "registry/registry.h"

namespace {

enum cEffect : int {
    GLOW = 0,
    BLOOM = 1,
    BLOOM_FULLSCREEN = 2,
    BLUR = 3,
    FADE = 4,
    RENDER_2D = 5,
    RENDER_CUBE = 6,
};

// A demonstration cube in view, to carry the texture graphics (the room
// takes the first slots).
int CubeInView(const cScene* scene) {
    for (int i = 3; i < scene->objectCount; ++i) {
        const cObject* object = scene->objects[i];
        if (object && object->surfaces && object->surfaces[0].inView) return i;
    }
    return 3;
}

void MakeEffect(cScene* scene, int effect) {
    switch (effect) {
        case GLOW: CreateGlow(scene); break;
        case BLOOM:
        case BLOOM_FULLSCREEN:
            CreateBloom(scene);
            scene->bloom->fullscreen = effect == BLOOM_FULLSCREEN ? 1 : 0;
            break;
        case BLUR: CreateBlur(scene); break;
        case FADE: StartFade(scene, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f); break;
        default: {
            const int index = CreateTexgfx(scene);
            if (index < 0) return;
            cTexgfx* t = scene->texgfxs[index];
            const int shown = CubeInView(scene);
            t->object = shown;
            t->renderInterval = 0;
            t->renderOn = 1;
            if (effect == RENDER_CUBE) {
                cObject* object = scene->objects[shown];
                const int slot = FindFreeTextureSlot(scene);
                if (object && slot > 0 && RecreateRenderTarget(scene, slot, 1))
                    object->cubeMap = slot;
                t->target = TEXGFX_CUBE_TARGET;
            }
            break;
        }
    }
}

void SwitchEffect(cScene* scene, int effect, int on) {
    switch (effect) {
        case GLOW: scene->glow->active = static_cast<uint8_t>(on); break;
        case BLOOM:
        case BLOOM_FULLSCREEN: SetBloomActive(scene->bloom, on); break;
        case BLUR: scene->blur->active = static_cast<uint8_t>(on); break;
        case FADE: scene->fadeActive = static_cast<uint8_t>(on); break;
        default:
            if (scene->texgfxs[0]) {
                scene->texgfxs[0]->active = static_cast<uint8_t>(on);
                scene->texgfxs[0]->nextRenderTime = static_cast<int32_t>(scene->frameClock);  // due now
            }
            break;
    }
}

void BM_PostEffectFrame(benchmark::State& state) {
    if (!StartBenchEngine(state, 600, 400)) return;
    cScene* scene = gScene;
    const int effect = static_cast<int>(state.range(0));
    for (int i = 0; i < 10; ++i) TimeFrame();  // settle the physics and the caches
    MakeEffect(scene, effect);
    for (int i = 0; i < 4; ++i) TimeFrame();
    double without = 0.0;
    double with = 0.0;
    int64_t pairs = 0;
    for (auto _ : state) {
        SwitchEffect(scene, effect, 0);
        without += TimeFrame();
        SwitchEffect(scene, effect, 1);
        with += TimeFrame();
        ++pairs;
    }
    if (pairs > 0) {
        state.counters["ms_without"] = without / pairs;
        state.counters["ms_with"] = with / pairs;
        state.counters["extra_ms"] = (with - without) / pairs;
        state.counters["fps_without"] = 1000.0 * pairs / without;
        state.counters["fps_with"] = 1000.0 * pairs / with;
    }
    ShutdownEngine();
}
// 0 glow, 1 bloom, 2 full-screen bloom, 3 blur, 4 fade, 5 render to a 2D
// texture, 6 render to a cube map.
BENCHMARK(BM_PostEffectFrame)
    ->DenseRange(GLOW, RENDER_CUBE)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Time to build the shadow volumes of one demonstration frame: every one of
// the 256 cubes casting from the raised light, each volume rebuilt as if
// its cube had moved. Needs a GL context (run under Xvfb).
#include <benchmark/benchmark.h>

#include "app/main_loop.h"
#include "bench_engine.h"
#include "core/scene.h"
#include "effects/shadow.h"
#include "registry/registry.h"
#include "scene/light.h"

namespace {

constexpr int FIRST_CUBE = 3;  // slots 0..2 hold the room

void BM_ShadowVolumes(benchmark::State& state) {
    if (!StartBenchEngine(state, 320, 200)) return;
    cScene* scene = gScene;
    if (scene->lightCount > 0 && scene->lights[0])
        SetLightPosition(scene->lights[0], 900, 3200, -1200);
    int shadows = 0;
    for (int i = FIRST_CUBE; i < scene->objectCount; ++i) {
        const int index = CreateShadow(scene, i, -1);
        if (index >= 0 && ActivateShadow(scene->shadows[index])) ++shadows;
    }
    int64_t quads = 0;
    for (auto _ : state) {
        quads = 0;
        for (int i = 0; i < scene->shadowCount; ++i) {
            if (!scene->shadows[i]) continue;
            BuildVolume(scene->shadows[i]);
            quads += scene->shadows[i]->volumeQuads;
        }
        benchmark::DoNotOptimize(quads);
    }
    state.counters["shadows"] = shadows;
    state.counters["quads"] = static_cast<double>(quads);
    ShutdownEngine();
}
BENCHMARK(BM_ShadowVolumes)->Unit(benchmark::kMicrosecond);

}  // namespace

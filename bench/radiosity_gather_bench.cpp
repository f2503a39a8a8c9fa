// One "calc" of the example room (472 faces, lightmaps of 128, views of
// 64 x 64) at depth 1 to 3, three ways: every view drawn and read back
// alone; views drawn in batches of 64 tiles with one read-back a batch;
// and batches with the views repeated within a face group drawn once.
// All three give the same lightmaps (tests/radiosity_batch_test.cpp).
// Needs a GL context (run under Xvfb).
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/main_loop.h"
#include "bench_engine.h"
#include "core/scene.h"
#include "radiosity_room.h"

namespace {

enum eGatherWay : int { VIEWS_ALONE = 0, VIEWS_BATCHED = 1, VIEWS_BATCHED_REUSED = 2 };

void BM_RadiosityRoom(benchmark::State& state) {
    if (!StartBenchEngine(state, 600, 400, 0)) return;
    if (!BuildRadiosityRoom(gScene)) {
        state.SkipWithError("no example room");
        ShutdownEngine();
        return;
    }
    cRoomRun run;
    run.depth = static_cast<int>(state.range(0));
    const int way = static_cast<int>(state.range(1));
    run.batchViews = way == VIEWS_ALONE ? 1 : cRadio{}.batchViews;
    run.reuseViews = way == VIEWS_BATCHED_REUSED ? 1 : 0;
    cRoomResult result;
    for (auto _ : state) {
        result = ComputeRadiosityRoom(gScene, run);
        if (result.computed != 1) state.SkipWithError("calc refused");
    }
    state.counters["views_drawn"] = static_cast<double>(result.viewsDrawn);
    state.counters["read_backs"] = static_cast<double>(result.readBacks);
    state.counters["ms_per_view_drawn"] = benchmark::Counter(
        static_cast<double>(result.viewsDrawn) * 1e-3,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ShutdownEngine();
}
// Arguments: depth, way (0 alone, 1 batched, 2 batched with reuse).
BENCHMARK(BM_RadiosityRoom)
    ->ArgsProduct({{1, 2, 3}, {VIEWS_ALONE, VIEWS_BATCHED, VIEWS_BATCHED_REUSED}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

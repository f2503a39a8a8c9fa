// The engine as the benchmarks start it, and the timing of whole frames of
// its main loop.
#pragma once

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/main_loop.h"

// Starts the engine in a mono window of width x height, with the
// demonstration unless buildDemo is 0, seeded when seed is not 0. False,
// with the benchmark skipped, when there is no GL context.
inline bool StartBenchEngine(benchmark::State& state, int width, int height, int buildDemo = 1,
                             unsigned seed = 0) {
    EngineOptions options;
    options.windowed = 1;
    options.width = width;
    options.height = height;
    options.mono = 1;
    options.buildDemo = buildDemo;
    options.seeded = seed != 0;
    options.seed = seed;
    if (StartEngine(options)) return true;
    state.SkipWithError("no GL context");
    return false;
}

// Milliseconds of one rendered frame of the loop, finished by the driver
// (a copy waits for the drawing before it, a swap need not).
inline double TimeFrame() {
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000 && !RunLoopIteration(); ++i) {
    }
    glFinish();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Timing of whole frames of the main loop, shared by the frame benchmarks.
#pragma once

#include <GL/gl.h>

#include <chrono>

#include "app/main_loop.h"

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

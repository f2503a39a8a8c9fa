// The room of examples/radiosity_calc.vcmd built through the dispatcher,
// and one computation over it: six walls and a block (object 0, lit) and
// the light panel under the ceiling (object 1, unlit). Shared by the
// radiosity tests and benchmarks; needs an engine started without the
// demonstration.
#pragma once

#include <cstdint>
#include <vector>

#include "command_lines.h"
#include "core/radio.h"
#include "core/scene.h"
#include "lightmap/radiosity.h"

inline bool BuildRadiosityRoom(cScene* scene) {
    static const char* const LINES[] = {
        "scene color 0 0 0",
        "load radroom",
        "object active 0 1",
        "object lighted 0 1",
        "object diffuse 0 0.5 0.5 0.5",
        "load radpanel",
        "object active 1 1",
        "object lighted 1 0",
        "object diffuse 1 1 1 1",
        "object position 1 0 690 0",
    };
    for (const char* line : LINES) {
        if (!RunCommandLine(scene, line)) return false;
    }
    return scene->objectCount == 2;
}

struct cRoomRun {
    int depth = 1;
    int sampleSize = 64;
    float lightPower = 20.0f;  // the example's
    int32_t batchViews = cRadio{}.batchViews;
    uint8_t reuseViews = cRadio{}.reuseViews;
};

// What one computation left: the pixels of every lightmap and the counts.
struct cRoomResult {
    int computed = 0;
    std::vector<std::vector<uint8_t>> lightmaps;  // by number, from 1
    int64_t viewsDrawn = 0;
    int64_t viewsReused = 0;
    int64_t readBacks = 0;
};

// A run of its own over the room, lightmaps of earlier runs dropped first,
// ended without storing anything.
inline cRoomResult ComputeRadiosityRoom(cScene* scene, const cRoomRun& run) {
    cRoomResult result;
    RunCommandLine(scene, "new cRad");
    RunCommandLine(scene, "radio texreset");
    RunCommandLine(scene, "radio savemode 0");
    RunCommandLine(scene, "radio lmsize 128");
    RunCommandf(scene, nullptr, "radio litpower %g", run.lightPower);
    RunCommandf(scene, nullptr, "radio polydiv %d", run.depth);
    RunCommandf(scene, nullptr, "radio scrsize %d", run.sampleSize);
    cRadio* radio = scene->radio;
    if (!radio) return result;
    radio->batchViews = run.batchViews;
    radio->reuseViews = run.reuseViews;
    result.computed = ComputeRadiosity(radio);
    const size_t bytes = static_cast<size_t>(radio->lightmapSize) * radio->lightmapSize * 3;
    for (int n = 1; n < MAX_LIGHTMAPS && radio->lightmapPixels[n]; ++n)
        result.lightmaps.emplace_back(radio->lightmapPixels[n], radio->lightmapPixels[n] + bytes);
    result.viewsDrawn = radio->viewsDrawn;
    result.viewsReused = radio->viewsReused;
    result.readBacks = radio->readBacks;
    RunCommandLine(scene, "delete cRadio");
    return result;
}

// Reading one model of about 100,000 triangles from its OBJ file and from
// its cache file. The model is made at start by tools/make_model_fixtures.py
// (a 224 x 224 quad grid with texture coordinates) in a temporary folder.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "assets/mesh.h"
#include "assets/model_cache.h"
#include "assets/obj_reader.h"
#include "core/object.h"

namespace {

namespace fs = std::filesystem;

struct GridModel {
    std::string obj;
    std::string gfx;
    int64_t triangles = 0;
    bool ready = false;
};

// Made once: the OBJ by the fixture tool, the cache file from what the
// engine's OBJ reader made of it.
const GridModel& Grid() {
    static GridModel grid = [] {
        GridModel made;
        // A relative source path is relative to the build folder, the
        // parent of the program's bin folder.
        fs::path source = __FILE__;
        std::error_code error;
        if (source.is_relative())
            source = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() / source;
        const fs::path tool =
            source.parent_path().parent_path() / "tools" / "make_model_fixtures.py";
        const fs::path folder =
            fs::temp_directory_path() / ("vandrel-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        static std::string madeFolder;
        madeFolder = folder.string();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(madeFolder, ignored);
        });
        made.obj = (folder / "grid.obj").string();
        made.gfx = (folder / "grid.gfx").string();
        const std::string command = "python3 '" + tool.string() + "' grid '" + made.obj + "'";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "cannot make the grid model with %s\n", command.c_str());
            return made;
        }
        cObject object;
        if (ReadObj(&object, made.obj.c_str()) && WriteCacheFile(&object, made.gfx.c_str())) {
            for (int32_t s = 0; s < object.surfaceCount; ++s) {
                for (int32_t g = 0; g < object.surfaces[s].groupCount; ++g)
                    made.triangles += object.surfaces[s].faceGroups[g].faceCount;
            }
            made.ready = true;
        }
        FreeMesh(&object);
        return made;
    }();
    return grid;
}

template <typename READ>
void ReadModel(benchmark::State& state, const std::string& path, READ read) {
    const GridModel& grid = Grid();
    if (!grid.ready) {
        state.SkipWithError("no grid model");
        return;
    }
    for (auto _ : state) {
        cObject object;
        if (!read(&object, path.c_str())) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(object.surfaces);
        FreeMesh(&object);
    }
    state.counters["triangles"] = static_cast<double>(grid.triangles);
    state.counters["triangles/s"] = benchmark::Counter(
        static_cast<double>(grid.triangles), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadModelFromObj(benchmark::State& state) {
    ReadModel(state, Grid().obj, [](cObject* o, const char* p) { return ReadObj(o, p); });
}
BENCHMARK(BM_ReadModelFromObj)->Unit(benchmark::kMillisecond);

void BM_ReadModelFromCacheFile(benchmark::State& state) {
    ReadModel(state, Grid().gfx,
              [](cObject* o, const char* p) { return ReadCacheFile(o, p) == 1; });
}
BENCHMARK(BM_ReadModelFromCacheFile)->Unit(benchmark::kMillisecond);

}  // namespace

// Time of one water and one fluid simulation step on square grids of 64 x 64
// and 256 x 256 vertices (no GL: only the surface's heights and normals).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "app/scene_context.h"
#include "assets/image_reader.h"
#include "assets/mesh.h"
#include "core/object.h"
#include "core/scene.h"
#include "effects/fluid.h"
#include "effects/water.h"
#include "physics/physics_world.h"
#include "registry/registry.h"

namespace {

// A scene with one object whose surface 0 is a flat side x side grid.
struct cGridScene {
    // The grid owns this scene: the destructor empties it and then deletes it.
    cScene* scene = new cScene();
    int object = -1;

    // Builds the surface by hand in a reset scene, one vertex per unit square with x running
    // fastest. For side 64, vertex 130 gets x = 130 % 64 = 2 and z = 130 / 64 = 2.
    explicit cGridScene(int32_t side) {
        ResetScene(scene);
        object = CreateObject(scene, nullptr);
        cObject* o = scene->objects[object];
        o->active = 1;
        AllocateSurfaces(o, 1);
        cSurface& surface = o->surfaces[0];
        const int32_t count = side * side;
        surface.vertexCount = count;
        // Three floats of 4 bytes a vertex. The zero fill matters, because the loop below writes x
        // and z and leaves every height at 0.
        surface.positions = static_cast<float*>(std::calloc(static_cast<size_t>(count) * 3, 4));
        surface.vertexNormals = static_cast<float*>(std::calloc(static_cast<size_t>(count) * 3, 4));
        for (int32_t k = 0; k < count; ++k) {
            surface.positions[3 * k] = static_cast<float>(k % side);
            surface.positions[3 * k + 2] = static_cast<float>(k / side);
        }
    }
    // The scene's contents go first, while the scene that holds them still exists; deleting the
    // scene comes last.
    ~cGridScene() {
        DeleteAllAndQueue(scene);
        DestroyPhysicsWorld(scene);
        ReleaseImageLibrary();
        delete scene;
    }
    // A copy would hold the same scene pointer, and the second destructor would delete it again.
    cGridScene(const cGridScene&) = delete;
    cGridScene& operator=(const cGridScene&) = delete;
};

// The loop moves the frame clock itself, since no main loop runs here. Four steps of 11 reach 44,
// short of the drop interval of 50, and the fifth reaches 55.
void WaterStep(benchmark::State& state) {
    const int32_t side = static_cast<int32_t>(state.range(0));
    cGridScene grid(side);
    cWater* water = grid.scene->waters[CreateWater(grid.scene)];
    AttachWater(water, grid.object, 0);
    water->active = 1;
    water->waveType = 0;
    water->dropInterval = 50;  // a drop every fifth step keeps it moving
    for (auto _ : state) {
        grid.scene->frameClock += 11;
        UpdateWater(water);
    }
    // Reads the height of vertex 0, so the simulated surface counts as used.
    benchmark::DoNotOptimize(grid.scene->objects[grid.object]->surfaces[0].positions[1]);
    state.counters["vertices"] = static_cast<double>(side) * side;
}

// Both sources scale with the grid, so they sit at the same relative places in each size: for side
// 64 at (21, 21) and (42, 32), for side 256 at (85, 85) and (170, 128).
void FluidStep(benchmark::State& state) {
    const int32_t side = static_cast<int32_t>(state.range(0));
    cGridScene grid(side);
    cFluide* fluid = grid.scene->fluids[CreateFluid(grid.scene, grid.object)];
    fluid->active = 1;
    fluid->duration = 1 << 30;  // the sources never stop
    AddFluidImpulse(fluid, side / 3, side / 3, 1, 20);
    AddFluidImpulse(fluid, 2 * side / 3, side / 2, 1, 30);
    for (auto _ : state) {
        grid.scene->frameClock += 11;
        UpdateFluid(fluid);
    }
    benchmark::DoNotOptimize(grid.scene->objects[grid.object]->surfaces[0].positions[1]);
    state.counters["vertices"] = static_cast<double>(side) * side;
}

}  // namespace

BENCHMARK(WaterStep)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(FluidStep)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

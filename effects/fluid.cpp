// Fluid height fields: the wave equation over one grid surface of an object.
#include "effects/fluid.h"

#include <cmath>
#include <cstdlib>

#include "core/mesh.h"
#include "core/object.h"
#include "core/scene.h"
#include "core/step_due.h"
#include "effects/grid_surface.h"
#include "platform/log.h"

namespace {

// The attached surface while it is still the one the cells were made for.
cSurface* FluidSurface(const cFluide* fluid) {
    if (!fluid->ready) return nullptr;
    cSurface* surface = FindGridSurface(fluid->scene, fluid->object, fluid->surface);
    // The cells were allocated for one vertex count. Looking the surface up on each call and
    // comparing counts keeps a replaced or resized surface from being indexed with the old grid.
    if (!surface || surface->vertexCount != fluid->vertexCount) return nullptr;
    return surface;
}

// Vertex index of (row, column) when it lies below count, else -1.
int64_t CellIndex(const cFluide* fluid, int32_t row, int32_t column, int64_t count) {
    // Computed in 64 bits so a large row cannot overflow. Only the final index is checked: with
    // side 10, row 1 and column 12 name vertex 22, in the next row.
    const int64_t k = static_cast<int64_t>(column) + static_cast<int64_t>(row) * fluid->side;
    return k >= 0 && k < count ? k : -1;
}

}  // namespace

cFluide* NewFluid(cScene* scene, int32_t object) {
    cFluide* fluid = new cFluide();
    fluid->scene = scene;
    AttachFluid(fluid, object, 0);
    return fluid;
}

void FreeFluid(cFluide* fluid) {
    fluid->active = 0;
    std::free(fluid->cells);
    delete fluid;
}

// All checks come before the first write, so a failed attach leaves the record unchanged and can
// be tried again. Once attached, later calls answer 1 and ignore their arguments.
int AttachFluid(cFluide* fluid, int32_t object, int32_t surface) {
    if (fluid->ready) return 1;
    cSurface* found = FindGridSurface(fluid->scene, object, surface);
    if (!found) {
        if (LogFirstTime("fluid attach missing"))
            LogMessage(LOG_ERROR, "fluid: object %d has no surface %d to move",
                       static_cast<int>(object), static_cast<int>(surface));
        return 0;
    }
    const int32_t side = GridSide(found->vertexCount);
    if (side < MIN_GRID_SIDE) {
        if (LogFirstTime("fluid attach grid"))
            LogMessage(LOG_ERROR, "fluid: surface %d of object %d is no grid (%d vertices)",
                       static_cast<int>(surface), static_cast<int>(object),
                       static_cast<int>(found->vertexCount));
        return 0;
    }
    const size_t count = static_cast<size_t>(found->vertexCount);
    // Zeroed cells mean no sources, no velocity and height 0. The surface's own heights are not
    // copied in; the first step replaces them with the cells' heights.
    cFluidCell* cells = static_cast<cFluidCell*>(std::calloc(count, sizeof(cFluidCell)));
    if (!cells) {
        LogMessage(LOG_ERROR, "fluid: out of memory for %d vertices", static_cast<int>(count));
        return 0;
    }
    fluid->cells = cells;
    fluid->object = object;
    fluid->surface = surface;
    fluid->vertexCount = found->vertexCount;
    fluid->side = side;
    // Normals point straight up until the first step computes them from the heights.
    if (found->vertexNormals) {
        for (size_t k = 0; k < count; ++k) {
            found->vertexNormals[3 * k] = 0.0f;
            found->vertexNormals[3 * k + 1] = 1.0f;
            found->vertexNormals[3 * k + 2] = 0.0f;
        }
    }
    fluid->ready = 1;
    return 1;
}

void UpdateFluid(cFluide* fluid) {
    if (!fluid->active) return;
    cSurface* surface = FluidSurface(fluid);
    if (!surface || !fluid->scene->objects[fluid->object]->active) return;
    const int64_t now = fluid->scene->frameClock;
    // 0 means "not started": the source duration and the step timer count from the first update,
    // not from the creation of the record.
    if (fluid->sourceEndTime == 0)
        fluid->sourceEndTime = static_cast<int32_t>(now + fluid->duration);
    if (fluid->nextUpdateTime == 0)
        fluid->nextUpdateTime = static_cast<int32_t>(now + fluid->updateInterval);
    // The phase runs every call, also when no step follows.
    fluid->phase += fluid->wavetime;
    if (!StepDue(&fluid->nextUpdateTime, fluid->scene->frameClock, fluid->updateInterval)) return;
    // After the end time the sources stop driving their cells, but waves already under way go on.
    if (fluid->sourceEndTime < now) fluid->sourcesOn = 0;

    const int32_t side = fluid->side;
    float* p = surface->positions;
    cFluidCell* cells = fluid->cells;
    const float gain = fluid->wavetime / fluid->waveweight;
    // A zero weight would make the velocities infinite: the heights then
    // only follow the sources.
    const bool waves = std::isfinite(gain);
    // Each cell reads only the previous heights, so rows may run in
    // memory order.
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const int32_t k = x + y * side;
            cFluidCell& cell = cells[k];
            // A source sets its height from the phase, replacing the previous one. An inner source
            // still gets its wave motion added below; one on the border follows the sine alone.
            if (cell.isSource && fluid->sourcesOn)
                cell.height = std::sin(cell.frequency * fluid->phase) * cell.amplitude;
            // Border cells lack a neighbour on some side, so they stay at their height unless they
            // are sources, and waves meet a fixed edge.
            if (waves && x >= 1 && x <= side - 2 && y >= 1 && y <= side - 2) {
                // Four neighbours minus four times the centre: zero on a flat surface. A single
                // peak of 1 among zeros gives -4, which pulls it down.
                const float laplacian = p[3 * (k + 1) + 1] + p[3 * (k - 1) + 1] +
                                        p[3 * (k - side) + 1] + p[3 * (k + side) + 1] -
                                        4.0f * p[3 * k + 1];
                // With that -4, a wavetime of 0.5 and a weight of 2, the velocity changes by -1
                // and the height then by -0.5.
                cell.velocity += laplacian * fluid->wavetime / fluid->waveweight;
                cell.height += cell.velocity * fluid->wavetime;
            }
        }
    }
    const int32_t grid = side * side;
    // New heights reach the surface only after the whole pass; writing them inside the loop would
    // feed later cells a mix of old and new. Vertices beyond side x side are left alone, such as
    // the tenth of 10 with side 3.
    for (int32_t k = 0; k < grid; ++k) p[3 * k + 1] = cells[k].height;
    BuildGridNormals(surface, side);
}

void UpdateFluids(cScene* scene) {
    for (int i = 0; i < scene->fluidCount && i < MAX_SLOTS; ++i) {
        if (scene->fluids[i]) UpdateFluid(scene->fluids[i]);
    }
}

void AddFluidImpulse(cFluide* fluid, int32_t row, int32_t column, float amplitude,
                     float frequency) {
    if (!fluid->ready || !fluid->cells) return;
    const int64_t k = CellIndex(fluid, row, column, fluid->vertexCount);
    if (k < 0) return;
    // Calling again for the same cell replaces its amplitude and frequency. The source has an
    // effect only while sourcesOn is set.
    cFluidCell& cell = fluid->cells[k];
    cell.isSource = 1;
    cell.amplitude = amplitude;
    cell.frequency = frequency;
}

void AddFluidPerturbation(cFluide* fluid, int32_t row, int32_t column, float value) {
    cSurface* surface = FluidSurface(fluid);
    if (!surface) return;
    const int64_t k = CellIndex(fluid, row, column, surface->vertexCount);
    // Changes the surface and not the cell. The next step reads this height for the cell and its
    // neighbours, which starts a wave, and then overwrites it with the cell's own height.
    if (k >= 0) surface->positions[3 * k + 1] = value;
}

int RebuildFluidTriangles(cFluide* fluid) {
    cSurface* surface = FluidSurface(fluid);
    return surface ? RebuildGridTriangles(surface, fluid->side) : 0;
}

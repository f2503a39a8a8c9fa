// Water surfaces: a spring network over one grid surface of an object.
#include "effects/water.h"

#include <cstdlib>

#include "core/mesh.h"
#include "core/object.h"
#include "core/scene.h"
#include "core/step_due.h"
#include "effects/grid_surface.h"
#include "platform/log.h"

namespace {

// Ripples a grid of vertices: drops raise some of them and the heights spread outwards as waves.
// AttachWater ties a record to a surface and gives it one velocity and one force per vertex.
// UpdateWater waits for the step time, lets DropWater raise vertices if a drop is due, then turns
// height differences into forces, forces into velocities and velocities into heights, and rebuilds
// the normals. The heights live in the surface's own positions; the record keeps no copy. The
// surface is looked up again at each use, and nothing happens once it is gone or has another
// vertex count.
constexpr float DIAGONAL = 0.70710677f;

// The attached surface while it is still the one the arrays were made for.
cSurface* WaterSurface(const cWater* water) {
    // Until an attach succeeds there are no arrays. The vertex count is compared because the
    // arrays were sized by it, and a larger surface would send the loops past their end.
    if (!water->ready) return nullptr;
    cSurface* surface = FindGridSurface(water->scene, water->object, water->surface);
    if (!surface || surface->vertexCount != water->vertexCount) return nullptr;
    return surface;
}

}  // namespace

cWater* NewWater(cScene* scene) {
    cWater* water = new cWater();
    water->scene = scene;
    water->nextDropTime = static_cast<int32_t>(scene->frameClock + 10);
    water->nextUpdateTime = static_cast<int32_t>(scene->frameClock + 10);
    return water;
}

void FreeWater(cWater* water) {
    water->active = 0;
    std::free(water->velocity);
    std::free(water->force);
    delete water;
}

int AttachWater(cWater* water, int32_t object, int32_t surface) {
    // Attaching again to the same surface keeps the running waves; past this point the velocities
    // start from zero.
    if (water->ready && water->object == object && water->surface == surface) return 1;
    cSurface* found = FindGridSurface(water->scene, object, surface);
    if (!found) {
        if (LogFirstTime("water attach missing"))
            LogMessage(LOG_ERROR, "water: object %d has no surface %d to ripple",
                       static_cast<int>(object), static_cast<int>(surface));
        return 0;
    }
    const int32_t side = GridSide(found->vertexCount);
    // A smaller grid has no interior and no room for a drop.
    if (side < MIN_GRID_SIDE || side > INT16_MAX) {
        if (LogFirstTime("water attach grid"))
            LogMessage(LOG_ERROR, "water: surface %d of object %d is no grid (%d vertices)",
                       static_cast<int>(surface), static_cast<int>(object),
                       static_cast<int>(found->vertexCount));
        return 0;
    }
    const size_t count = static_cast<size_t>(found->vertexCount);
    // Both arrays are made before the record is touched, so a failure can return with the old
    // attachment intact. calloc leaves the water at rest.
    float* velocity = static_cast<float*>(std::calloc(count, sizeof(float)));
    float* force = static_cast<float*>(std::calloc(count, sizeof(float)));
    if (!velocity || !force) {
        std::free(velocity);
        std::free(force);
        LogMessage(LOG_ERROR, "water: out of memory for %d vertices", static_cast<int>(count));
        return 0;
    }
    water->object = object;
    water->surface = surface;
    // Intervals already set to 1 or more are kept; others become 10.
    if (water->updateInterval < 1) water->updateInterval = 10;
    if (water->dropInterval < 1) water->dropInterval = 10;
    water->vertexCount = found->vertexCount;
    water->side = static_cast<int16_t>(side);
    // On a first attach these are null, which free accepts.
    std::free(water->velocity);
    std::free(water->force);
    water->velocity = velocity;
    water->force = force;
    water->ready = 1;
    return 1;
}

void DropWater(cWater* water) {
    cSurface* surface = WaterSurface(water);
    if (!surface) return;
    const int32_t side = water->side;
    // A random start lies in 0 to side - 2, so the square of case 0 fits: with side 5, x is at
    // most 3 and x + 1 is the last column.
    const int32_t x = water->dropX >= 0 ? water->dropX : std::rand() % (side - 1);
    const int32_t y = water->dropY >= 0 ? water->dropY : std::rand() % (side - 1);
    float* p = surface->positions;
    // Only vertices of the grid are raised: a drop given on the last column
    // or row still hits what lies on the grid (a single vertex there, or a
    // line along the last row); a square there would leave it, and falls
    // nowhere.
    auto onGrid = [&](int32_t column, int32_t row) {
        return column >= 0 && row >= 0 && column < side && row < side;
    };
    auto raise = [&](int32_t column, int32_t row) {
        // Positions are three floats per vertex and the second is the height. With side 5, column
        // 2 of row 1 is vertex 7, so float 22 is written. The height is set, not added, so
        // repeated drops do not pile up.
        if (onGrid(column, row)) p[3 * (column + row * side) + 1] = water->waveHeight;
    };
    switch (water->waveType) {
        case 0:
            if (!onGrid(x + 1, y + 1)) break;
            raise(x, y);
            raise(x + 1, y);
            raise(x, y + 1);
            raise(x + 1, y + 1);
            break;
        case 1:
            for (int32_t column = x; column <= side - 2; ++column) raise(column, y);
            break;
        case 2: raise(x, y); break;
        default: break;
    }
}

void UpdateWater(cWater* water) {
    if (!water->active) return;
    cSurface* surface = WaterSurface(water);
    if (!surface) return;
    const cObject* object = water->scene->objects[water->object];
    if (!object->active) return;
    const uint32_t now = water->scene->frameClock;
    if (!StepDue(&water->nextUpdateTime, now, water->updateInterval)) return;
    // Tested only after a step is due, so a drop falls on a step and its raised heights already
    // count in the forces below.
    if (StepDue(&water->nextDropTime, now, water->dropInterval, STEP_ON_PASSING)) DropWater(water);

    const int32_t side = water->side;
    const int32_t count = water->vertexCount;
    float* p = surface->positions;
    float* force = water->force;
    float* velocity = water->velocity;
    // Forces belong to one step; what carries over to the next is the velocity.
    for (int32_t k = 0; k < count; ++k) force[k] = 0.0f;
    // Each spring pushes both ends; borders are reached from inside only.
    const int32_t neighbours[8] = {-1, -side, 1, side, -side - 1, -side + 1, side - 1, side + 1};
    for (int32_t row = 1; row <= side - 2; ++row) {
        for (int32_t column = 1; column <= side - 2; ++column) {
            const int32_t b = column + row * side;
            const float hb = p[3 * b + 1];
            // Two inner neighbours meet twice, once from each end. A lone vertex at height 1 with
            // eight flat inner neighbours gets -(4 + 4 * 0.707) = -6.83 from its own visit and the
            // same from theirs, -13.66 in all. Heights stay unchanged in this loop, so the
            // visiting order has no effect.
            for (int n = 0; n < 8; ++n) {
                const int32_t k = b + neighbours[n];
                float d = hb - p[3 * k + 1];
                // A diagonal neighbour is sqrt(2) grid steps away, so its difference is weighted
                // by 1 / sqrt(2).
                if (n >= 4) d *= DIAGONAL;
                force[b] -= d;
                force[k] += d;
            }
        }
    }
    // The h / side term pulls every height back towards 0.
    const float sideF = static_cast<float>(side);
    for (int32_t k = 0; k < count; ++k) {
        velocity[k] += force[k] * water->stiffness;
        float& h = p[3 * k + 1];
        // At velocity 0 and side 10, a height of 5 falls to 4.5 in one step.
        h += velocity[k] - h / sideF;
    }
    BuildGridNormals(surface, side);
}

void UpdateWaters(cScene* scene) {
    for (int i = 0; i < scene->waterCount && i < MAX_SLOTS; ++i) {
        if (scene->waters[i]) UpdateWater(scene->waters[i]);
    }
}

int RebuildWaterTriangles(cWater* water) {
    cSurface* surface = WaterSurface(water);
    return surface ? RebuildGridTriangles(surface, water->side) : 0;
}

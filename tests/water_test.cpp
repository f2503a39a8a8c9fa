// Water surfaces and fluid height fields on grid surfaces: attaching,
// drops and sources landing where they are aimed, staying finite over many
// steps, the rebuilt triangle lists, refused surfaces and indices, and
// their commands through the dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "assets/mesh.h"
#include "command/execute.h"
#include "core/fluid.h"
#include "core/object.h"
#include "core/scene.h"
#include "core/water.h"
#include "effects/fluid.h"
#include "effects/water.h"
#include "scene_test_util.h"

namespace {

// A new object whose surface 0 is a flat grid of count vertices laid out
// side x side in x-z, with faces triangles of index 0; its slot.
int AddGrid(cScene* scene, int32_t count, int32_t faces = -1) {
    const int index = CreateObject(scene, nullptr);
    cObject* object = scene->objects[index];
    object->active = 1;
    AllocateSurfaces(object, 1);
    cSurface& surface = object->surfaces[0];
    // The root is truncated, so a count that is no square leaves extra vertices after the grid: 20
    // gives side 4, with vertices 16 to 19 left over.
    const int32_t side = static_cast<int32_t>(std::sqrt(static_cast<double>(count)));
    surface.vertexCount = count;
    // Zeroed memory makes the grid flat at y = 0 and leaves the normals at (0, 0, 0), so a normal
    // of 1 seen later was written by the code under test.
    surface.positions = static_cast<float*>(std::calloc(static_cast<size_t>(count) * 3, 4));
    surface.vertexNormals = static_cast<float*>(std::calloc(static_cast<size_t>(count) * 3, 4));
    for (int32_t k = 0; k < count; ++k) {
        // Vertex k sits at column k % side and row k / side: on side 16, vertex 37 is at x = 5, z
        // = 2. The tests compute their indices the same way, as x + y * side.
        surface.positions[3 * k] = static_cast<float>(side > 0 ? k % side : k);
        surface.positions[3 * k + 2] = static_cast<float>(side > 0 ? k / side : 0);
    }
    AllocateFaceGroups(&surface, 1);
    cFaceGroup& group = surface.faceGroups[0];
    // By default two triangles per cell, so side 4 gives 2 * 3 * 3 = 18 faces. A caller may ask
    // for more than the grid can fill.
    group.faceCount = faces >= 0 ? faces : 2 * (side - 1) * (side - 1);
    // One zero index is allocated beyond the list, which lets a test detect a rebuild that writes
    // one index too far.
    group.indices = static_cast<uint16_t*>(
        std::calloc(static_cast<size_t>(group.faceCount) * 3 + 1, sizeof(uint16_t)));
    return index;
}

float Height(cScene* scene, int object, int32_t k) {
    return scene->objects[object]->surfaces[0].positions[3 * k + 1];
}

bool AllFinite(const cSurface& surface) {
    // Goes over all three components of each position and normal, not just the heights.
    for (int32_t i = 0; i < surface.vertexCount * 3; ++i) {
        if (!std::isfinite(surface.positions[i]) || !std::isfinite(surface.vertexNormals[i]))
            return false;
    }
    return true;
}

// fmax passes over a NaN, so a broken height would not show in this result. That is why the
// long-running tests also call AllFinite.
float MaxAbsHeight(const cSurface& surface) {
    float most = 0;
    for (int32_t k = 0; k < surface.vertexCount; ++k)
        most = std::fmax(most, std::fabs(surface.positions[3 * k + 1]));
    return most;
}

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The absolute times expected in the tests count from this value, such as 1025 for a delay
        // of 25.
        bare->frameClock = 1000;
        gScene = bare.scene;
    }
    // Runs before the fixture and its scene are destroyed, so the global does not keep pointing at
    // a dead scene.
    void TearDown() override { gScene = nullptr; }

    // Sends a command through the dispatcher and returns its status: the tests expect 0 for a
    // known keyword and 1 for an unknown one. A value the command produces goes to result, or is
    // dropped when the caller passes none.
    int Run(int category, const char* name, float a0 = 0, float a1 = 0, float a2 = 0, float a3 = 0,
            float a4 = 0, int32_t* result = nullptr) {
        int32_t ignored = 0;
        return ExecuteCommand(bare.scene, static_cast<uint8_t>(category), name, a0, a1, a2, a3, a4,
                              result ? result : &ignored);
    }

    BareScene bare;
};

// ---- water

class WaterTest : public GridTest {
protected:
    // Water on a new side x side grid, active, with drops off.
    cWater* MakeWater(int32_t side) {
        // Each call makes a new object and moves grid to it, so Surface() and Height() then read a
        // fresh flat surface. Tests that loop over cases rely on this to start from zero.
        grid = AddGrid(bare.scene, side * side);
        const int index = CreateWater(bare.scene);
        cWater* water = bare->waters[index];
        EXPECT_EQ(AttachWater(water, grid, 0), 1);
        water->active = 1;
        water->waveType = 9;  // no drops unless a test asks
        return water;
    }

    // 100 is well beyond the interval of 10 that a new water uses, so a step is due on each call.
    void Step(cWater* water) {
        bare->frameClock += 100;
        UpdateWater(water);
    }

    // Looked up anew on each call, so it follows grid. It needs grid to name an existing object,
    // and must not be used after that object is deleted.
    const cSurface& Surface() { return bare->objects[grid]->surfaces[0]; }

    int grid = -1;
};

TEST_F(WaterTest, FlatGridStaysFlat) {
    cWater* water = MakeWater(16);
    EXPECT_EQ(water->side, 16);
    EXPECT_EQ(water->vertexCount, 256);
    for (int i = 0; i < 50; ++i) Step(water);
    EXPECT_EQ(MaxAbsHeight(Surface()), 0.0f);
    // Element 1 is the y component of vertex 0's normal, which AddGrid left at 0.
    EXPECT_FLOAT_EQ(Surface().vertexNormals[1], 1.0f);
}

TEST_F(WaterTest, DropsLandWhereAimed) {
    struct cCase {
        int16_t type;
        int16_t x, y;
        std::vector<int32_t> raised;  // vertex indices on side 16
    };
    // Type 0 raises a 2 x 2 square from its corner, type 2 a single vertex, and type 1 a run along
    // the row that stops before the last column. From (3, 2) the run starts at 3 + 2 * 16 = 35 and
    // ends at 46; from column 15 nothing is left to raise. Type 7 raises nothing.
    const cCase cases[] = {
        {0, 0, 0, {0, 1, 16, 17}},
        {2, 5, 7, {5 + 7 * 16}},
        {1, 3, 2, {35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46}},  // columns 3..14
        {7, 3, 3, {}},
        // Given on the last column or row: a single vertex and a line along
        // the last row are on the grid and land; a square would leave it.
        {2, 15, 7, {15 + 7 * 16}},
        {2, 5, 15, {5 + 15 * 16}},
        {2, 15, 15, {255}},
        {1, 12, 15, {252, 253, 254}},
        {1, 15, 4, {}},
        {0, 15, 0, {}},
        {0, 0, 15, {}},
    };
    for (const cCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.x << ", " << c.y);
        cWater* water = MakeWater(16);
        water->waveType = c.type;
        water->dropX = c.x;
        water->dropY = c.y;
        water->waveHeight = 30;
        DropWater(water);
        int raised = 0;
        // Counting the raised vertices over the whole grid, and not just testing the listed ones,
        // catches a drop that also lands elsewhere.
        for (int32_t k = 0; k < 256; ++k) raised += Height(bare.scene, grid, k) == 30.0f;
        EXPECT_EQ(raised, static_cast<int>(c.raised.size())) << c.type;
        for (int32_t k : c.raised) EXPECT_EQ(Height(bare.scene, grid, k), 30.0f) << k;
    }
}

TEST_F(WaterTest, CentreDropSpreadsAndDiesOut) {
    cWater* water = MakeWater(16);
    water->waveType = 2;
    water->dropX = 8;
    water->dropY = 8;
    DropWater(water);
    // The type is switched back before stepping, so the single drop made by hand is the only
    // disturbance that spreads.
    water->waveType = 9;
    Step(water);
    const int32_t centre = 8 + 8 * 16;
    // Neighbours are pulled up by the spring from the centre.
    EXPECT_GT(Height(bare.scene, grid, centre + 1), 0.0f);
    EXPECT_GT(Height(bare.scene, grid, centre - 16), 0.0f);
    EXPECT_EQ(Height(bare.scene, grid, 0), 0.0f);
    // The x component leaves zero because the heights to the left and right of this vertex now
    // differ.
    EXPECT_NE(Surface().vertexNormals[3 * (centre + 1) + 0], 0.0f);
    for (int i = 0; i < 2000; ++i) Step(water);
    EXPECT_TRUE(AllFinite(Surface()));
    EXPECT_LT(MaxAbsHeight(Surface()), 0.01f);
}

TEST_F(WaterTest, RandomDropsStayOnTheGridAndFinite) {
    // Side 3 is the smallest grid with an interior vertex, which leaves random drops the least
    // room to stay inside.
    for (int32_t side : {3, 4, 17}) {
        cWater* water = MakeWater(side);
        water->waveType = 0;
        // With the clock moving 100 per step, an interval of 1 makes a drop due at each of the 500
        // steps.
        water->dropInterval = 1;
        for (int i = 0; i < 500; ++i) Step(water);
        EXPECT_TRUE(AllFinite(Surface())) << side;
        EXPECT_LT(MaxAbsHeight(Surface()), 1000.0f) << side;
    }
}

TEST_F(WaterTest, StepsOnlyWhenDueActiveAndAttached) {
    cWater* water = MakeWater(8);
    water->waveType = 2;
    water->dropX = water->dropY = 3;
    // The drop is already overdue while the step is not, so the flat surface at 4999 shows that a
    // drop waits for the step.
    water->nextUpdateTime = 5000;
    water->nextDropTime = 0;
    bare->frameClock = 4999;
    UpdateWater(water);
    EXPECT_EQ(MaxAbsHeight(Surface()), 0.0f);
    // The call with the object inactive must leave nextUpdateTime alone: the next call comes at
    // the same clock value, 5000, and has to step.
    bare->objects[grid]->active = 0;
    bare->frameClock = 5000;
    UpdateWater(water);
    EXPECT_EQ(MaxAbsHeight(Surface()), 0.0f);
    bare->objects[grid]->active = 1;
    UpdateWater(water);
    EXPECT_GT(MaxAbsHeight(Surface()), 0.0f);
    EXPECT_EQ(water->nextUpdateTime, 5010);
    // Its object deleted, the water stops.
    DeleteObject(bare.scene, grid);
    Step(water);
}

TEST_F(WaterTest, RefusesSurfacesThatAreNoGrid) {
    // The root of 8 truncates to 2, and a 2 x 2 grid has no interior vertex.
    const int tiny = AddGrid(bare.scene, 8);  // side 2
    const int index = CreateWater(bare.scene);
    cWater* water = bare->waters[index];
    EXPECT_EQ(AttachWater(water, tiny, 0), 0);
    // The object was given one surface, so index 1 is past its end. The calls below vary the
    // object index instead, with MAX_SLOTS as the first value beyond the slots.
    EXPECT_EQ(AttachWater(water, tiny, 1), 0);
    EXPECT_EQ(AttachWater(water, 500, 0), 0);
    EXPECT_EQ(AttachWater(water, -3, 0), 0);
    EXPECT_EQ(AttachWater(water, MAX_SLOTS, 0), 0);
    EXPECT_EQ(water->ready, 0);
    // A refused attach must leave no velocity buffer behind, and the calls below must cope with a
    // record in that state even when it is active.
    EXPECT_EQ(water->velocity, nullptr);
    water->active = 1;
    Step(water);
    DropWater(water);
    EXPECT_EQ(RebuildWaterTriangles(water), 0);

    // Attaching corrects intervals below 1; "speed" does not.
    water->updateInterval = 0;
    // The same record that was refused five times now attaches, so a refusal is not final.
    const int good = AddGrid(bare.scene, 25);
    EXPECT_EQ(AttachWater(water, good, 0), 1);
    EXPECT_EQ(water->updateInterval, 10);
    EXPECT_EQ(water->side, 5);
}

TEST_F(WaterTest, DropCoordinatesOffTheGridDoNothing) {
    cWater* water = MakeWater(8);
    for (int16_t type : {int16_t{0}, int16_t{1}, int16_t{2}}) {
        water->waveType = type;
        // On side 8, 8 is the first coordinate outside and 32000 lies far past the 64 vertices.
        // Each is tried as a column and as a row.
        for (int16_t x : {int16_t{8}, int16_t{32000}}) {
            water->dropX = x;
            water->dropY = 0;
            DropWater(water);
            water->dropX = 0;
            water->dropY = x;
            DropWater(water);
        }
    }
    // A square on the last column or row would leave the grid.
    water->waveType = 0;
    water->dropX = 7;
    water->dropY = 0;
    DropWater(water);
    water->dropX = 0;
    water->dropY = 7;
    DropWater(water);
    // No step runs in between, so a height written by any of the drops above would still be there;
    // one check covers them all.
    EXPECT_EQ(MaxAbsHeight(Surface()), 0.0f);
    // Column 6 is the last start: its square reaches the border column 7.
    water->dropX = 6;
    water->dropY = 0;
    DropWater(water);
    // The square from (6, 0) covers vertices 6, 7, 14 and 15. The height of 30 is the record's
    // default, as this test sets none.
    EXPECT_EQ(Height(bare.scene, grid, 7), 30.0f);
    EXPECT_EQ(Height(bare.scene, grid, 15), 30.0f);
}

TEST_F(WaterTest, TrianglesFollowTheGridAndStayOnItsVertices) {
    cWater* water = MakeWater(4);
    ASSERT_EQ(RebuildWaterTriangles(water), 1);
    const cFaceGroup& group = Surface().faceGroups[0];
    // The cell at vertex v becomes (v, v + 1, v + 1 + side) and (v, v + 1 + side, v + side). The
    // twelve values are the first two cells on side 4, at v = 0 and v = 1.
    const uint16_t first[] = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(group.indices[i], first[i]) << i;

    // More faces than the grid holds, and an odd count: no index reaches
    // past the vertices.
    for (int32_t faces : {40, 41}) {
        const int object = AddGrid(bare.scene, 20, faces);  // side 4, 4 extra vertices
        cWater* more = bare->waters[CreateWater(bare.scene)];
        ASSERT_EQ(AttachWater(more, object, 0), 1);
        ASSERT_EQ(RebuildWaterTriangles(more), 1);
        const cFaceGroup& g = bare->objects[object]->surfaces[0].faceGroups[0];
        for (int32_t i = 0; i < faces * 3; ++i) EXPECT_LT(g.indices[i], 20) << i;
        EXPECT_EQ(g.indices[faces * 3], 0);  // the guard past the list stays untouched
    }
}

TEST_F(WaterTest, CommandsReachTheRecord) {
    grid = AddGrid(bare.scene, 36);
    int32_t index = -1;
    EXPECT_EQ(Run(52, "cWater", static_cast<float>(grid), 0, 0, 0, 0, &index), 0);
    ASSERT_GE(index, 0);
    cWater* water = bare->waters[index];
    EXPECT_EQ(water->ready, 1);
    EXPECT_EQ(water->side, 6);
    // Commands carry the slot as a float in a0. The copy is needed because index is reused for
    // later results.
    const float w = static_cast<float>(index);
    EXPECT_EQ(Run(3, "speed", w, 0, 25), 0);
    // Unlike attaching, the command stores an interval of 0 as given. Its second value is a delay
    // added to the clock: 1000 + 25.
    EXPECT_EQ(water->updateInterval, 0);
    EXPECT_EQ(water->nextDropTime, 1025);
    EXPECT_EQ(Run(3, "wave", w, 2, 12.5f, 0.05f), 0);
    EXPECT_EQ(water->waveType, 2);
    EXPECT_FLOAT_EQ(water->waveHeight, 12.5f);
    EXPECT_FLOAT_EQ(water->stiffness, 0.05f);
    // Neither value may be stored. The stiffness is checked next, and the expected height further
    // down still uses 12.5, so it would expose a lost wave height.
    EXPECT_EQ(Run(3, "wave", w, 2, NAN, INFINITY), 0);  // kept
    EXPECT_FLOAT_EQ(water->stiffness, 0.05f);
    EXPECT_EQ(Run(3, "coord", w, 2, 3), 0);
    EXPECT_EQ(water->dropX, 2);
    EXPECT_EQ(water->dropY, 3);
    EXPECT_EQ(Run(3, "sorttriangles", w), 0);
    EXPECT_EQ(Run(3, "active", w, 1), 0);
    EXPECT_EQ(Run(53, "cWater", w, 0, 0, 0, 0, &index), 0);
    EXPECT_EQ(index, 1);
    // Past both the drop time of 1025 and the step time, so a single update makes the drop and
    // then steps.
    bare->frameClock = 2000;
    UpdateWaters(bare.scene);
    // The drop at (2, 3), then one step: each spring between two interior
    // vertices is visited from both ends.
    const float force = -2 * (4 + 4 * 0.70710677f) * 12.5f;
    // All eight neighbours of (2, 3) are interior on side 6, so each spring counts twice. The
    // force is -2 * 6.8284 * 12.5 = -170.71, and times 0.05 that is -8.54. A sixth of the height,
    // 2.08, also comes off, which leaves about 1.88.
    EXPECT_NEAR(Height(bare.scene, grid, 2 + 3 * 6), 12.5f + force * 0.05f - 12.5f / 6, 1e-4f);
    EXPECT_EQ(Run(3, "defobj", w, 77, 0), 0);  // no such object: unchanged
    EXPECT_EQ(water->object, grid);
    // New water on an empty slot exists, unattached.
    EXPECT_EQ(Run(52, "cWater", 400, 0, 0, 0, 0, &index), 0);
    EXPECT_EQ(bare->waters[index]->ready, 0);
    EXPECT_EQ(Run(3, "nothing", w), 1);
}

// ---- fluid

class FluidTest : public GridTest {
protected:
    // The grid has to exist first, because CreateFluid attaches on its own, where water needs a
    // separate AttachWater call.
    cFluide* MakeFluid(int32_t side) {
        grid = AddGrid(bare.scene, side * side);
        const int index = CreateFluid(bare.scene, grid);
        cFluide* fluid = bare->fluids[index];
        fluid->active = 1;
        return fluid;
    }

    // The first call on a new fluid just sets its clocks; the field moves from the second call on.
    // Tests that look at heights therefore step once before they expect a change.
    void Step(cFluide* fluid) {
        bare->frameClock += 100;
        UpdateFluid(fluid);
    }

    const cSurface& Surface() { return bare->objects[grid]->surfaces[0]; }

    int grid = -1;
};

TEST_F(FluidTest, AttachesWhenCreated) {
    cFluide* fluid = MakeFluid(9);
    EXPECT_EQ(fluid->ready, 1);
    EXPECT_EQ(fluid->side, 9);
    EXPECT_EQ(fluid->vertexCount, 81);
    EXPECT_FLOAT_EQ(Surface().vertexNormals[3 * 40 + 1], 1.0f);
    // Attached once: a later attach changes nothing.
    const int other = AddGrid(bare.scene, 16);
    // Returns 1 although the new object was not taken, so the result means "attached", not
    // "attached to this object".
    EXPECT_EQ(AttachFluid(fluid, other, 0), 1);
    EXPECT_EQ(fluid->object, grid);
}

TEST_F(FluidTest, FlatWithoutSourcesAndFirstStepFlattens) {
    cFluide* fluid = MakeFluid(8);
    // A level surface off y = 0: no Laplacian, and the cells start at 0.
    for (int32_t k = 0; k < 64; ++k) bare->objects[grid]->surfaces[0].positions[3 * k + 1] = 5;
    Step(fluid);  // arms the clock
    EXPECT_EQ(Height(bare.scene, grid, 9), 5.0f);
    Step(fluid);
    EXPECT_EQ(MaxAbsHeight(Surface()), 0.0f);
    for (int i = 0; i < 20; ++i) Step(fluid);
    EXPECT_EQ(MaxAbsHeight(Surface()), 0.0f);
}

TEST_F(FluidTest, SourceDrivesItsCellAndItsNeighboursFollow) {
    cFluide* fluid = MakeFluid(15);
    const int32_t centre = 7 + 7 * 15;
    AddFluidImpulse(fluid, 7, 7, 1, 10);
    Step(fluid);  // arms the clocks
    Step(fluid);
    // The source's cell follows amplitude * sin(factor * phase), here with an amplitude of 1 and a
    // factor of 10.
    EXPECT_NEAR(Height(bare.scene, grid, centre), std::sin(10 * fluid->phase), 1e-5f);
    // The wave needs another step to reach the next cell, so the neighbour is still exactly 0 here
    // and moves with the step below.
    EXPECT_EQ(Height(bare.scene, grid, centre + 1), 0.0f);
    Step(fluid);
    EXPECT_NE(Height(bare.scene, grid, centre + 1), 0.0f);
    EXPECT_EQ(Height(bare.scene, grid, 0), 0.0f);
}

TEST_F(FluidTest, TwoSourcesStayFiniteAndBoundedOverManySteps) {
    cFluide* fluid = MakeFluid(32);
    AddFluidImpulse(fluid, 8, 8, 2, 20);
    AddFluidImpulse(fluid, 24, 20, 2, 30);
    // Short against the 3000 steps of 100 each, so the sources switch off early and the rest of
    // the run tests the free field.
    fluid->duration = 300;
    float most = 0;
    for (int i = 0; i < 3000; ++i) {
        Step(fluid);
        // The peak is tracked at each step because the surface may have calmed by the end. Its
        // lower bound proves that waves ran at all.
        most = std::fmax(most, MaxAbsHeight(Surface()));
    }
    EXPECT_EQ(fluid->sourcesOn, 0);
    EXPECT_TRUE(AllFinite(Surface()));
    EXPECT_GT(most, 0.5f);
    EXPECT_LT(most, 20.0f);
}

TEST_F(FluidTest, PhaseRunsEveryCallStepsWhenDue) {
    cFluide* fluid = MakeFluid(5);
    UpdateFluid(fluid);
    // The first call arms both times from the clock: 1000 + 10 for the next step and 1000 + 2000
    // for the end of the sources.
    EXPECT_EQ(fluid->nextUpdateTime, 1010);
    EXPECT_EQ(fluid->sourceEndTime, 3000);
    UpdateFluid(fluid);
    // The clock has not moved, yet the phase has: it advances by calls, while steps wait for the
    // clock.
    EXPECT_NEAR(fluid->phase, 0.008f, 1e-7f);
    EXPECT_EQ(fluid->nextUpdateTime, 1010);
    // A step is due when the clock equals nextUpdateTime, not just once it has passed it.
    bare->frameClock = 1010;
    UpdateFluid(fluid);
    EXPECT_EQ(fluid->nextUpdateTime, 1020);
}

TEST_F(FluidTest, BadIndicesAndSurfacesDoNothing) {
    cFluide* fluid = MakeFluid(4);
    // Rows 1 << 30 and INT32_MIN times side 4 both wrap to 0 in 32 bits, which would look like a
    // valid index. The range has to hold for the row itself, before the multiplication.
    for (int32_t row : {-1, 4, 1 << 30, INT32_MIN}) {
        AddFluidImpulse(fluid, row, 0, 1, 1);
        AddFluidPerturbation(fluid, row, 0, 5);
    }
    AddFluidPerturbation(fluid, 0, -1, 5);
    AddFluidImpulse(fluid, INT32_MAX, INT32_MAX, 1, 1);
    for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(fluid->cells[k].isSource, 0) << k;
    EXPECT_EQ(MaxAbsHeight(Surface()), 0.0f);
    // A border perturbation lasts until the next copy step.
    AddFluidPerturbation(fluid, 0, 3, 5);
    // A perturbation writes to the surface at once, without waiting for a step; row 0, column 3 is
    // vertex 3.
    EXPECT_EQ(Height(bare.scene, grid, 3), 5.0f);
    Step(fluid);  // arms the clock
    EXPECT_EQ(Height(bare.scene, grid, 3), 5.0f);
    Step(fluid);
    EXPECT_EQ(Height(bare.scene, grid, 3), 0.0f);

    // Surfaces that are missing or no grid: created, never attached.
    const int tiny = AddGrid(bare.scene, 5);
    // A surface that is too small, a slot without an object and a negative index: each still
    // yields a record, and the calls on it must do nothing.
    for (int object : {tiny, 600, -1}) {
        cFluide* lost = bare->fluids[CreateFluid(bare.scene, object)];
        EXPECT_EQ(lost->ready, 0) << object;
        lost->active = 1;
        Step(lost);
        AddFluidImpulse(lost, 0, 0, 1, 1);
        AddFluidPerturbation(lost, 0, 0, 1);
        EXPECT_EQ(RebuildFluidTriangles(lost), 0);
    }
    EXPECT_EQ(Height(bare.scene, tiny, 0), 0.0f);

    // A zero weight keeps the field finite.
    fluid->waveweight = 0;
    // An interior vertex, so the next step has a height to work with and does not just clear the
    // border.
    AddFluidPerturbation(fluid, 1, 1, 3);
    Step(fluid);
    EXPECT_TRUE(AllFinite(Surface()));
}

TEST_F(FluidTest, CommandsReachTheRecord) {
    grid = AddGrid(bare.scene, 49);
    int32_t index = -1;
    EXPECT_EQ(Run(52, "cFluide", static_cast<float>(grid), 0, 0, 0, 0, &index), 0);
    ASSERT_GE(index, 0);
    cFluide* fluid = bare->fluids[index];
    EXPECT_EQ(fluid->ready, 1);
    const float f = static_cast<float>(index);
    EXPECT_EQ(Run(15, "speed", f, 30), 0);
    EXPECT_EQ(fluid->updateInterval, 30);
    EXPECT_EQ(fluid->nextUpdateTime, 1030);
    EXPECT_EQ(Run(15, "duration", f, 500), 0);
    EXPECT_EQ(fluid->duration, 500);
    EXPECT_EQ(fluid->sourceEndTime, 0);
    EXPECT_EQ(Run(15, "wavetime", f, 0.002f), 0);
    EXPECT_EQ(Run(15, "waveweight", f, 0.001f), 0);
    EXPECT_EQ(Run(15, "waveweight", f, NAN), 0);
    EXPECT_FLOAT_EQ(fluid->wavetime, 0.002f);
    EXPECT_FLOAT_EQ(fluid->waveweight, 0.001f);
    EXPECT_EQ(Run(15, "addimpulse", f, 3, 2, 1.5f, 4), 0);
    // The row comes before the column in the command, so (3, 2) on side 7 is cell 2 + 3 * 7 = 23.
    EXPECT_EQ(fluid->cells[2 + 3 * 7].isSource, 1);
    EXPECT_FLOAT_EQ(fluid->cells[2 + 3 * 7].amplitude, 1.5f);
    EXPECT_EQ(Run(15, "addperturb", f, 1, 1, 2.5f), 0);
    EXPECT_FLOAT_EQ(Height(bare.scene, grid, 8), 2.5f);
    EXPECT_EQ(Run(15, "addperturb", f, 7, 0, 2.5f), 0);  // index 49: outside
    EXPECT_EQ(Run(15, "sortfaces", f), 0);
    // The third index of the first face is 0 + 1 + 7 = 8, the diagonal neighbour of vertex 0.
    EXPECT_EQ(bare->objects[grid]->surfaces[0].faceGroups[0].indices[2], 8);
    EXPECT_EQ(Run(15, "active", f, 1), 0);
    EXPECT_EQ(Run(15, "update", f), 0);
    // One update advances the phase by exactly the wavetime set above.
    EXPECT_NEAR(fluid->phase, 0.002f, 1e-7f);
    EXPECT_EQ(Run(53, "cFluide", f, 0, 0, 0, 0, &index), 0);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(Run(15, "nothing", f), 1);
    EXPECT_EQ(Run(51, "cFluide", f), 0);
    // The slot is taken from f because index now holds the status result. Deleting clears the slot
    // itself.
    EXPECT_EQ(bare->fluids[static_cast<int>(f)], nullptr);
}

}  // namespace

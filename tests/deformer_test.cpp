// Deformers: spin, move, scale and colour steps on the clock, vertex frames
// stored from the object and played over a range, and the deformer
// commands through the dispatcher.
#include <gtest/gtest.h>

#include <cmath>

#include "command/execute.h"
#include "core/deform.h"
#include "core/scene.h"
#include "mesh_test_util.h"
#include "scene/deformer.h"
#include "scene_test_util.h"

namespace {

// Exercises deformers on a scene holding one triangle, with the clock moved by hand so that a step
// falls due exactly where a test wants it. The fixture ties one deformer to one object; the tests
// set step fields or store vertex frames, advance frameClock, run an update and read the object
// back. Vertex 1 is the probe for geometry: its x sits at index 3 of the position array. Frames
// have to be stored before a range over them can play.
constexpr float TOLERANCE = 1e-4f;

class DeformerTest : public ::testing::Test {
protected:
    void SetUp() override {
        bare->frameClock = 1000;
        objectIndex = CreateObject(bare.scene, nullptr);
        object = bare->objects[objectIndex];
        object->active = 1;
        AddTestSurface(object, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
        index = CreateDeformer(bare.scene);
        ASSERT_GE(index, 0);
        deform = bare->deforms[index];
        deform->object = static_cast<int16_t>(objectIndex);
        deform->active = 1;
        // SetFrameRange and UpdateDeformer are given no scene, so the global points at this test's
        // own scene while the test runs. TearDown clears it before the member bare is destroyed,
        // which keeps it from dangling.
        gScene = bare.scene;
    }
    void TearDown() override { gScene = nullptr; }

    // One due step.
    void Step() {
        // 100 is well above the starting interval of 10, so a step is due at every call whatever
        // the previous one left in nextStepTime.
        bare->frameClock += 100;
        UpdateDeformers(bare.scene);
    }

    float* Positions() { return object->surfaces[0].positions; }

    int Run(int category, const char* name, float a0 = 0, float a1 = 0, float a2 = 0, float a3 = 0,
            float a4 = 0, int32_t* result = nullptr) {
        int32_t ignored = 0;
        return ExecuteCommand(bare.scene, static_cast<uint8_t>(category), name, a0, a1, a2, a3, a4,
                              result ? result : &ignored);
    }

    // Stores a frame with vertex 1 at x.
    int32_t StoreWithX(float x) {
        // Overwrites the live vertex first, because a frame is a copy of the object's current
        // shape. The return value is the new frame's index, or -1 when nothing was stored.
        Positions()[3] = x;
        return StoreDeformerFrame(deform);
    }

    BareScene bare;
    int objectIndex = -1;
    cObject* object = nullptr;
    int index = -1;
    cDeform* deform = nullptr;
};

TEST_F(DeformerTest, SpinAndMoveStepWithNegatedZ) {
    deform->spinOn = 1;
    deform->spinStep[2] = 5;
    deform->moveOn = 1;
    deform->moveStep[0] = 1;
    deform->moveStep[2] = 2;
    object->transformChanged = 0;
    for (int i = 0; i < 3; ++i) Step();
    // Three steps of 5 give -15 and three of 2 give -6: rotation and position both run against the
    // sign of the z step, while x keeps its sign.
    EXPECT_FLOAT_EQ(object->rotation[2], -15);
    EXPECT_FLOAT_EQ(object->position[0], 3);
    EXPECT_FLOAT_EQ(object->position[2], -6);
    EXPECT_FLOAT_EQ(object->matrix[12], 3);
    EXPECT_EQ(object->transformChanged, 1);
}

TEST_F(DeformerTest, ScaleCompoundsAndItsStepGrowsTheFactors) {
    struct cCase {
        float factor;
        float step;
        float afterTwo;  // x of vertex 1 after two steps
    };
    // The second case fixes the order inside a step: the factor grows before it is applied. From
    // 1.0 with step 0.01 the vertex is multiplied by 1.01 and then 1.02, giving 1.0302; applying
    // first would give 1.01.
    const cCase cases[] = {
        {1.01f, 0.0f, 1.01f * 1.01f},
        {1.0f, 0.01f, 1.01f * 1.02f},
    };
    for (const cCase& c : cases) {
        Positions()[3] = 1;
        deform->scaleOn = 1;
        for (float& f : deform->scaleFactors) f = c.factor;
        deform->scaleStep = c.step;
        Step();
        Step();
        EXPECT_NEAR(Positions()[3], c.afterTwo, TOLERANCE);
    }
    // A zero factor stays zero.
    deform->scaleFactors[1] = 0;
    deform->scaleStep = 0.5f;
    Step();
    EXPECT_FLOAT_EQ(deform->scaleFactors[1], 0);
}

TEST_F(DeformerTest, ColourStepFadesIntoTheTransparentPass) {
    SetDiffuse(object, 0.5f, 0.5f, 0.5f);
    deform->colorOn = 1;
    deform->colorStep[0] = 0.1f;
    deform->colorStep[1] = 0;
    deform->colorStep[2] = 0;
    deform->colorStep[3] = -0.1f;
    Step();
    const cFaceGroup& group = object->surfaces[0].faceGroups[0];
    EXPECT_NEAR(group.diffuse[0], 0.6f, TOLERANCE);
    EXPECT_NEAR(group.diffuse[1], 0.5f, TOLERANCE);
    // Alpha goes from 1 to 0.9, and dropping below full opacity is what must set the transparent
    // flag checked next.
    EXPECT_NEAR(group.diffuse[3], 0.9f, TOLERANCE);
    EXPECT_EQ(object->transparent, 1);
}

TEST_F(DeformerTest, WaitsForItsIntervalAndAnActiveObject) {
    deform->moveOn = 1;
    deform->moveStep[0] = 1;
    deform->nextStepTime = 2000;
    // One tick early, so nothing may move. At 2000 exactly the step is due, which shows that the
    // comparison includes the due time itself.
    bare->frameClock = 1999;
    UpdateDeformer(deform);
    EXPECT_FLOAT_EQ(object->position[0], 0);
    object->active = 0;
    bare->frameClock = 2000;
    UpdateDeformer(deform);
    EXPECT_FLOAT_EQ(object->position[0], 0);
    EXPECT_EQ(deform->nextStepTime, 2000);  // an inactive object holds the clock
    object->active = 1;
    UpdateDeformer(deform);
    EXPECT_FLOAT_EQ(object->position[0], 1);
    // The next due time is the clock plus the interval of 10. Since the inactive object left
    // nextStepTime alone, the step could run at the same clock value once the object was active
    // again.
    EXPECT_EQ(deform->nextStepTime, 2010);
    // An empty or out-of-table object slot does nothing.
    for (int16_t target : {int16_t{5}, int16_t{-1}, int16_t{32000}}) {
        deform->object = target;
        Step();
    }
    EXPECT_FLOAT_EQ(object->position[0], 1);
}

TEST_F(DeformerTest, StoredFramesBlendOverTheRange) {
    EXPECT_EQ(StoreWithX(0), 0);
    EXPECT_EQ(StoreWithX(4), 1);
    EXPECT_EQ(StoreWithX(8), 2);
    EXPECT_EQ(object->deformer, index);
    // Frames 0..1 at half a frame per step; "last" above the stored frames
    // is lowered to the last one.
    SetFrameRange(object, 0, 99, 50);
    EXPECT_EQ(deform->lastFrame, 2);
    EXPECT_EQ(deform->framesOn, 1);
    EXPECT_FLOAT_EQ(Positions()[3], 0);  // the range's own step, blend 0
    // Each step advances half a frame: 0.5 between x 0 and 4 gives 2, then 4, 6 and 8. After the
    // last frame the blend runs back towards the first, so halfway from 8 to 0 gives 4, then 0,
    // and the cycle repeats.
    const float expected[] = {2, 4, 6, 8, 4, 0, 2};
    for (float x : expected) {
        Step();
        EXPECT_NEAR(Positions()[3], x, TOLERANCE);
    }
}

TEST_F(DeformerTest, RangeThatIsNoRangeSwitchesFramesOff) {
    StoreWithX(0);
    StoreWithX(4);
    SetFrameRange(object, 1, 1, 25);
    EXPECT_EQ(deform->framesOn, 0);
    // The vertex holds frame 1 here, the frame that both ends of the range name.
    EXPECT_FLOAT_EQ(Positions()[3], 4);
}

TEST_F(DeformerTest, BadFramesAndRangesDoNothing) {
    // "range" with no frames stored, or no linked deformer.
    Positions()[3] = 3;
    SetFrameRange(object, 0, 5, 25);
    object->deformer = index;
    SetFrameRange(object, 0, 5, 25);
    EXPECT_EQ(deform->framesOn, 0);
    EXPECT_EQ(deform->lastFrame, 0);
    EXPECT_FLOAT_EQ(Positions()[3], 3);
    // A link beyond the deformer table; the call has to return without following it.
    object->deformer = 5000;
    SetFrameRange(object, 0, 5, 25);

    // Ranges outside the stored frames write nothing.
    object->deformer = -1;
    // Storing links the object to the deformer again, so the ranges below do reach a deformer that
    // has two frames.
    StoreWithX(1);
    StoreWithX(2);
    for (int first : {-5, 7, INT32_MAX}) {
        // 9 matches neither stored x (1 and 2), so any write from a frame would show.
        Positions()[3] = 9;
        SetFrameRange(object, first, INT32_MAX, 100);
        Step();
        Step();
        EXPECT_FLOAT_EQ(Positions()[3], 9) << first;
    }

    // A surface of another size takes no frames, stored or played.
    object->surfaces[0].vertexCount = 2;
    EXPECT_EQ(StoreDeformerFrame(deform), -1);
    SetFrameRange(object, 0, 1, 50);
    Step();
    object->surfaces[0].vertexCount = 3;
}

TEST_F(DeformerTest, DeletingTheDeformerDropsTheLink) {
    StoreWithX(1);
    EXPECT_EQ(object->deformer, index);
    DeleteDeformer(bare.scene, index);
    // A link left behind would name an emptied slot.
    EXPECT_EQ(object->deformer, -1);
    ScaleGeometry(object, 2.0f);  // no frames to follow any more
}

TEST_F(DeformerTest, CommandsSetStepsAndStoreFrames) {
    const float d = static_cast<float>(index);
    EXPECT_EQ(Run(9, "object", d, 0, 30), 0);
    EXPECT_EQ(deform->interval, 30);
    EXPECT_EQ(Run(9, "speed", d, 20), 0);
    EXPECT_EQ(deform->interval, 20);
    EXPECT_EQ(Run(9, "spin", d, 1, 2, 3), 0);
    EXPECT_EQ(deform->spinOn, 1);
    EXPECT_FLOAT_EQ(deform->spinStep[2], 3);
    EXPECT_EQ(Run(9, "position", d, 4, 5, 6), 0);
    EXPECT_EQ(deform->moveOn, 1);
    EXPECT_FLOAT_EQ(deform->moveStep[1], 5);
    EXPECT_EQ(Run(9, "blend", d, 0, 0, 0, -0.1f), 0);
    EXPECT_EQ(deform->colorOn, 1);
    EXPECT_FLOAT_EQ(deform->colorStep[3], -0.1f);
    EXPECT_EQ(Run(9, "scale", d, 1.01f, 1.01f, 1.01f, 0.5f), 0);
    EXPECT_EQ(deform->scaleOn, 1);
    EXPECT_FLOAT_EQ(deform->scaleStep, 0.5f);
    EXPECT_EQ(Run(9, "active", d, 0), 0);
    EXPECT_EQ(deform->active, 0);

    // Frames through the queue: shape, store, shape, store, then "range".
    int32_t result = -7;
    EXPECT_EQ(Run(1, "x_value", static_cast<float>(objectIndex), 1, 0), 0);
    EXPECT_EQ(Run(9, "addframe", d, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Run(1, "x_value", static_cast<float>(objectIndex), 1, 10), 0);
    EXPECT_EQ(Run(9, "addframe", d, 0, 0, 0, 0, &result), 0);
    EXPECT_EQ(result, 1);
    // First and last are equal, so playback goes off and the vertex keeps x = 10. The next range,
    // 0 to 1, shows frame 0 at once without waiting for a step.
    EXPECT_EQ(Run(1, "range", static_cast<float>(objectIndex), 1, 0, 25), 0);
    EXPECT_EQ(deform->framesOn, 0);
    EXPECT_FLOAT_EQ(Positions()[3], 10);
    EXPECT_EQ(Run(1, "range", static_cast<float>(objectIndex), 0, 1, 25), 0);
    EXPECT_EQ(deform->framesOn, 1);
    EXPECT_FLOAT_EQ(Positions()[3], 0);
    // The command's speed is in hundredths of a frame per step: 25 becomes 0.25, so one frame
    // takes four steps.
    EXPECT_FLOAT_EQ(deform->frameSpeed, 0.25f);
    EXPECT_EQ(Run(9, "clearframes", d), 0);
    EXPECT_EQ(deform->frameCount, 0);
    EXPECT_EQ(deform->framesOn, 0);
    EXPECT_EQ(Run(9, "nothing", d), 1);
}

}  // namespace

// Key-frame paths: keys and their frames, the Hermite curve between keys,
// stepping on the clock, looping, moving the camera or an object, and the
// path commands through the dispatcher.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/main_loop.h"
#include "command/execute.h"
#include "core/framer.h"
#include "core/object.h"
#include "core/scene.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "scene/framer.h"
#include "scene_test_util.h"

namespace {

// Absolute, not relative: near 180, the largest value compared, neighbouring floats lie about
// 1.5e-5 apart, so this leaves room for a few roundings.
constexpr float TOLERANCE = 1e-4f;

struct cPose {
    float p[3];
    float r[3];
};

// Gives each test a scene with one empty path in it and the clock at 1000. Tests fill the path
// through AddPath, then drive it by Step, by UpdatePaths or by commands sent through Run.
class FramerTest : public ::testing::Test {
protected:
    void SetUp() override {
        bare->frameClock = 1000;
        index = CreateFramer(bare.scene);
        // A fatal failure leaves SetUp here, so a negative index is not used on the table below.
        ASSERT_GE(index, 0);
        path = bare->framers[index];
        gScene = bare.scene;
    }
    // The scene belongs to the fixture and goes with it, so the global must not keep pointing
    // there.
    void TearDown() override { gScene = nullptr; }

    // Keys at the given frames (steps from the first) and positions.
    void AddPath(const std::vector<int>& frames, const std::vector<cPose>& poses) {
        // Frames are turned into differences, so {0, 10, 20} is added with steps 0, 10, 10. The
        // first key lies at frame 0 whatever frames[0] says. A failed ASSERT in here ends this
        // helper but not the test that called it.
        for (size_t k = 0; k < frames.size(); ++k) {
            const int16_t step = k == 0 ? 0 : static_cast<int16_t>(frames[k] - frames[k - 1]);
            ASSERT_EQ(AddKeys(path, 1, step), 1);
            for (int a = 0; a < 3; ++a) {
                path->keys[k].position[a] = poses[k].p[a];
                path->keys[k].rotation[a] = poses[k].r[a];
            }
        }
    }

    // Steps once with the clock moved past the interval.
    int Step(cPose* pose) {
        // Moving by exactly one interval is enough, since a step is due as soon as the clock
        // equals nextStepTime.
        bare->frameClock += static_cast<uint32_t>(path->interval);
        return StepPath(path, pose->p, pose->r);
    }

    // Returns the dispatcher's own code: 0 for a command it knows, 1 for an unknown name. The
    // command's result value is dropped, so a test that needs it calls ExecuteCommand directly.
    int Run(int category, const char* name, float a0 = 0, float a1 = 0, float a2 = 0, float a3 = 0,
            float a4 = 0) {
        int32_t result = 0;
        return ExecuteCommand(bare.scene, static_cast<uint8_t>(category), name, a0, a1, a2, a3, a4,
                              &result);
    }

    BareScene bare;
    int index = -1;
    cFramer* path = nullptr;
};

// The curve between keys a and b as written out, for comparison.
float HermiteAt(float pa, float pb, float ta, float tb, float t) {
    // At t = 0 the weights leave pa alone, at t = 1 pb alone. At t = 0.5 they are 0.5, 0.5, 0.125
    // and -0.125, so equal tangents cancel out at the middle.
    return (1 - 3 * t * t + 2 * t * t * t) * pa + (3 * t * t - 2 * t * t * t) * pb +
           (t - 2 * t * t + t * t * t) * ta + (t * t * t - t * t) * tb;
}

TEST_F(FramerTest, KeysLieAtStepsFromFrameZero) {
    struct cCase {
        int count;
        int16_t step;
        std::vector<int> frames;
    };
    // The step counts from the second key on: a single key with step 25 still lies at frame 0. A
    // negative step is accepted and gives a negative total.
    const cCase cases[] = {
        {3, 10, {0, 10, 20}},
        {1, 25, {0}},
        {4, -5, {0, -5, -10, -15}},
    };
    for (const cCase& c : cases) {
        cFramer fresh;
        fresh.scene = bare.scene;
        EXPECT_EQ(AddKeys(&fresh, c.count, c.step), c.count);
        ASSERT_EQ(fresh.keyCount, c.count);
        for (int k = 0; k < c.count; ++k) EXPECT_EQ(fresh.keys[k].frame, c.frames[k]) << k;
        EXPECT_EQ(fresh.totalFrames, c.frames.back());
        // This path was built on the stack, outside the scene's table, so the test releases the
        // key array itself.
        std::free(fresh.keys);
    }
}

TEST_F(FramerTest, PassesThroughEachKeyAndFollowsHermiteBetween) {
    // The first key is all zeros on purpose: its tangent is its own value, which lets the expected
    // curve below start with a tangent of 0.
    const std::vector<cPose> poses = {
        {{0, 0, 0}, {0, 0, 0}}, {{10, 5, -4}, {90, 0, 10}}, {{20, -5, 8}, {180, 45, 0}}};
    AddPath({0, 10, 20}, poses);
    PreparePath(path);
    // Preparing appends one key a frame after the last one, here 20 + 1 = 21, and the total grows
    // with it.
    ASSERT_EQ(path->keyCount, 4);  // the closing key
    EXPECT_EQ(path->keys[3].frame, 21);
    EXPECT_EQ(path->totalFrames, 21);
    EXPECT_EQ(path->active, 1);

    // Tangents: first and last keys their own value, key 1 from its
    // neighbours, key 2 (before the last) keeps zero.
    const float tension = path->positionTension;
    // For x this is (20 - 0) * tension; both segments share it, as the end of the first and the
    // start of the second.
    const float tangent1 = (poses[2].p[0] - poses[0].p[0]) * tension;
    for (int frame = 0; frame <= 20; ++frame) {
        cPose pose;
        ASSERT_EQ(Step(&pose), 1) << frame;
        if (frame % 10 == 0) {
            const cPose& key = poses[static_cast<size_t>(frame / 10)];
            for (int a = 0; a < 3; ++a) {
                EXPECT_NEAR(pose.p[a], key.p[a], TOLERANCE) << frame;
                EXPECT_NEAR(pose.r[a], key.r[a], TOLERANCE) << frame;
            }
        }
        const float t = static_cast<float>(frame % 10) / 10.0f;
        // Frame 13 gives t = 0.3 on the second segment. Frame 20 also has remainder 0, which would
        // mean the start of that segment (10), so t is forced to 1 to reach its end (20).
        const float expected = frame < 10 ? HermiteAt(0, 10, 0, tangent1, t)
                                          : HermiteAt(10, 20, tangent1, 0, frame == 20 ? 1 : t);
        EXPECT_NEAR(pose.p[0], expected, TOLERANCE) << frame;
    }
    // Frame 21, the closing key's, is where the path ends.
    cPose pose;
    EXPECT_EQ(Step(&pose), 0);
    EXPECT_EQ(path->active, 0);
}

TEST_F(FramerTest, StepsWaitForTheInterval) {
    AddPath({0, 10}, {{{0, 0, 0}, {}}, {{10, 0, 0}, {}}});
    path->active = 1;
    path->nextStepTime = 1000;
    cPose pose;
    // One tick early: the call must return before it even prepares the path, hence the check on
    // prepared.
    bare->frameClock = 999;
    EXPECT_EQ(StepPath(path, pose.p, pose.r), 0);
    EXPECT_EQ(path->prepared, 0);
    bare->frameClock = 1000;
    EXPECT_EQ(StepPath(path, pose.p, pose.r), 1);  // prepares on its first step
    EXPECT_EQ(path->prepared, 1);
    // The due time moves on by the interval, 10 here, from 1000.
    EXPECT_EQ(path->nextStepTime, 1010);
    bare->frameClock = 1009;
    EXPECT_EQ(StepPath(path, pose.p, pose.r), 0);
    // Still 1 from the step at 1000; a call that comes too early must not use up a frame.
    EXPECT_EQ(path->currentFrame, 1);
}

TEST_F(FramerTest, LoopingPathStartsAgainAtFrameZero) {
    AddPath({0, 2}, {{{1, 0, 0}, {}}, {{3, 0, 0}, {}}});
    path->loop = 1;
    PreparePath(path);
    cPose pose;
    // Three steps play frames 0, 1 and 2, which leaves the path at its closing key, frame 3.
    for (int frame = 0; frame < 3; ++frame) ASSERT_EQ(Step(&pose), 1);
    path->keys[0].position[0] = 7;  // edits count from the next round
    // The step that meets the end wraps and delivers frame 0 in the same call, so no step is lost
    // and currentFrame is already 1 afterwards.
    ASSERT_EQ(Step(&pose), 1);
    EXPECT_NEAR(pose.p[0], 7, TOLERANCE);
    EXPECT_EQ(path->currentFrame, 1);
    EXPECT_EQ(path->keyCount, 3);  // the closing key is appended once
}

// Without two keys a path is at its end at once: without a loop it stops
// at its first due step (status 0), with one it waits for keys; neither
// reads past its keys.
TEST_F(FramerTest, PathsWithoutTwoKeysStopAndNeverReadPastTheirKeys) {
    for (int keys : {0, 1}) {
        for (uint8_t loop : {0, 1}) {
            SCOPED_TRACE(testing::Message() << keys << " keys, loop " << int(loop));
            // Hides the fixture's index: each combination gets a path of its own, with no state
            // left from the one before.
            const int32_t index = CreateFramer(bare.scene);
            cFramer* p = bare->framers[index];
            AddKeys(p, keys, 10);
            p->loop = loop;
            ASSERT_EQ(Run(8, "active", static_cast<float>(index), 1), 0);
            PreparePath(p);
            EXPECT_EQ(p->prepared, 0);
            cPose pose;
            bare->frameClock = static_cast<uint32_t>(p->nextStepTime) - 1;
            EXPECT_EQ(StepPath(p, pose.p, pose.r), 0);
            EXPECT_EQ(p->active, 1);  // not yet due
            // Several due steps, because a looping path stays active and must keep returning 0 on
            // later calls too.
            for (int i = 0; i < 3; ++i) {
                bare->frameClock += 100;
                EXPECT_EQ(StepPath(p, pose.p, pose.r), 0);
                EXPECT_EQ(p->active, loop);
            }
            // Starts at a value that is neither expected status, so a command that writes nothing
            // is noticed.
            int32_t status = -1;
            ASSERT_EQ(ExecuteCommand(bare.scene, 53, "cFramer", static_cast<float>(index), 0, 0, 0,
                                     0, &status),
                      0);
            EXPECT_EQ(status, loop);
        }
    }
}

TEST_F(FramerTest, EditedFramesThatDoNotIncreaseStayFinite) {
    AddPath({0, 5, 10}, {{{0, 0, 0}, {}}, {{5, 5, 5}, {}}, {{9, 9, 9}, {}}});
    // Written straight into the keys, past AddKeys. With a span of 0 between neighbours, a plain
    // division for t would give infinity or NaN.
    for (int k = 0; k < 3; ++k) path->keys[k].frame = 3;  // no span at all
    PreparePath(path);
    cPose pose;
    // Relies on the path reaching its end; one that did not stop would hang the test here.
    while (Step(&pose)) {
        for (float v : pose.p) EXPECT_TRUE(std::isfinite(v));
    }
    EXPECT_EQ(path->active, 0);
}

TEST_F(FramerTest, KeyCountStopsAtSixteenBits) {
    // AddKeys returns how many keys it really added: 32767 of the 40000 asked for, then 0 once the
    // path is full.
    EXPECT_EQ(AddKeys(path, 40000, 1), INT16_MAX);
    EXPECT_EQ(path->keyCount, INT16_MAX);
    EXPECT_EQ(AddKeys(path, 1, 1), 0);
}

TEST_F(FramerTest, CameraPathUsesTheCameraConvention) {
    AddPath({0, 4}, {{{1, 2, 3}, {10, 20, 30}}, {{1, 2, 3}, {10, 20, 30}}});
    // An object of -1 makes the path drive the camera.
    path->object = -1;
    PreparePath(path);
    bare->cameraRotation[0] = 5;
    bare->frameClock += 100;
    UpdatePaths(bare.scene);
    // For the camera, x and y of the position and x of the rotation change sign; the rest is taken
    // as it is. This first update plays frame 0, where the curve equals key 0 whatever the
    // tangents are.
    EXPECT_FLOAT_EQ(bare->cameraPosition[0], -1);
    EXPECT_FLOAT_EQ(bare->cameraPosition[1], -2);
    EXPECT_FLOAT_EQ(bare->cameraPosition[2], 3);
    EXPECT_FLOAT_EQ(bare->cameraRotation[0], -10);
    EXPECT_FLOAT_EQ(bare->cameraRotation[1], 20);
    EXPECT_FLOAT_EQ(bare->cameraRotation[2], 30);
    EXPECT_EQ(bare->viewDirty, 1);

    // A free angle moves the camera and leaves its turn alone.
    path->freeAngle = 1;
    path->keys[1].position[0] = 50;
    bare->cameraRotation[0] = 5;
    // Frame 0 is already played, so four updates play frames 1 to 4 and end exactly on key 1,
    // where x = 50 becomes -50.
    for (int i = 0; i < 4; ++i) {
        bare->frameClock += 100;
        UpdatePaths(bare.scene);
    }
    EXPECT_FLOAT_EQ(bare->cameraPosition[0], -50);
    EXPECT_FLOAT_EQ(bare->cameraRotation[0], 5);
}

TEST_F(FramerTest, ObjectPathMovesTheObjectAndMarksItsTransform) {
    const int object = CreateObject(bare.scene, nullptr);
    AddPath({0, 4}, {{{1, 2, 3}, {10, 20, 30}}, {{1, 2, 3}, {10, 20, 30}}});
    path->object = object;
    PreparePath(path);
    // Cleared first, so that the 1 checked below can come from the path's update alone.
    bare->objects[object]->transformChanged = 0;
    bare->frameClock += 100;
    UpdatePaths(bare.scene);
    const cObject* o = bare->objects[object];
    // Objects follow another convention than the camera: here z changes sign, in position and
    // rotation. Element 14 is the z translation, so the matrix must have been rebuilt as well.
    EXPECT_FLOAT_EQ(o->position[2], -3);
    EXPECT_FLOAT_EQ(o->rotation[2], -30);
    EXPECT_FLOAT_EQ(o->matrix[14], -3);
    EXPECT_EQ(o->transformChanged, 1);

    // An object slot that is empty or outside the table is left alone.
    for (int target : {object + 1, MAX_SLOTS, 1 << 30}) {
        path->object = target;
        bare->frameClock += 100;
        UpdatePaths(bare.scene);
    }
}

TEST_F(FramerTest, CommandsBuildAndEditKeys) {
    EXPECT_EQ(Run(8, "totalkeys", static_cast<float>(index), 3, 10), 0);
    ASSERT_EQ(path->keyCount, 3);
    EXPECT_EQ(path->keys[2].frame, 20);
    EXPECT_EQ(Run(8, "addkey", static_cast<float>(index), 5), 0);
    EXPECT_EQ(path->keys[3].frame, 25);
    EXPECT_EQ(Run(8, "position", static_cast<float>(index), 1, 4, 5, 6), 0);
    EXPECT_FLOAT_EQ(path->keys[1].position[2], 6);
    EXPECT_EQ(Run(8, "rotation", static_cast<float>(index), 2, 7, 8, 9), 0);
    EXPECT_FLOAT_EQ(path->keys[2].rotation[0], 7);
    // Sets the frame of this key alone; later keys do not shift, so key 3 is still at 25 below.
    EXPECT_EQ(Run(8, "frames", static_cast<float>(index), 1, 12), 0);
    EXPECT_EQ(path->keys[1].frame, 12);
    // A key index equal to the key count, or negative, changes nothing.
    for (float k : {4.0f, -1.0f, 1e9f}) {
        EXPECT_EQ(Run(8, "frames", static_cast<float>(index), k, 99), 0);
        EXPECT_EQ(Run(8, "position", static_cast<float>(index), k, 99, 99, 99), 0);
    }
    EXPECT_EQ(path->keys[3].frame, 25);
    EXPECT_EQ(Run(8, "object", static_cast<float>(index), -1), 0);
    EXPECT_EQ(Run(8, "speed", static_cast<float>(index), 40), 0);
    EXPECT_EQ(Run(8, "loop", static_cast<float>(index), 1), 0);
    EXPECT_EQ(Run(8, "trimpos", static_cast<float>(index), 0.5f), 0);
    EXPECT_EQ(Run(8, "trimangle", static_cast<float>(index), 0.25f), 0);
    EXPECT_EQ(Run(8, "freeangle", static_cast<float>(index), 1), 0);
    EXPECT_EQ(path->object, -1);
    EXPECT_EQ(path->interval, 40);
    EXPECT_EQ(path->loop, 1);
    EXPECT_FLOAT_EQ(path->positionTension, 0.5f);
    EXPECT_FLOAT_EQ(path->rotationTension, 0.25f);
    EXPECT_EQ(path->freeAngle, 1);
    EXPECT_EQ(Run(8, "start", static_cast<float>(index)), 0);
    EXPECT_EQ(path->prepared, 1);
    EXPECT_EQ(Run(8, "active", static_cast<float>(index), 0), 0);
    EXPECT_EQ(path->active, 0);
    EXPECT_EQ(Run(8, "nothing", static_cast<float>(index)), 1);
}

// With a real engine: the update pass of every frame moves the camera
// along its path, and the key display leaves GL at rest.
class FramerEngineTest : public EngineTest {};

TEST_F(FramerEngineTest, UpdatePassMovesTheCameraAndKeysDrawAtRest) {
    const int camera = CreateFramer(scene);
    const int object = CreateObject(scene, nullptr);
    const int other = CreateFramer(scene);
    for (int index : {camera, other}) {
        cFramer* p = scene->framers[index];
        AddKeys(p, 2, 10);
        p->keys[1].position[0] = 100;
        p->keys[1].position[2] = 50;
        // With no interval a step is due on each pass, however little the real clock has moved.
        p->interval = 0;
        PreparePath(p);
    }
    scene->framers[camera]->object = -1;
    scene->framers[other]->object = object;
    // Eleven passes play frames 0 to 10 and stop on key 1, one frame before the closing key at 11.
    // The same key gives z = 50 for the camera and -50 for the object.
    for (int i = 0; i < 11; ++i) UpdatePass();
    EXPECT_FLOAT_EQ(scene->cameraPosition[0], -100);
    EXPECT_FLOAT_EQ(scene->cameraPosition[2], 50);
    EXPECT_FLOAT_EQ(scene->objects[object]->position[2], -50);

    DrawPathsDebug(scene);
    char what[128] = "";
    EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
}

}  // namespace

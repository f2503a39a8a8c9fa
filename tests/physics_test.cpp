// Rigid-body world and object bodies: stepping, static and dynamic boxes,
// orientation hand-back and body release. No GL needed.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/scene.h"
#include "assets/mesh.h"
#include "physics/physics_world.h"
#include "physics/rigid_body.h"
#include "scene/object.h"

namespace {

// A scene with a physics world and objects owned by the test.
class PhysicsTest : public ::testing::Test {
protected:
    // Builds a world by hand when the scene has none yet, so a test can count on one with gravity
    // (0, -10, 0).
    void SetUp() override {
        scene = new cScene();
        if (!scene->dynamicsWorld) {
            const float gravity[3] = {0.0f, -10.0f, 0.0f};
            CreatePhysicsWorld(scene, gravity);
        }
        // Steps measure from here; the start-up case sets its own clock.
        clock = 100000.0;
        // StepPhysicsAt measures its time step from this shared variable, which outlives the
        // fixture. Without the reset, the first step would measure from whatever time the previous
        // test left.
        lastPhysicsTime = clock;
    }
    // The bodies go first, while the world they belong to still exists. The test's objects are not
    // in the scene's tables, so they are released one by one here. After a test that has already
    // destroyed the world, both calls run again on null handles.
    void TearDown() override {
        for (auto& object : objects) RemoveRigidBody(object.get());
        DestroyPhysicsWorld(scene);
        delete scene;
    }

    // A box object of the given size centred on its origin, not in the
    // scene's tables.
    cObject* MakeBox(float sx, float sy, float sz, float x, float y, float z) {
        // The vector owns the object and the caller gets a plain pointer. It stays valid as more
        // boxes are added, since the vector moves the unique_ptrs and not the objects. A side of
        // 60 gives local corners at -30 and 30.
        auto object = std::make_unique<cObject>();
        object->scene = scene;
        const float lo[3] = {-sx / 2, -sy / 2, -sz / 2};
        const float hi[3] = {sx / 2, sy / 2, sz / 2};
        WriteBoxCorners(object->localBox, lo, hi);
        SetPosition(object.get(), x, y, z);
        objects.push_back(std::move(object));
        return objects.back().get();
    }

    // One main-loop iteration's worth of simulated time.
    int Step(double milliseconds = 1000.0 / 60.0) {
        // The clock moves by simulated time, so results do not depend on how fast the test runs.
        // The return value is the number of fixed sub-steps taken, which can be 0 for a short
        // iteration.
        clock += milliseconds;
        return StepPhysicsAt(scene, clock);
    }

    // Call this before AddRigidBody: Bullet gives a dynamic body the world's gravity when the body
    // is added.
    void SetGravity(float y) { scene->dynamicsWorld->setGravity(btVector3(0, y, 0)); }

    cScene* scene = nullptr;
    // Simulated time in milliseconds, the unit StepPhysicsAt takes.
    double clock = 0.0;
    std::vector<std::unique_ptr<cObject>> objects;
};

TEST_F(PhysicsTest, WorldHasEveryPartAndGravity) {
    ASSERT_NE(scene->dynamicsWorld, nullptr);
    EXPECT_NE(scene->collisionConfiguration, nullptr);
    EXPECT_NE(scene->collisionDispatcher, nullptr);
    EXPECT_NE(scene->broadphase, nullptr);
    EXPECT_NE(scene->solver, nullptr);
    const btVector3 g = scene->dynamicsWorld->getGravity();
    EXPECT_FLOAT_EQ(g.x(), 0.0f);
    EXPECT_FLOAT_EQ(g.y(), -10.0f);
    EXPECT_FLOAT_EQ(g.z(), 0.0f);
}

TEST_F(PhysicsTest, DestroyReleasesBodiesOfTableObjectsAndClearsHandles) {
    cObject* box = MakeBox(10, 10, 10, 0, 100, 0);
    ASSERT_EQ(AddRigidBody(box, 1.0f, 1), 1);
    // Slot 4 with a count of 5 makes the box the last counted entry, where DestroyPhysicsWorld has
    // to find it through the table.
    scene->objects[4] = box;
    scene->objectCount = 5;
    DestroyPhysicsWorld(scene);
    // The fixture's vector owns the box, so the table lets go of it before TearDown deletes the
    // scene.
    scene->objects[4] = nullptr;
    scene->objectCount = 0;
    EXPECT_EQ(box->body, nullptr);
    EXPECT_EQ(box->shape, nullptr);
    EXPECT_EQ(scene->dynamicsWorld, nullptr);
    EXPECT_EQ(scene->collisionConfiguration, nullptr);
    EXPECT_EQ(scene->collisionDispatcher, nullptr);
    EXPECT_EQ(scene->broadphase, nullptr);
    EXPECT_EQ(scene->solver, nullptr);
    // Stepping or syncing without a world does nothing.
    EXPECT_EQ(StepPhysicsAt(scene, 5000.0), 0);
    EXPECT_EQ(AddRigidBody(box, 1.0f, 1), 0);
    EXPECT_EQ(box->body, nullptr);
}

TEST_F(PhysicsTest, FirstStepAfterStartRunsOneSubStep) {
    cObject* box = MakeBox(10, 10, 10, 0, 1000, 0);
    AddRigidBody(box, 1.0f, 1);
    // Puts the last step at time 0, as at start-up, in place of the value SetUp chose.
    lastPhysicsTime = 0.0;
    // dt measured from 0: more than an hour of ticks, yet one 1/60 s step.
    EXPECT_EQ(StepPhysicsAt(scene, 4.0e6), 1);
    EXPECT_DOUBLE_EQ(lastPhysicsTime, 4.0e6);
    // One sub-step adds -10 / 60, about -0.167, to the fall speed. Had the whole second below been
    // simulated, the speed would have changed by about -10; the sub-step cap drops the excess
    // time.
    EXPECT_NEAR(box->body->getLinearVelocity().y(), -10.0f / 60.0f, 1e-4);
    // A whole second later: still one sub-step.
    EXPECT_EQ(StepPhysicsAt(scene, 4.0e6 + 1000.0), 1);
    EXPECT_NEAR(box->body->getLinearVelocity().y(), -20.0f / 60.0f, 1e-4);
}

TEST_F(PhysicsTest, ShortIterationsAccumulateToOneStep) {
    cObject* box = MakeBox(10, 10, 10, 0, 1000, 0);
    AddRigidBody(box, 1.0f, 1);
    EXPECT_EQ(Step(), 1);
    // Read after the first step, so the difference below measures the later sub-step alone.
    const float v0 = box->body->getLinearVelocity().y();
    int steps = 0;
    // The running sums are 5, 10, 15 and 20 ms. A sub-step needs 16.67 ms, so the fourth iteration
    // is the one that triggers it, and about 3.33 ms stay over.
    for (int i = 0; i < 4; ++i) steps += Step(5.0);  // 20 ms in four iterations
    EXPECT_EQ(steps, 1);
    EXPECT_NEAR(box->body->getLinearVelocity().y() - v0, -10.0f / 60.0f, 1e-4);
}

TEST_F(PhysicsTest, BoxSizeComesFromLocalBoundsTimesScale) {
    cObject* box = MakeBox(100, 40, 20, 0, 0, 0);
    AddRigidBody(box, 0.6f, 0);
    auto* shape = static_cast<btBoxShape*>(box->shape);
    // Half extents are side * scale / 2: 100 * 0.6 / 2 = 30, 40 * 0.6 / 2 = 12 and 20 * 0.6 / 2 =
    // 6. Bullet keeps a box's collision margin inside its size, so the getter that adds the margin
    // back returns the full half extents.
    const btVector3 half = shape->getHalfExtentsWithMargin();
    EXPECT_NEAR(half.x(), 30.0f, 1e-4);
    EXPECT_NEAR(half.y(), 12.0f, 1e-4);
    EXPECT_NEAR(half.z(), 6.0f, 1e-4);
}

TEST_F(PhysicsTest, MassDecidesWhetherThePoseComesFromTheBody) {
    cObject* fixed = MakeBox(10, 10, 10, 0, 0, 0);
    cObject* moving = MakeBox(10, 10, 10, 50, 0, 0);
    // Cleared first, so the 1 expected below must have been written by AddRigidBody.
    fixed->poseFixed = 0;
    AddRigidBody(fixed, 1.0f, 0);
    AddRigidBody(moving, 1.0f, 3);
    EXPECT_EQ(fixed->poseFixed, 1);
    EXPECT_EQ(moving->poseFixed, 0);
    EXPECT_TRUE(fixed->body->isStaticObject());
    EXPECT_FLOAT_EQ(moving->body->getInvMass(), 1.0f / 3.0f);
    // A zero inertia would make Bullet treat the body as unable to rotate, so a dynamic box needs
    // a computed one.
    EXPECT_GT(moving->body->getLocalInertia().x(), 0.0f);
}

TEST_F(PhysicsTest, StaticBodyNeverMovesAndDynamicBoxRestsOnIt) {
    SetGravity(-1000.0f);
    cObject* slab = MakeBox(2000, 100, 2000, 0, 0, 0);
    // The cube falls 1920 units before touching, which takes about 1.96 s at this gravity. The 600
    // steps cover 10 s, leaving about 8 s to settle.
    cObject* cube = MakeBox(60, 60, 60, 0, 2000, 0);
    AddRigidBody(slab, 1.0f, 0);
    AddRigidBody(cube, 1.0f, 1);
    const btTransform start = slab->body->getWorldTransform();
    float lowest = 1e9f;
    for (int i = 0; i < 600; ++i) {
        Step();
        SyncFromBody(slab);
        SyncFromBody(cube);
        lowest = std::min(lowest, cube->position[1]);
    }
    // Exact equality is intended: a static body is not integrated, so not even rounding may change
    // its pose.
    EXPECT_EQ(slab->body->getWorldTransform().getOrigin(), start.getOrigin());
    EXPECT_EQ(slab->body->getWorldTransform().getBasis(), start.getBasis());
    EXPECT_FLOAT_EQ(slab->position[1], 0.0f);
    // Resting on the top face (y = 50) with its centre 30 above it.
    EXPECT_NEAR(cube->position[1], 80.0f, 1.0f);
    // The centre may dip below 80 for a moment on impact, but reaching 50 would mean the cube had
    // sunk half its height into the slab. At impact it moves about 33 units per sub-step.
    EXPECT_GT(lowest, 50.0f);
    EXPECT_NEAR(cube->body->getLinearVelocity().length(), 0.0f, 1.0f);
}

TEST_F(PhysicsTest, BouncingBoxWithFullRestitutionNeverPassesThrough) {
    SetGravity(-1000.0f);
    cObject* slab = MakeBox(2000, 100, 2000, 0, 0, 0);
    cObject* cube = MakeBox(60, 60, 60, 0, 3300, 0);
    AddRigidBody(slab, 1.0f, 0);
    AddRigidBody(cube, 1.0f, 1);
    // Bullet multiplies the restitutions of the two bodies in contact, so both must be 1 for a
    // full bounce.
    slab->body->setRestitution(1.0f);
    cube->body->setRestitution(1.0f);
    // Damping would drain speed during flight and lower the bounce.
    cube->body->setDamping(0.0f, 0.0f);
    float lowest = 1e9f;
    float highestAfterBounce = 0.0f;
    bool bounced = false;
    for (int i = 0; i < 1200; ++i) {
        Step();
        SyncFromBody(cube);
        // A spinning cube may drift off the slab's edges; only over the
        // slab must it stay above the top face.
        const bool overSlab = std::fabs(cube->position[0]) < 1000.0f && std::fabs(cube->position[2]) < 1000.0f;
        if (overSlab) lowest = std::min(lowest, cube->position[1]);
        // The cube starts at rest and gravity pulls it down, so an upward velocity can come only
        // from a contact.
        if (cube->body->getLinearVelocity().y() > 0.0f) bounced = true;
        // Heights count only after the bounce; the starting height of 3300 would otherwise satisfy
        // the check below by itself.
        if (bounced) highestAfterBounce = std::max(highestAfterBounce, cube->position[1]);
    }
    EXPECT_TRUE(bounced);
    EXPECT_GT(lowest, 50.0f);
    // It keeps bouncing high instead of settling.
    EXPECT_GT(highestAfterBounce, 1000.0f);
}

TEST_F(PhysicsTest, QuarterTurnAboutXSurvivesTheSync) {
    cObject* slab = MakeBox(2000, 100, 2000, 0, 0, 0);
    // One unit above the resting height of 50 + 30 = 80, so the landing is soft and should not tip
    // the cube.
    cObject* cube = MakeBox(60, 60, 60, 0, 81, 0);
    SetRotation(cube, 90.0f, 0.0f, 0.0f);
    AddRigidBody(slab, 1.0f, 0);
    AddRigidBody(cube, 1.0f, 1);
    // Syncing before any step checks the conversion from angles to the body's orientation and
    // back, without any effect of the simulation.
    SyncFromBody(cube);
    EXPECT_NEAR(cube->rotation[0], 90.0f, 1e-3);
    EXPECT_NEAR(cube->rotation[1], 0.0f, 1e-3);
    EXPECT_NEAR(cube->rotation[2], 0.0f, 1e-3);
    for (int i = 0; i < 300; ++i) {
        Step();
        SyncFromBody(cube);
    }
    EXPECT_NEAR(cube->rotation[0], 90.0f, 0.5);
    EXPECT_NEAR(cube->rotation[1], 0.0f, 0.5);
    EXPECT_NEAR(cube->rotation[2], 0.0f, 0.5);
    EXPECT_NEAR(cube->position[1], 80.0f, 1.0f);
    EXPECT_EQ(cube->transformChanged, 1);
}

TEST_F(PhysicsTest, SyncedMatrixMatchesTheBodyPose) {
    // Whatever the orientation, the object drawn from its synced angles
    // (rotations z, then y, then x) stands exactly where the body is.
    const float starts[][3] = {{30, 0, 0}, {0, 60, 0}, {0, 0, -45}, {20, -70, 35}, {-90, 10, 108}, {100, 45, -30}};
    for (const auto& r : starts) {
        cObject* cube = MakeBox(60, 60, 60, 10, 20, 30);
        SetRotation(cube, r[0], r[1], r[2]);
        AddRigidBody(cube, 1.0f, 1);
        // The spin is about 2.3 radians per second, so one step turns the cube by roughly 2
        // degrees and the synced pose cannot simply be the start angles.
        cube->body->setAngularVelocity(btVector3(1.0f, 2.0f, -0.5f));
        Step();
        SyncFromBody(cube);
        btTransform pose;
        // Read from the motion state, and laid out by Bullet in OpenGL's column-major order, with
        // the translation in elements 12 to 14.
        cube->body->getMotionState()->getWorldTransform(pose);
        btScalar expected[16];
        pose.getOpenGLMatrix(expected);
        for (int k = 0; k < 16; ++k) {
            EXPECT_NEAR(cube->matrix[k], expected[k], 1e-3) << "start " << r[0] << " " << r[1] << " "
                                                             << r[2] << " element " << k;
        }
        // Every cube starts at the same point, so one left in the world would collide with the
        // next.
        RemoveRigidBody(cube);
    }
}

TEST_F(PhysicsTest, StartOrientationUsesYawYPitchXRollZ) {
    cObject* cube = MakeBox(60, 60, 60, 0, 0, 0);
    SetRotation(cube, 20.0f, 30.0f, 40.0f);
    AddRigidBody(cube, 1.0f, 1);
    const double k = 3.14159265359 / 180.0;
    btQuaternion q;
    // Bullet's setEuler takes yaw, pitch, roll, which are turns about y, x and z. That is why
    // rotation[1] = 30 comes first and rotation[0] = 20 second.
    q.setEuler(btScalar(30 * k), btScalar(20 * k), btScalar(40 * k));
    const btQuaternion got = cube->body->getWorldTransform().getRotation();
    // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1.
    EXPECT_NEAR(std::fabs(got.dot(q)), 1.0, 1e-5);
}

TEST_F(PhysicsTest, EulerAnglesOfKnownQuaternions) {
    struct Case {
        btVector3 axis;
        double degrees;
        float expected[3];
    };
    const Case cases[] = {
        {btVector3(1, 0, 0), 90, {90, 0, 0}},
        {btVector3(0, 1, 0), 45, {0, 45, 0}},
        {btVector3(0, 0, 1), -30, {0, 0, -30}},
        {btVector3(1, 0, 0), 0, {0, 0, 0}},
        {btVector3(0, 1, 0), 90, {0, 90, 0}},  // the sine clamps instead of giving NaN
    };
    for (const Case& c : cases) {
        btQuaternion q(c.axis, btScalar(c.degrees * 3.14159265359 / 180.0));
        float out[3];
        EulerDegreesFromQuaternion(q.x(), q.y(), q.z(), q.w(), out);
        for (int a = 0; a < 3; ++a) {
            EXPECT_FALSE(std::isnan(out[a]));
            // The tolerance is wide for the 90 degree turn about y: near a sine of 1 the arcsine
            // is steep, and a float error of 1e-7 already shifts the angle by about 0.026 degrees.
            EXPECT_NEAR(out[a], c.expected[a], 0.05) << "axis " << a << " of " << c.degrees;
        }
    }
}

TEST_F(PhysicsTest, RemovingABodyTakesItOutOfTheWorld) {
    cObject* a = MakeBox(10, 10, 10, 0, 0, 0);
    cObject* b = MakeBox(10, 10, 10, 50, 0, 0);
    AddRigidBody(a, 1.0f, 1);
    AddRigidBody(b, 1.0f, 0);
    EXPECT_EQ(scene->dynamicsWorld->getNumCollisionObjects(), 2);
    // A second body replaces the first instead of leaving it behind.
    AddRigidBody(a, 1.0f, 1);
    // Still 2 and not 3, because adding to an object that has a body releases the old one first.
    EXPECT_EQ(scene->dynamicsWorld->getNumCollisionObjects(), 2);
    RemoveRigidBody(a);
    EXPECT_EQ(a->body, nullptr);
    EXPECT_EQ(a->shape, nullptr);
    EXPECT_EQ(scene->dynamicsWorld->getNumCollisionObjects(), 1);
    RemoveRigidBody(a);  // nothing left to release
    EXPECT_EQ(scene->dynamicsWorld->getNumCollisionObjects(), 1);
}

TEST_F(PhysicsTest, SyncLeavesObjectsWithoutADynamicBodyAlone) {
    cObject* plain = MakeBox(10, 10, 10, 1, 2, 3);
    // With the flag saying the pose comes from a body, the missing body itself must stop the sync.
    plain->poseFixed = 0;  // no body at all
    SyncFromBody(plain);
    EXPECT_FLOAT_EQ(plain->position[0], 1.0f);
    cObject* fixed = MakeBox(10, 10, 10, 4, 5, 6);
    AddRigidBody(fixed, 1.0f, 0);
    // The body still stands at x = 4; a sync that copied from static bodies would overwrite the 7.
    fixed->position[0] = 7.0f;
    SyncFromBody(fixed);
    EXPECT_FLOAT_EQ(fixed->position[0], 7.0f);
}

TEST_F(PhysicsTest, ObjectWithoutAUsableBoxGetsNoBody) {
    // As a model without vertices leaves it: the box's start values.
    cObject* empty = MakeBox(10, 10, 10, 0, 0, 0);
    // The minimum lies above the maximum, so each side comes out as -131070, which no box shape
    // can have.
    const float lo[3] = {65535.0f, 65535.0f, 65535.0f};
    const float hi[3] = {-65535.0f, -65535.0f, -65535.0f};
    WriteBoxCorners(empty->localBox, lo, hi);
    EXPECT_EQ(AddRigidBody(empty, 1.0f, 1), 0);
    EXPECT_EQ(empty->body, nullptr);
    EXPECT_EQ(empty->shape, nullptr);
    cObject* box = MakeBox(10, 10, 10, 0, 0, 0);
    EXPECT_EQ(AddRigidBody(box, NAN, 1), 0);
    // The scaled side of 1e31 is still a finite float, so a check for infinity or NaN on the size
    // would let it through.
    EXPECT_EQ(AddRigidBody(box, 1e30f, 1), 0);
    // The refusals above leave the object usable: the same box gets its body once the scale is
    // sensible.
    EXPECT_EQ(AddRigidBody(box, 1.0f, 1), 1);
    EXPECT_NE(box->body, nullptr);
}

TEST_F(PhysicsTest, BodyAtRestKeepsItsMatrixAndChangedFlag) {
    cObject* box = MakeBox(10, 10, 10, 0, 50, 0);
    SetGravity(0.0f);
    AddRigidBody(box, 1.0f, 1);
    Step();
    SyncFromBody(box);
    float matrix[16];
    std::memcpy(matrix, box->matrix, sizeof(matrix));
    // Cleared by hand, so a later 1 shows that the sync wrote the transform again.
    box->transformChanged = 0;
    Step();  // no gravity, no velocity: the same pose
    SyncFromBody(box);
    EXPECT_EQ(box->transformChanged, 0);
    EXPECT_EQ(std::memcmp(matrix, box->matrix, sizeof(matrix)), 0);
    box->body->setLinearVelocity(btVector3(0, 60, 0));
    // Setting a velocity does not wake a sleeping Bullet body, and a sleeping body would not move.
    box->body->activate();
    // Three steps at 60 units per second raise the box by about 3 units.
    for (int i = 0; i < 3; ++i) Step();
    SyncFromBody(box);
    EXPECT_EQ(box->transformChanged, 1);
    EXPECT_GT(box->position[1], 50.0f);
    // Element 13 is the y translation of the column-major matrix, so matrix and position must be
    // updated together.
    EXPECT_FLOAT_EQ(box->matrix[13], box->position[1]);
}

// The sync remembers the pose it last turned into angles; fields changed
// behind the body's back are still taken back from the body.
TEST_F(PhysicsTest, FieldsChangedBehindARestingBodyAreTakenBack) {
    cObject* box = MakeBox(10, 10, 10, 0, 50, 0);
    SetRotation(box, 20.0f, 30.0f, 40.0f);
    SetGravity(0.0f);
    AddRigidBody(box, 1.0f, 1);
    Step();
    SyncFromBody(box);
    // The reference is taken after a sync because the sync may express the same orientation with
    // angles other than the 20, 30 and 40 set above.
    float position[3], rotation[3], matrix[16];
    std::memcpy(position, box->position, sizeof(position));
    std::memcpy(rotation, box->rotation, sizeof(rotation));
    std::memcpy(matrix, box->matrix, sizeof(matrix));
    // The body has not moved, so comparing its pose with the remembered one is not enough; the
    // sync must also notice that the object's own fields differ.
    box->position[0] += 5.0f;
    box->rotation[1] += 10.0f;
    box->transformChanged = 0;
    Step();
    SyncFromBody(box);
    EXPECT_EQ(std::memcmp(position, box->position, sizeof(position)), 0);
    EXPECT_EQ(std::memcmp(rotation, box->rotation, sizeof(rotation)), 0);
    EXPECT_EQ(std::memcmp(matrix, box->matrix, sizeof(matrix)), 0);
    // Putting the fields back counts as a change, even though the matrix ends up the same bit for
    // bit.
    EXPECT_EQ(box->transformChanged, 1);
}

}  // namespace

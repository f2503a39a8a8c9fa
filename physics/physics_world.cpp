// Rigid-body world lifetime and stepping.
#include "physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include "core/object.h"
#include "core/scene.h"
#include "physics/rigid_body.h"
#include "platform/platform.h"

// Builds a Bullet world into the scene's handles, advances it by elapsed tick time and hands the
// resulting poses back to the objects. StepPhysics passes the platform's tick count to
// StepPhysicsAt, which measures the elapsed time against this one variable, whichever scene is
// stepped. SyncBodies then goes through SyncFromBody for the poses. Without a world, stepping
// answers 0 and a gravity change is dropped, not kept for later.
double lastPhysicsTime = 0.0;

namespace {
constexpr btScalar FIXED_STEP = btScalar(1.0) / btScalar(60.0);
constexpr int MAX_SUB_STEPS = 1;
}  // namespace

int CreatePhysicsWorld(cScene* scene, const float gravity[3]) {
    btDefaultCollisionConstructionInfo info;  // pools of 4096, EPA on
    scene->collisionConfiguration = new btDefaultCollisionConfiguration(info);
    scene->collisionDispatcher = new btCollisionDispatcher(scene->collisionConfiguration);
    scene->broadphase = new btDbvtBroadphase();
    scene->solver = new btSequentialImpulseConstraintSolver();
    scene->dynamicsWorld = new btDiscreteDynamicsWorld(
        scene->collisionDispatcher, scene->broadphase, scene->solver, scene->collisionConfiguration);
    scene->dynamicsWorld->setGravity(btVector3(gravity[0], gravity[1], gravity[2]));
    return 1;
}

void SetGravity(cScene* scene, const float gravity[3]) {
    if (scene->dynamicsWorld) scene->dynamicsWorld->setGravity(btVector3(gravity[0], gravity[1], gravity[2]));
}

void DestroyPhysicsWorld(cScene* scene) {
    // Bodies first: the world must still exist to remove them from it.
    for (int i = 0; i < scene->objectCount && i < MAX_SLOTS; ++i) {
        if (scene->objects[i]) RemoveRigidBody(scene->objects[i]);
    }
    // The world goes before its parts because it holds plain pointers to them and does not own
    // them.
    delete scene->dynamicsWorld;
    scene->dynamicsWorld = nullptr;
    delete scene->solver;
    scene->solver = nullptr;
    delete scene->broadphase;
    scene->broadphase = nullptr;
    delete scene->collisionDispatcher;
    scene->collisionDispatcher = nullptr;
    delete scene->collisionConfiguration;
    scene->collisionConfiguration = nullptr;
}

int StepPhysicsAt(cScene* scene, double now) {
    if (!scene->dynamicsWorld) return 0;
    // Milliseconds to seconds; subtracting in double first keeps large tick counts from losing
    // precision in the float.
    const float dt = static_cast<float>((now - lastPhysicsTime) * 0.001);
    // One fixed sub-step at most: a slow frame slows simulated time down
    // instead of piling up sub-steps; Bullet interpolates the motion states
    // over the remainder.
    const int wanted = scene->dynamicsWorld->stepSimulation(dt, MAX_SUB_STEPS, FIXED_STEP);
    lastPhysicsTime = now;
    // Bullet answers the sub-steps the time called for, not those it ran: 40 ms gives 2, cut to 1
    // here, while 10 ms may give 0 and is carried over.
    return wanted > MAX_SUB_STEPS ? MAX_SUB_STEPS : wanted;
}

void StepPhysics(cScene* scene) {
    StepPhysicsAt(scene, static_cast<double>(PlatformGetTickCount()));
}

void SyncBodies(cScene* scene) {
    for (int i = 0; i < scene->objectCount && i < MAX_SLOTS; ++i) {
        cObject* object = scene->objects[i];
        if (object && object->active && !object->poseFixed) SyncFromBody(object);
    }
}

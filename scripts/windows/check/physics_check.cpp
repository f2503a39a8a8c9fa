// Proves the Bullet and googletest builds: a ball dropped on a floor settles on it.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>

// Steps a small Bullet world until a dropped ball should be at rest, then compares its centre
// height with its radius.
TEST(WindowsDeps, BallSettlesOnFloor) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));

  btStaticPlaneShape floor_shape(btVector3(0, 1, 0), 0);
  btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &floor_shape));
  world.addRigidBody(&floor);

  btSphereShape ball_shape(0.5f);
  btVector3 inertia;
  ball_shape.calculateLocalInertia(1, inertia);
  btDefaultMotionState motion(btTransform(btQuaternion::getIdentity(), btVector3(0, 3, 0)));
  btRigidBody ball(btRigidBody::btRigidBodyConstructionInfo(1, &motion, &ball_shape, inertia));
  world.addRigidBody(&ball);

  // 240 steps make 4 seconds; falling 2.5 units takes about 0.7, leaving the rest for settling.
  for (int i = 0; i < 240; ++i) world.stepSimulation(1.0f / 60.0f, 1, 1.0f / 60.0f);
  EXPECT_NEAR(ball.getCenterOfMassPosition().y(), 0.5f, 0.02f);

  // The bodies are destroyed before the world, being declared later, so it must let go of them
  // first.
  world.removeRigidBody(&ball);
  world.removeRigidBody(&floor);
}

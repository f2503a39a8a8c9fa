// Rigid bodies of scene objects.
#include "physics/rigid_body.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "core/math.h"
#include "core/scene.h"
#include "scene/object.h"

void BoxHalfExtents(const float corners[8][3], float scale, float out[3]) {
    for (int axis = 0; axis < 3; ++axis) {
        float lo = corners[0][axis];
        float hi = corners[0][axis];
        for (int c = 1; c < 8; ++c) {
            lo = std::min(lo, corners[c][axis]);
            hi = std::max(hi, corners[c][axis]);
        }
        out[axis] = std::fabs(hi - lo) / 2.0f * scale;
    }
}

void EulerDegreesFromQuaternion(double x, double y, double z, double w, float out[3]) {
    const double rz = std::atan2(2.0 * (x * y + z * w), w * w + x * x - y * y - z * z);
    const double rx = std::atan2(2.0 * (y * z + x * w), w * w - x * x - y * y + z * z);
    // Rounding can push the sine just past +-1 near a quarter turn about y.
    const double sy = std::clamp(-2.0 * (x * z - y * w), -1.0, 1.0);
    const double ry = std::asin(sy);
    out[0] = static_cast<float>(rx * vmath::DEGREES_PER_RADIAN);
    out[1] = static_cast<float>(ry * vmath::DEGREES_PER_RADIAN);
    out[2] = static_cast<float>(rz * vmath::DEGREES_PER_RADIAN);
}

void RemoveRigidBody(cObject* object) {
    if (object->body) {
        btRigidBody* body = object->body;
        delete body->getMotionState();
        if (object->scene && object->scene->dynamicsWorld) {
            object->scene->dynamicsWorld->removeRigidBody(body);
        }
        delete body;
        object->body = nullptr;
    }
    if (object->shape) {
        delete object->shape;
        object->shape = nullptr;
    }
}

int AddRigidBody(cObject* object, float scale, int32_t mass) {
    btDiscreteDynamicsWorld* world = object->scene ? object->scene->dynamicsWorld : nullptr;
    if (!world) return 0;
    // A second body would leave the first one orphaned in the world.
    RemoveRigidBody(object);

    float half[3];
    BoxHalfExtents(object->localBox, scale, half);
    object->shape = new btBoxShape(btVector3(half[0], half[1], half[2]));

    const btScalar m = static_cast<btScalar>(mass);
    btVector3 inertia(0, 0, 0);
    object->shape->calculateLocalInertia(m, inertia);
    object->poseFixed = (m == 0) ? 1 : 0;

    btQuaternion orientation;
    orientation.setEuler(static_cast<btScalar>(vmath::Radians(object->rotation[1])),
                         static_cast<btScalar>(vmath::Radians(object->rotation[0])),
                         static_cast<btScalar>(vmath::Radians(object->rotation[2])));
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(object->position[0], object->position[1], object->position[2]));
    start.setBasis(btMatrix3x3(orientation));

    auto* motionState = new btDefaultMotionState(start, btTransform::getIdentity());
    btRigidBody::btRigidBodyConstructionInfo info(m, motionState, object->shape, inertia);
    object->body = new btRigidBody(info);
    world->addRigidBody(object->body);
    return 1;
}

void SyncFromBody(cObject* object) {
    if (object->poseFixed || !object->body) return;
    if (!object->scene || !object->scene->dynamicsWorld) return;

    // The motion state carries the pose interpolated between fixed steps.
    btTransform pose;
    if (object->body->getMotionState()) {
        object->body->getMotionState()->getWorldTransform(pose);
    } else {
        pose = object->body->getWorldTransform();
    }
    const btVector3& origin = pose.getOrigin();
    object->position[0] = origin.x();
    object->position[1] = origin.y();
    object->position[2] = origin.z();
    BuildTransform(object);
    object->transformChanged = 1;

    const btQuaternion q = pose.getRotation();
    EulerDegreesFromQuaternion(q.x(), q.y(), q.z(), q.w(), object->rotation);
    BuildTransform(object);
    object->transformChanged = 1;
}

void SetBodyRestitution(cObject* object, float restitution) {
    if (object->body) object->body->setRestitution(restitution);
}

void SetBodyDamping(cObject* object, float linear, float angular) {
    if (object->body) object->body->setDamping(linear, angular);
}

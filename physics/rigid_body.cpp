// Rigid bodies of scene objects.
#include "physics/rigid_body.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/math.h"
#include "core/scene.h"
#include "platform/log.h"
#include "scene/object.h"

int BoxHalfExtents(const float corners[8][3], float scale, float out[3]) {
    int usable = std::isfinite(scale);
    for (int axis = 0; axis < 3; ++axis) {
        float lo = corners[0][axis];
        float hi = corners[0][axis];
        for (int c = 1; c < 8; ++c) {
            lo = std::min(lo, corners[c][axis]);
            hi = std::max(hi, corners[c][axis]);
        }
        out[axis] = std::fabs(hi - lo) / 2.0f * scale;
        // An object without vertices keeps the box's start values: its low
        // corner (7) above its high corner (1), a box of 131070 units.
        if (!(corners[7][axis] <= corners[1][axis]) || !std::isfinite(out[axis]) ||
            out[axis] > MAX_BODY_HALF_EXTENT)
            usable = 0;
    }
    return usable;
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

namespace {

// The motion state remembers the pose the object's fields were last taken
// from: a body at rest, or one whose interpolated pose did not move, is
// not turned into angles again.
struct BodyMotionState : btDefaultMotionState {
    BodyMotionState(const btTransform& start) : btDefaultMotionState(start) {}
    btTransform synced;
    float syncedRotation[3] = {0.0f, 0.0f, 0.0f};
    bool hasSynced = false;
};

// Bit for bit, so that a signed zero or a NaN is never taken for another value.
bool SamePose(const btTransform& a, const btTransform& b) {
    const size_t bytes = 3 * sizeof(btScalar);
    for (int row = 0; row < 3; ++row) {
        if (std::memcmp(a.getBasis()[row].m_floats, b.getBasis()[row].m_floats, bytes) != 0)
            return false;
    }
    return std::memcmp(a.getOrigin().m_floats, b.getOrigin().m_floats, bytes) == 0;
}

}  // namespace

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
    if (!BoxHalfExtents(object->localBox, scale, half)) {
        const std::string key = std::string("no body ") + object->modelName;
        if (LogFirstTime(key.c_str()))
            LogMessage(LOG_WARNING, "no rigid body for model \"%s\": its box has no usable size",
                       object->modelName);
        return 0;
    }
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

    auto* motionState = new BodyMotionState(start);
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
    const float position[3] = {origin.x(), origin.y(), origin.z()};
    float rotation[3];
    // Every motion state is made by AddRigidBody.
    auto* state = static_cast<BodyMotionState*>(object->body->getMotionState());
    if (state && state->hasSynced && SamePose(pose, state->synced)) {
        std::memcpy(rotation, state->syncedRotation, sizeof(rotation));
    } else {
        const btQuaternion q = pose.getRotation();
        EulerDegreesFromQuaternion(q.x(), q.y(), q.z(), q.w(), rotation);
        if (state) {
            state->synced = pose;
            std::memcpy(state->syncedRotation, rotation, sizeof(rotation));
            state->hasSynced = true;
        }
    }
    // A body at rest keeps its pose: its matrix and boxes stay valid, and
    // nothing that caches work on a moved object needs to hear of it.
    if (std::memcmp(position, object->position, sizeof(position)) == 0 &&
        std::memcmp(rotation, object->rotation, sizeof(rotation)) == 0)
        return;
    std::memcpy(object->position, position, sizeof(position));
    std::memcpy(object->rotation, rotation, sizeof(rotation));
    BuildTransform(object);
    object->transformChanged = 1;
}

void SetBodyRestitution(cObject* object, float restitution) {
    if (object->body) object->body->setRestitution(restitution);
}

void SetBodyDamping(cObject* object, float linear, float angular) {
    if (object->body) object->body->setDamping(linear, angular);
}

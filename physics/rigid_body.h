// Rigid bodies of scene objects: a box sized from the object's local bounds,
// added to the scene's world; dynamic bodies hand their pose back to the
// object before it is drawn.
#pragma once

#include <cstdint>

struct cObject;

// Gives the object a box body of the given mass (0: static) in its scene's
// world, starting from the object's position and rotation. An existing body
// is released first. Answers 1, or 0 when the scene has no world or the
// object no usable box (logged).
int AddRigidBody(cObject* object, float scale, int32_t mass);
// Bounce and damping of the object's body; nothing without a body.
void SetBodyRestitution(cObject* object, float restitution);
void SetBodyDamping(cObject* object, float linear, float angular);
// Copies a dynamic body's position and orientation into the object.
void SyncFromBody(cObject* object);
// Takes the body out of the world and frees body, motion state and shape;
// fields already null are left alone.
void RemoveRigidBody(cObject* object);

// Largest half size of a body's box; beyond it a model is damaged.
constexpr float MAX_BODY_HALF_EXTENT = 1.0e7f;
// Half sizes of the axis box around the corners of a local box (laid out
// as WriteBoxCorners lays them), times scale. Answers 0 when the box is
// unusable: inverted (no vertices), not finite or absurdly large.
int BoxHalfExtents(const float corners[8][3], float scale, float out[3]);
// Degrees about x, y, z of a unit quaternion (x, y, z, w), for the order
// z, then y, then x that objects with a body use.
void EulerDegreesFromQuaternion(double x, double y, double z, double w, float out[3]);

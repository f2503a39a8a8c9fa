// The model matrix and world boxes of an object, derived from its pose.
#pragma once

struct cObject;

// Rebuilds matrix and every world box from position and rotation.
void BuildTransform(cObject* object);
// The matrix BuildTransform produces, without touching the object.
void ComputeObjectMatrix(const float position[3], const float rotation[3], bool zyxOrder,
                         float out[16]);
// A world position turned into the axes of the object with model matrix m,
// relative to its origin (the light vector given to object programs).
void ObjectSpaceVector(const float m[16], const float point[3], float out[3]);

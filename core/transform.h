// The model matrix and world boxes of an object, derived from its pose.
#pragma once

struct cObject;

// Rebuilds matrix and every world box from position and rotation.
void BuildTransform(cObject* object);
// The matrix BuildTransform produces, without touching the object.
void ComputeObjectMatrix(const float position[3], const float rotation[3], bool zyxOrder,
                         float out[16]);

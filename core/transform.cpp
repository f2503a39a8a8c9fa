// The model matrix and world boxes of an object, derived from its pose:
// pure math over the record, so model readers, physics and drawing share it.
#include "core/transform.h"

#include <cmath>
#include <cstring>

#include "core/math.h"
#include "core/object.h"

namespace {

// out = a * b, column-major 4x4.
void MultiplyMatrix(const float a[16], const float b[16], float out[16]) {
    float result[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
            result[column * 4 + row] = sum;
        }
    }
    std::memcpy(out, result, sizeof(result));
}

// The matrix glRotatef(degrees, axis) multiplies on the right.
void RotationMatrix(float degrees, int axis, float out[16]) {
    const double radians = vmath::Radians(degrees);
    const float c = static_cast<float>(std::cos(radians));
    const float s = static_cast<float>(std::sin(radians));
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(out, identity, sizeof(identity));
    const int a = (axis + 1) % 3;  // the two axes that turn
    const int b = (axis + 2) % 3;
    out[a * 4 + a] = c;
    out[b * 4 + b] = c;
    out[a * 4 + b] = s;   // column a, row b
    out[b * 4 + a] = -s;  // column b, row a
}

void TransformPoint(const float m[16], const float p[3], float out[3]) {
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
}

}  // namespace

void ComputeObjectMatrix(const float position[3], const float rotation[3], bool zyxOrder,
                         float out[16]) {
    const float translation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                   position[0], position[1], position[2], 1};
    std::memcpy(out, translation, sizeof(translation));
    for (int step = 0; step < 3; ++step) {
        const int axis = zyxOrder ? 2 - step : step;
        float turn[16];
        RotationMatrix(rotation[axis], axis, turn);
        MultiplyMatrix(out, turn, out);
    }
}

void BuildTransform(cObject* object) {
    ComputeObjectMatrix(object->position, object->rotation, object->body != nullptr, object->matrix);
    for (int c = 0; c < 8; ++c) TransformPoint(object->matrix, object->localBox[c], object->worldBox[c]);
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        // A lone surface usually has the object's own box: same corners, same result.
        if (std::memcmp(surface.localBox, object->localBox, sizeof(surface.localBox)) == 0) {
            std::memcpy(surface.worldBox, object->worldBox, sizeof(surface.worldBox));
            continue;
        }
        for (int c = 0; c < 8; ++c) TransformPoint(object->matrix, surface.localBox[c], surface.worldBox[c]);
    }
}

void ObjectSpaceVector(const float m[16], const float point[3], float out[3]) {
    const float dx = point[0] - m[12];
    const float dy = point[1] - m[13];
    const float dz = point[2] - m[14];
    out[0] = m[0] * dx + m[1] * dy + m[2] * dz;
    out[1] = m[4] * dx + m[5] * dy + m[6] * dz;
    out[2] = m[8] * dx + m[9] * dy + m[10] * dz;
}

// Orbit about the origin and the scene-wide primitive mode.
#include "scene/camera_control.h"

#include <cmath>

#include "core/math.h"
#include "core/object.h"
#include "core/scene.h"

namespace {

float Radians(float degrees) { return static_cast<float>(vmath::Radians(degrees)); }

// Places the camera on the orbit of the current angles, looking at the origin.
void Orbit(cScene* s) {
    const float* c = s->cameraPosition;
    // The radius is taken from the position on each call, so moving the camera nearer or further
    // changes the orbit, and a camera at the origin stays there.
    s->spinRadius = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
    const float a = Radians(s->spinAzimuth);
    const float e = Radians(s->spinElevation);
    const float r = s->spinRadius;
    s->cameraPosition[0] = std::cos(a) * std::cos(e) * r;
    s->cameraPosition[1] = std::sin(e) * r;
    s->cameraPosition[2] = -(std::sin(a) * std::cos(e) * r);
    // These angles undo the orbit's: azimuth 90, elevation 0 and radius 10 store position (0, 0,
    // -10) and no rotation, so the eye at z = 10 looks down -z at the origin.
    s->cameraRotation[0] = static_cast<float>(vmath::Degrees(-e));
    s->cameraRotation[1] = 90.0f - s->spinAzimuth;
    s->cameraRotation[2] = 0;
    s->MarkViewDirty();
}

}  // namespace

void SetDrawMode(cScene* s, int32_t mode) {
    s->drawMode = mode;
    for (int i = 0; i < s->objectCount && i < MAX_SLOTS; ++i) {
        if (s->objects[i]) s->objects[i]->drawMode = mode;
    }
}

void SpinCamera(float deltaAzimuth, float deltaElevation) {
    cScene* s = gScene;
    if (!s) return;
    s->spinAzimuth += deltaAzimuth;
    s->spinElevation += deltaElevation;
    Orbit(s);
}

void SetSpin(float azimuth, float elevation) {
    cScene* s = gScene;
    if (!s) return;
    // The offset makes azimuth 0 give a y rotation of 0; later SpinCamera steps add to the offset
    // value.
    s->spinAzimuth = azimuth + 90.0f;
    s->spinElevation = elevation;
    Orbit(s);
}

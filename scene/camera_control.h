// Camera control shared by the keyboard and the scene commands: orbiting
// about the origin and the scene-wide primitive mode.
#pragma once

#include <cstdint>

struct cScene;

// Orbit about the origin, relative and absolute (degrees); the radius is
// the camera's current distance from the origin.
void SpinCamera(float deltaAzimuth, float deltaElevation);
void SetSpin(float azimuth, float elevation);
// Every object and the scene to the given primitive (4 triangles, 1 lines).
void SetDrawMode(cScene* scene, int32_t mode);

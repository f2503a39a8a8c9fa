// Camera, projection and picking: the operations that change the camera
// fields of the scene and push them into GL. Every change of camera or
// projection ends with MarkViewDirty.
#pragma once

struct cScene;

// Modelview = scale, rotate x, y, z, translate (the scene's camera fields).
void ApplyCameraTransform();
// Stores (-x, -y, z): callers pass eye-style coordinates.
void SetCameraPosition(float x, float y, float z);
// Stores (-x, y, z).
void SetCameraRotation(float x, float y, float z);
// fov 0 means 60; near below 1 means 1.
void SetProjection(float nearClip, float farClip, float fov);
void SetClearColor(float r, float g, float b);
void ApplyFogAndClear();
// width, height >= 0: explicit client size; otherwise the window's client
// area (windowed) or the stored size (full screen). aspect 0: from the size.
void Resize(float aspect, int width, int height);
void ReadBackView();
int PickCentreObject();
// Restores the components of the new camera position that move the eye
// into an object box; answers 1 when a box was hit.
int CollideCamera(float newPosition[3], const float oldPosition[3]);

// Pure parts, testable without a context.
// planes = right, left, bottom, top, far, near of C = projection * modelview
// (column-major GL matrices).
void BuildFrustumPlanes(const double projection[16], const double modelview[16],
                        float planes[6][4]);
// Axis-aligned bounds of eight corners, seeded with +-65535.
void BoundsOfCorners(const float corners[8][3], float minimum[3], float maximum[3]);
// The collision rule against one box (already widened); answers 1 on hit.
int CollideEyeWithBox(float newPosition[3], const float oldPosition[3], const float minimum[3],
                      const float maximum[3]);

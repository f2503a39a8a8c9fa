// Keyboard and mouse control: the engine's window procedure turns window
// messages into camera control, display toggles and closing.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct cScene;

// Default virtual-key codes of the control actions.
void FillKeyTable(cScene* scene);

intptr_t WindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void HandleKey(int32_t code);
void HandleMouseMove();
// Orbit about the origin, relative and absolute (degrees).
void SpinCamera(float deltaAzimuth, float deltaElevation);
void SetSpin(float azimuth, float elevation);
// Every object and the scene to the given primitive (4 triangles, 1 lines).
void SetDrawMode(cScene* scene, int32_t mode);

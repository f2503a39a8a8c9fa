// Keyboard and mouse control: the engine's window procedure turns window
// messages into camera control, display toggles and closing.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scene/camera_control.h"  // SpinCamera, SetSpin, SetDrawMode

struct cScene;

// Default virtual-key codes of the control actions.
void FillKeyTable(cScene* scene);

intptr_t WindowProc(PlatformWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void HandleKey(int32_t code);
void HandleMouseMove();

// Keyboard and mouse control: the engine's event handler turns the
// platform's events into camera control, display toggles and closing.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "scene/camera_control.h"  // SpinCamera, SetSpin, SetDrawMode

struct cScene;

// Default virtual-key codes of the control actions.
void FillKeyTable(cScene* scene);

// One event; nothing happens while the engine is not running.
void HandleEvent(const PlatformEvent& event);
// Every waiting event, until none waits or the engine stops (between the
// faces of a radiosity computation, so the window answers and can stop it).
void HandleWaitingEvents();
void HandleKey(int32_t code);
// Closes the window the way its close box does, ahead of the device's events.
void PostClose();
void HandleMouseMove();

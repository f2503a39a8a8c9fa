// Shared between the platform sources only: the records behind the opaque
// handles of platform.h.
#pragma once

#include <SDL2/SDL.h>

#include "platform/platform.h"

struct PlatformDC {
    PlatformWindow* window;
};

struct PlatformGLContext {
    SDL_GLContext sdl;
};

struct PlatformWindow {
    SDL_Window* sdl;
    PlatformDC dc;
    PlatformGLContext* context;  // made by PlatformOpenWindow, deleted with the window
    char title[64];
    uint32_t serial;  // distinct for every window opened, never 0
};

// The open window when it is SDL's window windowId, else null.
PlatformWindow* PlatformWindowFromSdlId(Uint32 windowId);
// The open window, null when none is.
PlatformWindow* PlatformOpenedWindow();
// 1 when window is the open window.
int PlatformIsOpen(const PlatformWindow* window);
// Translates one SDL event into events (a wheel event gives one per notch,
// at most maxOut); answers how many.
int PlatformTranslateEvent(const SDL_Event& event, PlatformEvent* out, int maxOut);
// Windows virtual-key code of an SDL key, 0 when it has none.
int32_t PlatformVirtualKey(SDL_Keycode key);

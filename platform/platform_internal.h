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
    int fullScreen;   // opened covering the display
    uint32_t serial;  // distinct for every window opened, never 0
};

// Picks the video driver before SDL starts (one per window system, in
// platform_display_*.cpp); a driver named in SDL_VIDEODRIVER always wins.
void ChooseVideoDriver();

// The bits of a GL pixel format.
struct PixelFormat {
    int colorBits, alphaBits, depthBits, stencilBits, doubleBuffer;
    int sampleBuffers, samples;
};

// Asks the window system whether the format exists without making a window
// and a context for it (on llvmpipe a multisampled probe costs more than
// the rest of start-up): 1 when one with exactly the sample count exists, 0
// when none does, -1 when the answer must come from a probe. window is the
// throw-away window, its context current. One per window system
// (platform_display_*.cpp).
int FormatOnDisplay(SDL_Window* window, const PixelFormat& format);

// From the start of the video system on, a request from outside to end
// (an interrupt, the session ending) closes the window like its close box.
// On POSIX systems SDL does this for SIGINT and SIGTERM already. One per
// window system (platform_display_*.cpp).
void PlatformCatchCloseRequests();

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

// Shared between the platform sources only: the records behind the opaque
// handles of platform.h.
#pragma once

#include <SDL2/SDL.h>

#include "platform/platform.h"

struct PlatformDC {
    PlatformWindow* window;
};

struct PlatformWindow {
    SDL_Window* sdl;
    PlatformWindowProc proc;
    PlatformDC dc;
    int style;
    int pixelFormat;   // format the SDL window was made with (0: none yet)
    char title[64];
};

struct PlatformGLContext {
    SDL_GLContext sdl;
};

// Pixel formats handed out by the choosers: numbered from 1.
struct PlatformFormat {
    int colorBits, alphaBits, depthBits, stencilBits, doubleBuffer;
    int sampleBuffers, samples;
};

const PlatformFormat* PlatformFormatByNumber(int format);
void PlatformApplyFormat(const PlatformFormat& format);

PlatformWindow* PlatformWindowFromSdlId(Uint32 windowId);
// Translates one SDL event into window messages (a wheel event gives one per
// notch, at most maxOut); answers how many.
int PlatformTranslateEvent(const SDL_Event& event, PlatformMessage* out, int maxOut);
// Windows virtual-key code of an SDL key, 0 when it has none.
int32_t PlatformVirtualKey(SDL_Keycode key);

int PlatformWindowIsLive(PlatformWindow* window);
PlatformWindow* PlatformNewestWindow();
// Drops posted messages addressed to a window that is going away.
void PlatformForgetWindowMessages(PlatformWindow* window);

// The one GL window: its pixel format, chosen through a throw-away window
// and context as a driver that needs a context to choose one requires, the
// window itself and its GL context, on SDL2.
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/platform_internal.h"

namespace {

PlatformWindow* sOpen = nullptr;
uint32_t sWindowsOpened = 0;
int sInitialised = 0;
int sGLLibraryHeld = 0;
unsigned sPresentedBuffer = GL_FRONT;
int sSwapPresents = 1;  // 0: the swap neither shows nor finishes the frame

int EnsureVideo() {
    if (sInitialised) return 1;
    ChooseVideoDriver();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        if (LogFirstTime("platform: no video driver")) {
            const char* named = std::getenv("SDL_VIDEODRIVER");
            if (named && named[0])
                LogMessage(LOG_ERROR, "no usable video driver (SDL_VIDEODRIVER=%s): %s", named,
                           SDL_GetError());
            else
                LogMessage(LOG_ERROR, "no usable video driver: %s", SDL_GetError());
        }
        return 0;
    }
    sInitialised = 1;
    PlatformCatchCloseRequests();
    // SDL unloads the GL library with the last GL window and loads it again,
    // probing its extensions through a window and context of its own, with
    // the next one: the throw-away window would pay that twice. Held until
    // shutdown; a failure here is reported when a window is made.
    sGLLibraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    return 1;
}

void ApplyFormat(const PixelFormat& format) {
    const int channel = format.colorBits >= 24 ? 8 : 5;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffer);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, format.sampleBuffers);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, format.samples);
}

// SDL fixes the visual when a window is made: each window is made with the
// format it keeps. Hidden until shown.
SDL_Window* MakeWindow(const char* title, int fullScreen, int x, int y, int width, int height,
                       const PixelFormat& format) {
    ApplyFormat(format);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    flags |= fullScreen ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
    SDL_Window* window = SDL_CreateWindow(title, x, y, width, height, flags);
    if (!window) {
        LogMessage(LOG_ERROR, "cannot open a %d x %d GL window \"%s\" (video driver %s): %s", width,
                   height, title, PlatformVideoDriver(), SDL_GetError());
    }
    return window;
}

// Presents one known pixel and looks where it can be read back from, then
// whether front and back are one buffer. An off-screen surface (EGL pbuffer)
// has a single colour buffer: its swap presents nothing and does not even
// flush, so the frame stays in the back buffer and must be finished by hand.
// Raw GL: the platform lies below gl/, and the engine sets its resting state
// after this probe.
void ProbePresentedBuffer(SDL_Window* window) {
    const unsigned char probe[4] = {51, 102, 153, 255};
    const unsigned char second[4] = {204, 153, 102, 255};
    glDisable(GL_SCISSOR_TEST);
    glClearColor(probe[0] / 255.0f, probe[1] / 255.0f, probe[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    glFinish();
    unsigned char front[4] = {}, back[4] = {};
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, front);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, back);
    const bool frontHolds = std::memcmp(front, probe, 3) == 0;
    const bool backHolds = std::memcmp(back, probe, 3) == 0;
    // Drawn into the back buffer only: seen in front means one shared buffer.
    glDrawBuffer(GL_BACK);
    glClearColor(second[0] / 255.0f, second[1] / 255.0f, second[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, front);
    const bool shared = std::memcmp(front, second, 3) == 0;
    sSwapPresents = !shared;
    sPresentedBuffer = shared || (!frontHolds && backHolds) ? GL_BACK : GL_FRONT;
    glReadBuffer(GL_BACK);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    if (!sSwapPresents) glFinish();
}

// A format exists when a window and context can be made with it.
int FormatByProbe(const PixelFormat& format) {
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    ApplyFormat(format);
    int found = 0;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (probe) {
        SDL_GLContext context = SDL_GL_CreateContext(probe);
        if (context) {
            // The sample count must be the one asked for: a driver that only
            // offers more samples would multiply the cost of every pixel.
            int samples = 0;
            SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
            found = format.sampleBuffers == 0 || samples == format.samples;
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(probe);
    }
    if (previousWindow && previousContext) SDL_GL_MakeCurrent(previousWindow, previousContext);
    return found;
}

int FormatExists(SDL_Window* throwAway, const PixelFormat& format) {
    const int known = FormatOnDisplay(throwAway, format);
    return known >= 0 ? known : FormatByProbe(format);
}

// The format the window gets: every bit asked for with the samples asked
// for, then the same without samples (still the alpha bits the effects
// read back), else the first, plain one.
PixelFormat ChooseFormat(const PlatformWindowRequest& request, SDL_Window* throwAway,
                         const PixelFormat& plain) {
    PixelFormat wanted = {
        request.colorBits, request.alphaBits, request.depthBits, request.stencilBits, 1, 0, 0};
    if (request.samples > 0) {
        PixelFormat multisampled = wanted;
        multisampled.sampleBuffers = 1;
        multisampled.samples = request.samples;
        if (FormatExists(throwAway, multisampled)) return multisampled;
    }
    if (FormatExists(throwAway, wanted)) {
        // A fallback, not a fault: llvmpipe, for one, offers only 4 samples.
        if (request.samples > 0) {
            LogMessage(LOG_INFO,
                       "no pixel format with %d-sample multisampling; using the same format "
                       "without it",
                       request.samples);
        }
        return wanted;
    }
    LogMessage(LOG_WARNING,
               "no pixel format with %d alpha, %d depth and %d stencil bits%s; keeping the "
               "window's first format (no alpha bits)",
               request.alphaBits, request.depthBits, request.stencilBits,
               request.samples > 0 ? ", with or without multisampling" : "");
    return plain;
}

// Makes a context on the window and makes it current; null (logged) on failure.
SDL_GLContext MakeContext(SDL_Window* window, const PixelFormat& format) {
    ApplyFormat(format);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        LogMessage(LOG_ERROR, "cannot create a GL context (video driver %s): %s",
                   PlatformVideoDriver(), SDL_GetError());
        return nullptr;
    }
    // SDL makes a new context current; say so when it did not.
    if (SDL_GL_GetCurrentContext() != context && SDL_GL_MakeCurrent(window, context) != 0) {
        LogMessage(LOG_ERROR, "cannot make the GL context current: %s", SDL_GetError());
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    return context;
}

// The throw-away window and context: only there to ask for the format.
int ChooseThroughThrowAway(const PlatformWindowRequest& request, const PixelFormat& plain,
                           PixelFormat* chosen) {
    SDL_Window* throwAway = MakeWindow("DUMMY", 0, 0, 0, 100, 100, plain);
    if (!throwAway) return 0;
    SDL_GLContext context = MakeContext(throwAway, plain);
    if (context) *chosen = ChooseFormat(request, throwAway, plain);
    SDL_GL_MakeCurrent(nullptr, nullptr);
    if (context) SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(throwAway);
    return context ? 1 : 0;
}

// Shown as asked: a full-screen window covers the whole display even when
// no window manager is there to maximise it (as under Xvfb).
void Show(SDL_Window* window, int fullScreen) {
    SDL_ShowWindow(window);
    if (!fullScreen) return;
    SDL_Rect bounds;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
    }
    SDL_MaximizeWindow(window);
}

}  // namespace

unsigned PlatformPresentedBuffer() { return sPresentedBuffer; }

PlatformWindow* PlatformWindowFromSdlId(Uint32 windowId) {
    return sOpen && SDL_GetWindowID(sOpen->sdl) == windowId ? sOpen : nullptr;
}

PlatformWindow* PlatformOpenedWindow() { return sOpen; }

int PlatformIsOpen(const PlatformWindow* window) { return window && window == sOpen ? 1 : 0; }

int PlatformInit() { return EnsureVideo(); }

const char* PlatformVideoDriver() {
    const char* name = sInitialised ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

void PlatformShutdown() {
    PlatformCloseWindow(sOpen);
    if (sGLLibraryHeld) SDL_GL_UnloadLibrary();
    sGLLibraryHeld = 0;
    if (sInitialised) SDL_Quit();
    sInitialised = 0;
}

int PlatformOpenWindow(const PlatformWindowRequest* request, PlatformOpened* out) {
    if (!request || !out) return 0;
    *out = {};
    const char* title = request->title ? request->title : "";
    if (sOpen) {
        LogMessage(LOG_ERROR, "cannot open the GL window \"%s\": one is already open", title);
        return 0;
    }
    if (request->width <= 0 || request->height <= 0) {
        LogMessage(LOG_ERROR, "cannot open a %d x %d GL window \"%s\": no such size",
                   request->width, request->height, title);
        return 0;
    }
    if (!EnsureVideo()) return 0;

    const PixelFormat plain = {
        request->colorBits, 0, request->depthBits, request->stencilBits, 1, 0, 0};
    PixelFormat format = plain;
    if (!ChooseThroughThrowAway(*request, plain, &format)) return 0;

    const int x = request->fullScreen ? 0 : request->x;
    const int y = request->fullScreen ? 0 : request->y;
    SDL_Window* sdl =
        MakeWindow(title, request->fullScreen, x, y, request->width, request->height, format);
    if (!sdl) return 0;
    out->x = x;
    out->y = y;
    out->width = request->width;
    out->height = request->height;
    Show(sdl, request->fullScreen);
    if (request->fullScreen) SDL_GetWindowSize(sdl, &out->width, &out->height);
    SDL_RaiseWindow(sdl);
    SDL_SetWindowInputFocus(sdl);
    SDL_GLContext context = MakeContext(sdl, format);
    if (!context) {
        SDL_DestroyWindow(sdl);
        return 0;
    }
    ProbePresentedBuffer(sdl);

    PlatformWindow* window = new PlatformWindow{};
    window->sdl = sdl;
    window->dc.window = window;
    window->context = new PlatformGLContext{context};
    std::snprintf(window->title, sizeof window->title, "%s", title);
    window->fullScreen = request->fullScreen;
    window->serial = ++sWindowsOpened;
    if (window->serial == 0) window->serial = ++sWindowsOpened;
    sOpen = window;

    out->window = window;
    out->dc = &window->dc;
    out->context = window->context;
    return 1;
}

void PlatformCloseWindow(PlatformWindow* window) {
    if (!PlatformIsOpen(window)) return;
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(window->context->sdl);
    delete window->context;
    if (window->fullScreen) {
        // Wine on an X server without a window manager fails to unmap a
        // window that still covers the display (an X error ends the
        // program): it goes small first, which nothing else sees.
        SDL_SetWindowSize(window->sdl, 1, 1);
        SDL_PumpEvents();
    }
    SDL_DestroyWindow(window->sdl);
    delete window;
    sOpen = nullptr;
}

void PlatformRaiseWindow(PlatformWindow* window) {
    if (!PlatformIsOpen(window)) return;
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowInputFocus(window->sdl);
}

int PlatformGetClientRect(PlatformWindow* window, PlatformRect* rect) {
    if (!PlatformIsOpen(window) || !rect) return 0;
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    *rect = {0, 0, w, h};
    return 1;
}

const char* PlatformGetWindowTitle(PlatformWindow* window) {
    return PlatformIsOpen(window) ? window->title : nullptr;
}

int PlatformMakeCurrent(PlatformDC* dc, PlatformGLContext* context) {
    if (!dc || !context) {
        if (!sInitialised) return 1;
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0 ? 1 : 0;
    }
    if (!PlatformIsOpen(dc->window)) return 0;
    // Called before every texture upload: skip the driver when nothing changes.
    if (SDL_GL_GetCurrentContext() == context->sdl && SDL_GL_GetCurrentWindow() == dc->window->sdl)
        return 1;
    if (SDL_GL_MakeCurrent(dc->window->sdl, context->sdl) == 0) return 1;
    // Tried before every upload: say it once.
    if (LogFirstTime("platform: make current"))
        LogMessage(LOG_ERROR, "cannot make the GL context current: %s", SDL_GetError());
    return 0;
}

int PlatformSwapBuffers(PlatformDC* dc) {
    if (!dc || !PlatformIsOpen(dc->window)) return 0;
    SDL_GL_SwapWindow(dc->window->sdl);
    // Without a real window the driver would queue frame after frame
    // (memory without bound, a wrong frame rate, signals unanswered for
    // minutes): the frame ends here as a window's swap would end it.
    if (!sSwapPresents) glFinish();
    return 1;
}

void* PlatformGetProcAddress(const char* name) {
    return name && sInitialised ? SDL_GL_GetProcAddress(name) : nullptr;
}

int PlatformHasSwapControl() {
    if (!SDL_GL_GetCurrentContext()) return 0;
    // Setting the interval it already has fails only without swap control.
    return SDL_GL_SetSwapInterval(SDL_GL_GetSwapInterval()) == 0 ? 1 : 0;
}

int PlatformSetSwapInterval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0; }

int PlatformGetSwapInterval() { return SDL_GL_GetSwapInterval(); }

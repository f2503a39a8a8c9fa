// Windows, window classes, pixel formats and GL contexts on SDL2.
#include <GL/gl.h>
#include <GL/glx.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/platform_internal.h"

namespace {

struct WindowClass {
    std::string name;
    PlatformWindowProc proc;
};

std::vector<WindowClass> sClasses;
std::vector<PlatformWindow*> sWindows;
std::vector<PlatformFormat> sFormats;
int sChosenFormat = 0;  // the format PlatformChoosePixelFormat found last
int sInitialised = 0;
int sGLLibraryHeld = 0;
unsigned sPresentedBuffer = GL_FRONT;
int sSwapPresents = 1;  // 0: the swap neither shows nor finishes the frame
PlatformInstance* const sInstance = reinterpret_cast<PlatformInstance*>(&sInitialised);

int IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0];
}

// With no display to talk to SDL would try Wayland and X11 first (the
// Wayland client library complains on standard error) before it falls back
// to drawing off screen through EGL: go there directly. The choice is a hint
// inside this process, so the environment children see is untouched, and a
// driver named in SDL_VIDEODRIVER always wins.
void ChooseVideoDriver() {
    if (!IsSet("SDL_VIDEODRIVER") && !IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY")) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        LogMessage(LOG_DEBUG, "neither DISPLAY nor WAYLAND_DISPLAY is set: drawing off screen");
    } else {
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    }
}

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
    // SDL unloads the GL library with the last GL window and loads it again,
    // probing its extensions through a window and context of its own, with
    // the next one: the throw-away window would pay that twice. Held until
    // shutdown; a failure here is reported when a window is made.
    sGLLibraryHeld = SDL_GL_LoadLibrary(nullptr) == 0;
    return 1;
}

int AddFormat(const PlatformFormat& format) {
    for (size_t i = 0; i < sFormats.size(); ++i) {
        if (std::memcmp(&sFormats[i], &format, sizeof format) == 0) return static_cast<int>(i) + 1;
    }
    sFormats.push_back(format);
    return static_cast<int>(sFormats.size());
}

PlatformFormat ClassicFormat(const PlatformPixelDescriptor* desc) {
    PlatformFormat format = {24, 0, 16, 8, 1, 0, 0};
    if (desc) {
        format.colorBits = desc->colorBits;
        format.depthBits = desc->depthBits;
        format.stencilBits = desc->stencilBits;
        format.doubleBuffer = desc->doubleBuffer;
    }
    return format;
}

Uint32 SdlFlags(int style) {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (style == WINDOW_POPUP) flags |= SDL_WINDOW_BORDERLESS;
    else flags |= SDL_WINDOW_RESIZABLE;
    return flags;
}

int IsLive(PlatformWindow* window) {
    for (PlatformWindow* w : sWindows) {
        if (w == window) return 1;
    }
    return 0;
}

// Presents one known pixel and looks where it can be read back from, then
// whether front and back are one buffer. An off-screen surface (EGL pbuffer)
// has a single colour buffer: its swap presents nothing and does not even
// flush, so the frame stays in the back buffer and must be finished by hand.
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

// glXChooseFBConfig and XFree, fetched at run time so that the engine links
// to neither GLX nor Xlib directly (SDL has loaded both on X11).
using ChooseConfigs = GLXFBConfig* (*)(Display*, int, const int*, int*);
using ConfigAttribute = int (*)(Display*, GLXFBConfig, int, int*);
using FreeX = int (*)(void*);

// Asks the X server's GLX for the format without making a window and a
// context for it (on llvmpipe a multisampled probe costs more than the rest
// of start-up): 1 when a config with exactly the sample count exists, 0 when
// none does, -1 when the answer must come from a probe (not X11, no GLX).
int FormatOnDisplay(PlatformWindow* window, const PlatformFormat& format) {
    if (!IsLive(window) || std::strcmp(PlatformVideoDriver(), "x11") != 0) return -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
    Display* display = info.info.x11.display;
    const auto choose = reinterpret_cast<ChooseConfigs>(SDL_GL_GetProcAddress("glXChooseFBConfig"));
    const auto attribute =
        reinterpret_cast<ConfigAttribute>(SDL_GL_GetProcAddress("glXGetFBConfigAttrib"));
    const auto release = reinterpret_cast<FreeX>(dlsym(RTLD_DEFAULT, "XFree"));
    if (!display || !choose || !attribute || !release) return -1;
    const int channel = format.colorBits >= 24 ? 8 : format.colorBits / 3;
    // clang-format off: attribute and value pairs
    const int attributes[] = {
        GLX_X_RENDERABLE,   True,
        GLX_DRAWABLE_TYPE,  GLX_WINDOW_BIT,
        GLX_RENDER_TYPE,    GLX_RGBA_BIT,
        GLX_RED_SIZE,       channel,
        GLX_GREEN_SIZE,     channel,
        GLX_BLUE_SIZE,      channel,
        GLX_ALPHA_SIZE,     format.alphaBits,
        GLX_DEPTH_SIZE,     format.depthBits,
        GLX_STENCIL_SIZE,   format.stencilBits,
        GLX_DOUBLEBUFFER,   format.doubleBuffer ? True : False,
        GLX_SAMPLE_BUFFERS, format.sampleBuffers,
        GLX_SAMPLES,        format.sampleBuffers ? format.samples : 0,
        None,
    };
    // clang-format on
    int count = 0;
    GLXFBConfig* configs = choose(display, DefaultScreen(display), attributes, &count);
    int found = 0;
    for (int i = 0; configs && i < count && !found; ++i) {
        // The sample count must be the one asked for: a driver that only
        // offers more samples would multiply the cost of every pixel.
        int samples = 0;
        attribute(display, configs[i], GLX_SAMPLES, &samples);
        found = format.sampleBuffers == 0 || samples == format.samples;
    }
    if (configs) release(configs);
    return found;
}

}  // namespace

unsigned PlatformPresentedBuffer() { return sPresentedBuffer; }

const PlatformFormat* PlatformFormatByNumber(int format) {
    if (format < 1 || format > static_cast<int>(sFormats.size())) return nullptr;
    return &sFormats[format - 1];
}

void PlatformApplyFormat(const PlatformFormat& format) {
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

PlatformWindow* PlatformWindowFromSdlId(Uint32 windowId) {
    for (PlatformWindow* w : sWindows) {
        if (SDL_GetWindowID(w->sdl) == windowId) return w;
    }
    return nullptr;
}

int PlatformWindowIsLive(PlatformWindow* window) { return IsLive(window); }

PlatformWindow* PlatformNewestWindow() { return sWindows.empty() ? nullptr : sWindows.back(); }

int PlatformInit() { return EnsureVideo(); }

const char* PlatformVideoDriver() {
    const char* name = sInitialised ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

void PlatformShutdown() {
    while (!sWindows.empty()) PlatformDestroyWindow(sWindows.back());
    if (sGLLibraryHeld) SDL_GL_UnloadLibrary();
    sGLLibraryHeld = 0;
    if (sInitialised) SDL_Quit();
    sInitialised = 0;
    sClasses.clear();
    sFormats.clear();
    sChosenFormat = 0;
}

PlatformInstance* PlatformGetInstance() { return sInstance; }

int PlatformRegisterClass(const char* className, PlatformWindowProc proc) {
    if (!className || !proc) return 0;
    for (const WindowClass& c : sClasses) {
        // A class lives as long as the process; registering it again with the
        // same procedure is harmless, with another one it is a clash.
        if (c.name == className) return c.proc == proc ? 1 : 0;
    }
    sClasses.push_back({className, proc});
    return 1;
}

PlatformWindow* PlatformCreateWindow(const char* className, const char* title, int style, int x,
                                     int y, int width, int height) {
    PlatformWindowProc proc = nullptr;
    for (const WindowClass& c : sClasses) {
        if (className && c.name == className) proc = c.proc;
    }
    if (!proc || width <= 0 || height <= 0 || !EnsureVideo()) return nullptr;

    // SDL fixes the visual when the window is made: start with the format
    // chosen last (the one the window will be given), else the classic one;
    // PlatformSetPixelFormat remakes the window for another one.
    const int format = sChosenFormat ? sChosenFormat : AddFormat(ClassicFormat(nullptr));
    PlatformApplyFormat(*PlatformFormatByNumber(format));
    SDL_Window* sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, SdlFlags(style));
    if (!sdl) {
        LogMessage(LOG_ERROR, "cannot open a %d x %d GL window \"%s\" (video driver %s): %s", width,
                   height, title ? title : "", PlatformVideoDriver(), SDL_GetError());
        return nullptr;
    }

    PlatformWindow* window = new PlatformWindow{};
    window->sdl = sdl;
    window->proc = proc;
    window->dc.window = window;
    window->style = style;
    window->pixelFormat = format;
    std::snprintf(window->title, sizeof window->title, "%s", title ? title : "");
    sWindows.push_back(window);
    return window;
}

void PlatformDestroyWindow(PlatformWindow* window) {
    if (!IsLive(window)) return;
    PlatformForgetWindowMessages(window);
    for (size_t i = 0; i < sWindows.size(); ++i) {
        if (sWindows[i] == window) sWindows.erase(sWindows.begin() + static_cast<long>(i));
    }
    SDL_DestroyWindow(window->sdl);
    delete window;
}

void PlatformShowWindow(PlatformWindow* window, int showMode) {
    if (!IsLive(window)) return;
    SDL_ShowWindow(window->sdl);
    if (showMode == SHOW_MAXIMIZED) {
        // A pop-up covers the whole display even when no window manager
        // is there to maximise it (as under Xvfb).
        if (window->style == WINDOW_POPUP) {
            SDL_Rect bounds;
            const int display = SDL_GetWindowDisplayIndex(window->sdl);
            if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0) {
                SDL_SetWindowPosition(window->sdl, bounds.x, bounds.y);
                SDL_SetWindowSize(window->sdl, bounds.w, bounds.h);
            }
        }
        SDL_MaximizeWindow(window->sdl);
    }
}

void PlatformSetForegroundWindow(PlatformWindow* window) {
    if (IsLive(window)) SDL_RaiseWindow(window->sdl);
}

void PlatformSetFocus(PlatformWindow* window) {
    if (IsLive(window)) SDL_SetWindowInputFocus(window->sdl);
}

int PlatformGetWindowRect(PlatformWindow* window, PlatformRect* rect) {
    if (!IsLive(window) || !rect) return 0;
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &w, &h);
    *rect = {x, y, x + w, y + h};
    return 1;
}

int PlatformGetClientRect(PlatformWindow* window, PlatformRect* rect) {
    if (!IsLive(window) || !rect) return 0;
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    *rect = {0, 0, w, h};
    return 1;
}

PlatformDC* PlatformGetDC(PlatformWindow* window) { return IsLive(window) ? &window->dc : nullptr; }

void PlatformReleaseDC(PlatformWindow*, PlatformDC*) {}

const char* PlatformGetWindowTitle(PlatformWindow* window) {
    return IsLive(window) ? window->title : nullptr;
}

int PlatformChooseClassicPixelFormat(PlatformDC* dc, const PlatformPixelDescriptor* desc) {
    if (!dc || !desc) return 0;
    return AddFormat(ClassicFormat(desc));
}

int PlatformChoosePixelFormat(PlatformDC* dc, const int* attributes) {
    if (!dc || !attributes || !EnsureVideo()) return 0;
    PlatformFormat format = {24, 0, 16, 8, 1, 0, 0};
    for (const int* a = attributes; a[0] != 0; a += 2) {
        switch (a[0]) {
        case VD_PF_COLOR_BITS: format.colorBits = a[1]; break;
        case VD_PF_ALPHA_BITS: format.alphaBits = a[1]; break;
        case VD_PF_DEPTH_BITS: format.depthBits = a[1]; break;
        case VD_PF_STENCIL_BITS: format.stencilBits = a[1]; break;
        case VD_PF_DOUBLE_BUFFER: format.doubleBuffer = a[1]; break;
        case VD_PF_SAMPLE_BUFFERS: format.sampleBuffers = a[1]; break;
        case VD_PF_SAMPLES: format.samples = a[1]; break;
        default: break;  // window, GL support, acceleration: every SDL GL window has them
        }
    }
    const int known = FormatOnDisplay(dc->window, format);
    if (known >= 0) return known ? sChosenFormat = AddFormat(format) : 0;
    // A format exists when a window and context can be made with it.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    PlatformApplyFormat(format);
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
    return found ? sChosenFormat = AddFormat(format) : 0;
}

int PlatformSetPixelFormat(PlatformDC* dc, int format, const PlatformPixelDescriptor*) {
    const PlatformFormat* wanted = PlatformFormatByNumber(format);
    if (!dc || !IsLive(dc->window) || !wanted) return 0;
    PlatformWindow* window = dc->window;
    if (window->pixelFormat == format) return 1;

    // Remake the SDL window with the new visual, keeping its place and state.
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &w, &h);
    const Uint32 shown = SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN;
    PlatformApplyFormat(*wanted);
    SDL_Window* sdl = SDL_CreateWindow(window->title, x, y, w, h, SdlFlags(window->style));
    if (!sdl) {
        LogMessage(LOG_ERROR,
                   "no window with pixel format %d (%d colour, %d alpha, %d depth, %d stencil "
                   "bits, %d samples): %s",
                   format, wanted->colorBits, wanted->alphaBits, wanted->depthBits,
                   wanted->stencilBits, wanted->samples, SDL_GetError());
        return 0;
    }
    SDL_DestroyWindow(window->sdl);
    window->sdl = sdl;
    window->pixelFormat = format;
    if (shown) SDL_ShowWindow(sdl);
    return 1;
}

PlatformGLContext* PlatformCreateContext(PlatformDC* dc) {
    if (!dc || !IsLive(dc->window)) return nullptr;
    const PlatformFormat* format = PlatformFormatByNumber(dc->window->pixelFormat);
    if (format) PlatformApplyFormat(*format);
    SDL_GLContext sdl = SDL_GL_CreateContext(dc->window->sdl);
    if (!sdl) {
        LogMessage(LOG_ERROR, "cannot create a GL context (video driver %s): %s",
                   PlatformVideoDriver(), SDL_GetError());
        return nullptr;
    }
    if (SDL_GetWindowFlags(dc->window->sdl) & SDL_WINDOW_SHOWN)
        ProbePresentedBuffer(dc->window->sdl);
    return new PlatformGLContext{sdl};
}

int PlatformMakeCurrent(PlatformDC* dc, PlatformGLContext* context) {
    if (!dc || !context) {
        if (!sInitialised) return 1;
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0 ? 1 : 0;
    }
    if (!IsLive(dc->window)) return 0;
    // Called before every texture upload: skip the driver when nothing changes.
    if (SDL_GL_GetCurrentContext() == context->sdl && SDL_GL_GetCurrentWindow() == dc->window->sdl)
        return 1;
    if (SDL_GL_MakeCurrent(dc->window->sdl, context->sdl) == 0) return 1;
    // Tried before every upload: say it once.
    if (LogFirstTime("platform: make current"))
        LogMessage(LOG_ERROR, "cannot make the GL context current: %s", SDL_GetError());
    return 0;
}

int PlatformDeleteContext(PlatformGLContext* context) {
    if (!context) return 0;
    SDL_GL_DeleteContext(context->sdl);
    delete context;
    return 1;
}

int PlatformSwapBuffers(PlatformDC* dc) {
    if (!dc || !IsLive(dc->window)) return 0;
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

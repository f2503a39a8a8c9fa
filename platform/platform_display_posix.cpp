// The window system's side on POSIX systems: the video driver, off screen
// when there is no display, and which pixel formats exist, asked of X11's GLX.
// Close requests need nothing here: SDL turns SIGINT and SIGTERM into its
// quit event, which closes the window.
#include <GL/gl.h>
#include <GL/glx.h>
#include <SDL2/SDL_syswm.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include "platform/log.h"
#include "platform/platform_internal.h"

namespace {

int IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value && value[0];
}

}  // namespace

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

void PlatformCatchCloseRequests() {}

namespace {

// glXChooseFBConfig and XFree, fetched at run time so that the engine links
// to neither GLX nor Xlib directly (SDL has loaded both on X11).
using ChooseConfigs = GLXFBConfig* (*)(Display*, int, const int*, int*);
using ConfigAttribute = int (*)(Display*, GLXFBConfig, int, int*);
using FreeX = int (*)(void*);

}  // namespace

// Asks the X server's GLX; -1 when not on X11 or without GLX.
int FormatOnDisplay(SDL_Window* window, const PixelFormat& format) {
    if (!window || std::strcmp(PlatformVideoDriver(), "x11") != 0) return -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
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

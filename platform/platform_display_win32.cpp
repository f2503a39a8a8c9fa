// The window system's side on Windows: SDL's own video driver (unless
// SDL_VIDEODRIVER names another), and which pixel formats exist, asked of
// WGL: wglChoosePixelFormatARB on the throw-away window's device context, its
// context current (the entry point needs one, which is why there is a
// throw-away window at all). And the console's close requests: Ctrl-C,
// Ctrl-Break, closing the console and the session ending post the quit its
// window gets from the close box (as SIGINT and SIGTERM do through SDL on
// POSIX systems).
#include <windows.h>

#include <GL/gl.h>
#include <GL/wglext.h>
#include <SDL2/SDL_syswm.h>

#include "platform/platform_internal.h"
#include "platform/win32_console.h"

namespace {

constexpr UINT MAX_FORMATS = 64;

BOOL WINAPI OnEngineControl(DWORD type) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);  // safe from any thread
    return WaitWhileFinishing(type);
}

}  // namespace

void PlatformCatchCloseRequests() {
    static bool caught = false;
    if (!caught) caught = SetConsoleCtrlHandler(OnEngineControl, TRUE) != 0;
}

void ChooseVideoDriver() { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }

// -1 when the driver has no wglChoosePixelFormatARB: a probe decides.
int FormatOnDisplay(SDL_Window* window, const PixelFormat& format) {
    if (!window) return -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return -1;
    HDC dc = info.info.win.hdc;
    const auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(
        SDL_GL_GetProcAddress("wglChoosePixelFormatARB"));
    const auto attribute = reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(
        SDL_GL_GetProcAddress("wglGetPixelFormatAttribivARB"));
    if (!dc || !choose || !attribute) return -1;
    const int channel = format.colorBits >= 24 ? 8 : format.colorBits / 3;
    // The attributes SDL asks for when it makes the window, so that the
    // answer is the format the window then gets.
    // clang-format off: attribute and value pairs
    const int attributes[] = {
        WGL_DRAW_TO_WINDOW_ARB, GL_TRUE,
        WGL_SUPPORT_OPENGL_ARB, GL_TRUE,
        WGL_PIXEL_TYPE_ARB,     WGL_TYPE_RGBA_ARB,
        WGL_RED_BITS_ARB,       channel,
        WGL_GREEN_BITS_ARB,     channel,
        WGL_BLUE_BITS_ARB,      channel,
        WGL_ALPHA_BITS_ARB,     format.alphaBits,
        WGL_DEPTH_BITS_ARB,     format.depthBits,
        WGL_STENCIL_BITS_ARB,   format.stencilBits,
        WGL_DOUBLE_BUFFER_ARB,  format.doubleBuffer ? GL_TRUE : GL_FALSE,
        WGL_SAMPLE_BUFFERS_ARB, format.sampleBuffers,
        WGL_SAMPLES_ARB,        format.sampleBuffers ? format.samples : 0,
        0, 0,
    };
    // clang-format on
    const float noFloats[] = {0, 0};
    int formats[MAX_FORMATS];
    UINT count = 0;
    if (!choose(dc, attributes, noFloats, MAX_FORMATS, formats, &count)) return -1;
    int found = 0;
    const int samplesAttribute = WGL_SAMPLES_ARB;
    for (UINT i = 0; i < count && i < MAX_FORMATS && !found; ++i) {
        // The sample count must be the one asked for: a driver that only
        // offers more samples would multiply the cost of every pixel.
        int samples = 0;
        attribute(dc, formats[i], 0, 1, &samplesAttribute, &samples);
        found = format.sampleBuffers == 0 || samples == format.samples;
    }
    return found;
}

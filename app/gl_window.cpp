// Window and GL context creation and teardown.
#include "app/gl_window.h"

#include <GL/gl.h>

#include <cstring>

#include "scene/camera.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "app/input.h"
#include "core/scene.h"
#include "assets/programs.h"
#include "assets/text.h"
#include "assets/texture.h"
#include "platform/log.h"

namespace {

const PlatformPixelDescriptor CLASSIC_FORMAT = {24, 16, 8, 1};

int MakeContext(int format) {
    cScene* s = gScene;
    if (format == 0) format = PlatformChooseClassicPixelFormat(s->deviceContext, &CLASSIC_FORMAT);
    if (format == 0) {
        LogMessage(LOG_ERROR, "no pixel format with %d colour, %d depth and %d stencil bits",
                   CLASSIC_FORMAT.colorBits, CLASSIC_FORMAT.depthBits, CLASSIC_FORMAT.stencilBits);
        return 0;
    }
    // The platform says why when the format, the context or making it
    // current fails.
    if (!PlatformSetPixelFormat(s->deviceContext, format, &CLASSIC_FORMAT)) return 0;
    s->glContext = PlatformCreateContext(s->deviceContext);
    if (!s->glContext) return 0;
    return PlatformMakeCurrent(s->deviceContext, s->glContext);
}

const char* GLText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "(unknown)";
}

// Once per start: what draws, and the buffers it really got.
void ReportContext() {
    LogMessage(LOG_INFO, "video driver %s; GL renderer %s; GL version %s", PlatformVideoDriver(),
               GLText(GL_RENDERER), GLText(GL_VERSION));
    GLint alpha = 0, depth = 0, stencil = 0, samples = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_SAMPLES, &samples);
    LogMessage(LOG_DEBUG, "GL vendor %s; buffers: %d alpha, %d depth, %d stencil bits, %d samples",
               GLText(GL_VENDOR), alpha, depth, stencil, samples);
}

// A software rasterizer's anisotropic filter walks the texels under each
// pixel: a textured surface close to the eye then costs seconds of CPU in
// one frame, and window messages wait for that frame to end. Level 1 keeps
// the filter modes and leaves it to plain trilinear filtering.
void AvoidSlowAnisotropy(cScene* s) {
    const char* renderer = GLText(GL_RENDERER);
    if (!s->anisotropic || s->anisotropy <= 1 || !IsSoftwareRenderer(renderer)) return;
    s->anisotropy = 1;
    LogMessage(LOG_DEBUG, "anisotropy level 1 on the software renderer %s", renderer);
}

}  // namespace

int IsSoftwareRenderer(const char* renderer) {
    if (!renderer) return 0;
    static const char* const SOFTWARE_RENDERERS[] = {"llvmpipe", "softpipe", "Software Rasterizer"};
    for (const char* name : SOFTWARE_RENDERERS) {
        if (std::strstr(renderer, name)) return 1;
    }
    return 0;
}

int CreateDummyWindow() {
    cScene* s = gScene;
    PlatformRegisterClass("DUMMY", WindowProc);
    s->window = PlatformCreateWindow("DUMMY", "DUMMY", WINDOW_OVERLAPPED, 0, 0, 100, 100);
    s->deviceContext = s->window ? PlatformGetDC(s->window) : nullptr;
    return s->deviceContext ? 1 : 0;
}

int CreateMainWindow(const cWindowPosition* position) {
    cScene* s = gScene;
    if (position) {
        s->windowY = position->y;
        s->windowX = position->x;
        s->windowHeight = position->height;
        s->windowWidth = position->width;
    }
    if (!PlatformRegisterClass("Vandrel", WindowProc)) return 0;
    if (s->fullscreenWindow) {
        s->window = PlatformCreateWindow("Vandrel", "Vandrel", WINDOW_POPUP, 0, 0, s->windowWidth,
                                         s->windowHeight);
        if (!s->window) return 0;
        PlatformShowWindow(s->window, SHOW_NORMAL);
        PlatformShowWindow(s->window, SHOW_MAXIMIZED);
        PlatformRect rect;
        if (PlatformGetWindowRect(s->window, &rect)) {
            s->windowWidth = static_cast<int16_t>(rect.right - rect.left);
            s->windowHeight = static_cast<int16_t>(rect.bottom - rect.top);
        }
        s->windowX = 0;
        s->windowY = 0;
    } else {
        s->window = PlatformCreateWindow("Vandrel", "Vandrel", WINDOW_OVERLAPPED, s->windowX,
                                         s->windowY, s->windowWidth, s->windowHeight);
        if (!s->window) return 0;
        PlatformShowWindow(s->window, SHOW_NORMAL);
    }
    PlatformSetForegroundWindow(s->window);
    PlatformSetFocus(s->window);
    s->deviceContext = PlatformGetDC(s->window);
    return s->deviceContext ? 1 : 0;
}

void DestroyWindowAndContext() {
    cScene* s = gScene;
    PlatformMakeCurrent(nullptr, nullptr);
    if (s->glContext) PlatformDeleteContext(s->glContext);
    s->glContext = nullptr;
    if (s->deviceContext && s->window) PlatformReleaseDC(s->window, s->deviceContext);
    s->deviceContext = nullptr;
    if (s->window) PlatformDestroyWindow(s->window);
    s->window = nullptr;
}

int CreateGLWindow(const cWindowPosition* position) {
    cScene* s = gScene;
    if (!s) return 0;

    // Throw-away window: its context lets the format chooser run.
    if (!CreateDummyWindow()) return 0;
    if (!MakeContext(0)) return 0;
    const int attributes[] = {
        VD_PF_DRAW_TO_WINDOW, 1,
        VD_PF_SUPPORT_OPENGL, 1,
        VD_PF_FULL_ACCELERATION, 1,
        VD_PF_COLOR_BITS, 24,
        VD_PF_ALPHA_BITS, 8,
        VD_PF_DEPTH_BITS, 16,
        VD_PF_STENCIL_BITS, 8,
        VD_PF_DOUBLE_BUFFER, 1,
        VD_PF_SAMPLE_BUFFERS, s->multisample ? 1 : 0,
        VD_PF_SAMPLES, s->multisample ? s->samples : 0,
        0, 0,
    };
    // The format found through the throw-away context; 0 keeps the classic one.
    int chosenFormat = PlatformChoosePixelFormat(s->deviceContext, attributes);
    if (chosenFormat == 0 && s->multisample) {
        // No multisampled format: the same format without samples still
        // gives the alpha bits the effects read back.
        const int plain[] = {VD_PF_COLOR_BITS, 24, VD_PF_ALPHA_BITS, 8, VD_PF_DEPTH_BITS, 16,
                             VD_PF_STENCIL_BITS, 8, VD_PF_DOUBLE_BUFFER, 1, 0, 0};
        chosenFormat = PlatformChoosePixelFormat(s->deviceContext, plain);
        // A fallback, not a fault: llvmpipe, for one, offers only 4 samples.
        if (chosenFormat != 0) {
            LogMessage(LOG_INFO,
                       "no pixel format with %d-sample multisampling; using the same format "
                       "without it",
                       s->samples);
        }
    }
    if (chosenFormat == 0) {
        LogMessage(LOG_WARNING,
                   "no pixel format with 8 alpha, 16 depth and 8 stencil bits%s; keeping the "
                   "window's first format (no alpha bits)",
                   s->multisample ? ", with or without multisampling" : "");
    }
    DestroyWindowAndContext();

    if (!CreateMainWindow(position)) return 0;
    if (!MakeContext(chosenFormat)) return 0;
    ReportContext();

    SetRestingGLState();
    LoadExtensions();
    AvoidSlowAnisotropy(s);

    s->vsync = s->vsync ? 1 : 0;
    if (gExt.wglSwapIntervalEXT) gExt.wglSwapIntervalEXT(s->vsync);

    ApplyFogAndClear();
    Resize(0, -1, -1);

    ClearTextureTable(s);
    LoadFont(s);  // first, so the font takes slot 0
    CreateBuiltInPrograms(s);

    s->frameInterval = 0;
    s->frameCount = 0;
    s->fps = 0;
    if (s->window) {
        PlatformShowWindow(s->window, SHOW_NORMAL);
        PlatformSetForegroundWindow(s->window);
        PlatformSetFocus(s->window);
    }
    return 1;
}

// Window and GL context creation and teardown.
#include "app/gl_window.h"

#include <GL/gl.h>

#include <cstring>

#include "scene/camera.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "core/scene.h"
#include "assets/programs.h"
#include "assets/text.h"
#include "assets/texture.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {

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

int CreateMainWindow(const cWindowPosition* position) {
    cScene* s = gScene;
    if (position) {
        s->windowY = position->y;
        s->windowX = position->x;
        s->windowHeight = position->height;
        s->windowWidth = position->width;
    }
    PlatformWindowRequest request = {};
    request.title = "Vandrel";
    request.x = s->windowX;
    request.y = s->windowY;
    request.width = s->windowWidth;
    request.height = s->windowHeight;
    request.fullScreen = s->fullscreenWindow ? 1 : 0;
    request.colorBits = 24;
    request.alphaBits = 8;  // the effects read alpha back
    request.depthBits = 16;
    request.stencilBits = 8;
    request.samples = s->multisample ? s->samples : 0;
    PlatformOpened opened;
    if (!PlatformOpenWindow(&request, &opened)) return 0;
    s->window = opened.window;
    s->deviceContext = opened.dc;
    s->glContext = opened.context;
    if (s->fullscreenWindow) {
        s->windowWidth = static_cast<int16_t>(opened.width);
        s->windowHeight = static_cast<int16_t>(opened.height);
        s->windowX = 0;
        s->windowY = 0;
    }
    return 1;
}

void DestroyWindowAndContext() {
    cScene* s = gScene;
    // The window's context and drawing surface go with it.
    PlatformCloseWindow(s->window);
    s->glContext = nullptr;
    s->deviceContext = nullptr;
    s->window = nullptr;
}

int CreateGLWindow(const cWindowPosition* position) {
    cScene* s = gScene;
    if (!s) return 0;
    if (!CreateMainWindow(position)) return 0;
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
    if (s->window) PlatformRaiseWindow(s->window);
    return 1;
}

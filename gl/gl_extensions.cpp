// Fills the extension table and narrows the capability flags to what the
// driver offers. Each check only clears a flag, never sets one.
#include "gl/gl_extensions.h"

#include <cstring>

#include "core/scene.h"
#include "platform/platform.h"

cGLExtensions gExt;

namespace {

bool Has(const char* extensions, const char* name) {
    return extensions && std::strstr(extensions, name) != nullptr;
}

template <typename T>
void Fetch(T* slot, const char* name) {
    *slot = reinterpret_cast<T>(PlatformGetProcAddress(name));
}

#define VANDREL_FETCH_ENTRY_POINT(type, name) Fetch(&gExt.name, #name);

}  // namespace

void ClearExtensions() { gExt = cGLExtensions{}; }

int LoadExtensionsFrom(cScene* s, const char* extensions, int swapControl) {
    if (s->programsAvailable)
        s->programsAvailable =
            Has(extensions, "GL_ARB_fragment_program") && Has(extensions, "GL_ARB_vertex_program");

    VANDREL_BUFFER_ENTRY_POINTS(VANDREL_FETCH_ENTRY_POINT)

    // The platform's swap-control answer stands in for the WGL extension name.
    if (swapControl) {
        gExt.wglSwapIntervalEXT = PlatformSetSwapInterval;
        gExt.wglGetSwapIntervalEXT = PlatformGetSwapInterval;
    }
    if (Has(extensions, "GL_ARB_multitexture")) {
        VANDREL_MULTITEXTURE_ENTRY_POINTS(VANDREL_FETCH_ENTRY_POINT)
    }
    if (s->programsAvailable) {
        VANDREL_PROGRAM_ENTRY_POINTS(VANDREL_FETCH_ENTRY_POINT)
    }
    VANDREL_FRAMEBUFFER_ENTRY_POINTS(VANDREL_FETCH_ENTRY_POINT)

    if (s->multisample) s->multisample = Has(extensions, "GL_ARB_multisample");
    if (s->multisample) {
        glEnable(GL_MULTISAMPLE_ARB);
        if (Has(extensions, "GL_NV_multisample_filter_hint"))
            glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_FASTEST);
    } else {
        glDisable(GL_MULTISAMPLE_ARB);
    }

    if (s->anisotropic) {
        s->anisotropic = Has(extensions, "GL_EXT_texture_filter_anisotropic");
        if (!s->anisotropic) s->anisotropy = 0;
    }
    if (s->compressionAvailable)
        s->compressionAvailable = Has(extensions, "GL_EXT_texture_compression_s3tc");
    if (s->normalMaps)
        s->normalMaps = s->programsAvailable && Has(extensions, "GL_ARB_texture_env_combine") &&
                        Has(extensions, "GL_ARB_texture_env_dot3") &&
                        Has(extensions, "GL_EXT_secondary_color");
    if (s->normalMaps) {
        VANDREL_SECONDARY_COLOR_ENTRY_POINTS(VANDREL_FETCH_ENTRY_POINT)
    }

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize > 0 && s->textureSizeLimit > maxSize) s->textureSizeLimit = static_cast<int16_t>(maxSize);
    return 1;
}

int LoadExtensions() {
    cScene* s = gScene;
    PlatformMakeCurrent(s->deviceContext, s->glContext);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return LoadExtensionsFrom(s, extensions, PlatformHasSwapControl());
}

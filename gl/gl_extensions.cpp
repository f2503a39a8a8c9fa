// Fills the extension table and narrows the capability flags to what the
// driver offers. Each check only clears a flag, never sets one.
#include "gl/gl_extensions.h"

#include <cstdio>
#include <cstring>

#include "core/scene.h"
#include "platform/log.h"
#include "platform/platform.h"

// Turns the driver's extension string into flags, fetches entry points into gExt and switches off
// scene features that lack support. LoadExtensions makes the context current and passes the string
// to LoadExtensionsFrom, which parses it and then goes through the features one by one. Shader
// programs are settled early, because the program entry points and normal maps depend on the
// result. A feature that was asked for but is missing is logged by ReportMissing, and the
// extensions left in use are listed last.
cGLExtensions gExt;

namespace {

struct cKnownExtension {
    const char* name;
    // A pointer to the flag's member, so one loop can set or read the flag of any row in any
    // cGLOffered.
    uint8_t cGLOffered::*field;
};

#define VANDREL_KNOWN_ROW(field, name) {name, &cGLOffered::field},
constexpr cKnownExtension KNOWN_EXTENSIONS[] = {VANDREL_KNOWN_EXTENSIONS(VANDREL_KNOWN_ROW)};

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// T is deduced from the slot, so the looked-up address takes the exact function type of the field
// it fills.
template <typename T>
void Fetch(T* slot, const char* name) {
    *slot = reinterpret_cast<T>(PlatformGetProcAddress(name));
}

#define VANDREL_FETCH_ENTRY_POINT(type, name) Fetch(&gExt.name, #name);

// Said once per start: which feature is off and which names it missed.
void ReportFeatureOff(const char* feature, const char* missing) {
    // The feature's name is part of the key, so each feature is reported once on its own.
    char key[96];
    std::snprintf(key, sizeof key, "feature off: %s", feature);
    if (LogFirstTime(key)) LogMessage(LOG_INFO, "%s off: %s", feature, missing);
}

// "A, B and C not offered" for the names whose flag is clear.
void ReportMissing(const char* feature, const char* const* names, const uint8_t* offered,
                   int count) {
    char missing[256] = "";
    int listed = 0, total = 0;
    // The total is needed before the text is built, as the last name is joined by " and ": three
    // missing names read "A, B and C".
    for (int i = 0; i < count; ++i) total += offered[i] ? 0 : 1;
    for (int i = 0; i < count; ++i) {
        if (offered[i]) continue;
        const size_t used = std::strlen(missing);
        const char* joint = listed == 0 ? "" : (listed + 1 == total ? " and " : ", ");
        // Each piece is written at the current end and limited to the room left, so a long list is
        // cut short, not written past the buffer.
        std::snprintf(missing + used, sizeof missing - used, "%s%s", joint, names[i]);
        ++listed;
    }
    const size_t used = std::strlen(missing);
    std::snprintf(missing + used, sizeof missing - used, " not offered");
    ReportFeatureOff(feature, missing);
}

void ReportMissing(const char* feature, const char* name) {
    const uint8_t offered = 0;
    ReportMissing(feature, &name, &offered, 1);
}

// The offered extensions that the settings let the engine use.
void ListExtensionsInUse(const cScene* s, int swapControl) {
    // The level is tested first, so a run that does not show debug messages does not use up the
    // one-time key.
    if (GetLogLevel() > LOG_DEBUG || !LogFirstTime("extensions in use")) return;
    cGLOffered used = gExt.offered;
    if (!s->multisample) used.multisample = used.multisampleFilterHint = 0;
    if (!s->programsAvailable) used.vertexProgram = used.fragmentProgram = 0;
    if (!s->environmentMaps) used.textureCubeMap = 0;
    if (!s->normalMaps) used.textureEnvCombine = used.textureEnvDot3 = used.secondaryColor = 0;
    if (!s->compressionAvailable) used.textureCompressionS3tc = 0;
    char list[512] = "";
    for (const cKnownExtension& known : KNOWN_EXTENSIONS) {
        if (!(used.*known.field)) continue;
        // From here on this used is the length of the text so far and hides the flag struct, which
        // was read just above.
        const size_t used = std::strlen(list);
        std::snprintf(list + used, sizeof list - used, "%s%s", used ? " " : "", known.name);
    }
    if (swapControl) {
        const size_t used = std::strlen(list);
        std::snprintf(list + used, sizeof list - used, "%sswap control", used ? " " : "");
    }
    LogMessage(LOG_DEBUG, "GL extensions in use: %s", list[0] ? list : "none");
}

}  // namespace

void ParseExtensionNames(const char* extensions, cGLOffered* offered) {
    *offered = cGLOffered{};
    // With no string, the flags cleared above are the answer.
    if (!extensions) return;
    const char* at = extensions;
    while (*at) {
        while (*at && IsSeparator(*at)) ++at;
        const char* start = at;
        while (*at && !IsSeparator(*at)) ++at;
        const size_t length = static_cast<size_t>(at - start);
        // Separators at the end of the string leave an empty word, which is skipped before the
        // outer loop ends.
        if (length == 0) continue;
        for (const cKnownExtension& known : KNOWN_EXTENSIONS) {
            // The lengths must agree too; comparing the bytes alone would accept a longer name
            // that merely begins with a known one.
            if (std::strlen(known.name) == length && std::memcmp(known.name, start, length) == 0)
                offered->*known.field = 1;
        }
    }
}

void ClearExtensions() { gExt = cGLExtensions{}; }

int LoadExtensionsFrom(cScene* s, const char* extensions, int swapControl) {
    ParseExtensionNames(extensions, &gExt.offered);
    const cGLOffered& has = gExt.offered;

    if (s->programsAvailable) {
        // Both kinds of program are needed; one alone switches the feature off.
        s->programsAvailable = has.fragmentProgram && has.vertexProgram;
        const char* names[2] = {"GL_ARB_fragment_program", "GL_ARB_vertex_program"};
        const uint8_t offered[2] = {has.fragmentProgram, has.vertexProgram};
        if (!s->programsAvailable) ReportMissing("shader programs", names, offered, 2);
    }

    // Fetched without asking for an extension, as are the framebuffer entry points below; a caller
    // can test the pointers.
    VANDREL_BUFFER_ENTRY_POINTS(VANDREL_FETCH_ENTRY_POINT)

    // The platform's swap-control answer stands in for the WGL extension name.
    if (swapControl) {
        gExt.wglSwapIntervalEXT = PlatformSetSwapInterval;
        gExt.wglGetSwapIntervalEXT = PlatformGetSwapInterval;
    }
    gExt.textureUnits = 1;
    if (has.multitexture) {
        VANDREL_MULTITEXTURE_ENTRY_POINTS(VANDREL_FETCH_ENTRY_POINT)
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        // Starts at 1 and is held to at least 1, so a query that yields nothing still leaves the
        // one unit GL has.
        gExt.textureUnits = units > 1 ? units : 1;
    } else {
        ReportMissing("multitexturing", "GL_ARB_multitexture");
    }
    if (s->programsAvailable) {
        VANDREL_PROGRAM_ENTRY_POINTS(VANDREL_FETCH_ENTRY_POINT)
    }
    VANDREL_FRAMEBUFFER_ENTRY_POINTS(VANDREL_FETCH_ENTRY_POINT)

    if (s->multisample) {
        s->multisample = has.multisample;
        if (!s->multisample) ReportMissing("multisampling", "GL_ARB_multisample");
    }
    // Reads the flag as just narrowed, so GL follows what the driver can do and not only the
    // setting.
    if (s->multisample) {
        glEnable(GL_MULTISAMPLE_ARB);
        if (has.multisampleFilterHint) glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_FASTEST);
    } else {
        glDisable(GL_MULTISAMPLE_ARB);
    }

    if (s->anisotropic) {
        s->anisotropic = has.textureFilterAnisotropic;
        if (!s->anisotropic) {
            // With the feature off, the requested degree is cleared as well.
            s->anisotropy = 0;
            ReportMissing("anisotropic filtering", "GL_EXT_texture_filter_anisotropic");
        }
    }
    if (s->compressionAvailable) {
        s->compressionAvailable = has.textureCompressionS3tc;
        if (!s->compressionAvailable)
            ReportMissing("texture compression", "GL_EXT_texture_compression_s3tc");
    }
    if (s->normalMaps) {
        const char* names[3] = {"GL_ARB_texture_env_combine", "GL_ARB_texture_env_dot3",
                                "GL_EXT_secondary_color"};
        const uint8_t offered[3] = {has.textureEnvCombine, has.textureEnvDot3, has.secondaryColor};
        s->normalMaps = s->programsAvailable && offered[0] && offered[1] && offered[2];
        // When programs are off, that is named as the reason, since the three extensions may all
        // be offered.
        if (!s->programsAvailable) {
            ReportFeatureOff("normal maps", "shader programs are off");
        } else if (!s->normalMaps) {
            ReportMissing("normal maps", names, offered, 3);
        }
    }
    if (s->normalMaps) {
        VANDREL_SECONDARY_COLOR_ENTRY_POINTS(VANDREL_FETCH_ENTRY_POINT)
    }
    // This only logs; environmentMaps keeps its value, and the cube map flag in gExt.offered tells
    // whether cube maps exist.
    if (s->environmentMaps && !has.textureCubeMap)
        ReportMissing("cube maps", "GL_ARB_texture_cube_map");

    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The limit is only ever lowered: 4096 on a driver that allows 2048 becomes 2048. A size of 0
    // means the query gave nothing, and the limit stays.
    if (maxSize > 0 && s->textureSizeLimit > maxSize)
        s->textureSizeLimit = static_cast<int16_t>(maxSize);
    ListExtensionsInUse(s, swapControl);
    return 1;
}

int LoadExtensions() {
    cScene* s = gScene;
    // glGetString and the queries that follow need a current context.
    PlatformMakeCurrent(s->deviceContext, s->glContext);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    return LoadExtensionsFrom(s, extensions, PlatformHasSwapControl());
}

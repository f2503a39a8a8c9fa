// The extension table: every OpenGL entry point newer than 1.1, fetched
// once at start-up. Each pointer is null until fetched; callers go through
// gExt and the capability flags of the scene say which groups may be used.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

using PFNSWAPINTERVALEXTPROC = int (*)(int interval);
using PFNGETSWAPINTERVALEXTPROC = int (*)();

// X(type, name): the entry-point list in the order it is fetched.
#define VANDREL_BUFFER_ENTRY_POINTS(X)         \
    X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB) \
    X(PFNGLBINDBUFFERARBPROC, glBindBufferARB) \
    X(PFNGLBUFFERDATAARBPROC, glBufferDataARB) \
    X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB)

#define VANDREL_MULTITEXTURE_ENTRY_POINTS(X)               \
    X(PFNGLMULTITEXCOORD1FVARBPROC, glMultiTexCoord1fvARB) \
    X(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB) \
    X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB)   \
    X(PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB) \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB)       \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB)

#define VANDREL_PROGRAM_ENTRY_POINTS(X)                                  \
    X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB)                         \
    X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB)                         \
    X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB)                     \
    X(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB) \
    X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB)                   \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                             \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                           \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                           \
    X(PFNGLCREATESHADERPROC, glCreateShader)                             \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                             \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                               \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                             \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                 \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                 \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                   \
    X(PFNGLUNIFORM1FPROC, glUniform1f)                                   \
    X(PFNGLUNIFORM2FPROC, glUniform2f)                                   \
    X(PFNGLUNIFORM3FPROC, glUniform3f)                                   \
    X(PFNGLUNIFORM4FPROC, glUniform4f)                                   \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB)         \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB)               \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB)           \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB)                       \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB)                     \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB)       \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB)                       \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB)                           \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB)                         \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB)           \
    X(PFNGLUNIFORM1IARBPROC, glUniform1iARB)                             \
    X(PFNGLUNIFORM1FARBPROC, glUniform1fARB)                             \
    X(PFNGLUNIFORM2FARBPROC, glUniform2fARB)                             \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                           \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                               \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                     \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                             \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)

#define VANDREL_FRAMEBUFFER_ENTRY_POINTS(X)                        \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)       \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                 \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                 \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)               \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)               \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)         \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer) \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)         \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)           \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)   \
    X(PFNGLPOINTPARAMETERFVPROC, glPointParameterfv)               \
    X(PFNGLPOINTPARAMETERFPROC, glPointParameterf)

#define VANDREL_SECONDARY_COLOR_ENTRY_POINTS(X)        \
    X(PFNGLSECONDARYCOLOR3FVPROC, glSecondaryColor3fv) \
    X(PFNGLSECONDARYCOLORPOINTEREXTPROC, glSecondaryColorPointerEXT)

// X(field, name): the extensions the engine asks about, each matched as a
// whole name of the driver's extension string.
#define VANDREL_KNOWN_EXTENSIONS(X)                                  \
    X(multitexture, "GL_ARB_multitexture")                           \
    X(multisample, "GL_ARB_multisample")                             \
    X(multisampleFilterHint, "GL_NV_multisample_filter_hint")        \
    X(vertexProgram, "GL_ARB_vertex_program")                        \
    X(fragmentProgram, "GL_ARB_fragment_program")                    \
    X(textureCubeMap, "GL_ARB_texture_cube_map")                     \
    X(textureEnvCombine, "GL_ARB_texture_env_combine")               \
    X(textureEnvDot3, "GL_ARB_texture_env_dot3")                     \
    X(textureFilterAnisotropic, "GL_EXT_texture_filter_anisotropic") \
    X(textureCompressionS3tc, "GL_EXT_texture_compression_s3tc")     \
    X(secondaryColor, "GL_EXT_secondary_color")

#define VANDREL_DECLARE_OFFERED(field, name) uint8_t field;

// 1 for each known extension the driver offers. Filled once with the entry
// points; uploads and passes read these, never the string.
struct cGLOffered {
    VANDREL_KNOWN_EXTENSIONS(VANDREL_DECLARE_OFFERED)
};

#define VANDREL_DECLARE_ENTRY_POINT(type, name) type name;

struct cGLExtensions {
    cGLOffered offered;
    VANDREL_BUFFER_ENTRY_POINTS(VANDREL_DECLARE_ENTRY_POINT)
    PFNSWAPINTERVALEXTPROC wglSwapIntervalEXT;
    PFNGETSWAPINTERVALEXTPROC wglGetSwapIntervalEXT;
    VANDREL_MULTITEXTURE_ENTRY_POINTS(VANDREL_DECLARE_ENTRY_POINT)
    VANDREL_PROGRAM_ENTRY_POINTS(VANDREL_DECLARE_ENTRY_POINT)
    VANDREL_FRAMEBUFFER_ENTRY_POINTS(VANDREL_DECLARE_ENTRY_POINT)
    VANDREL_SECONDARY_COLOR_ENTRY_POINTS(VANDREL_DECLARE_ENTRY_POINT)
    // Fixed-function texture units (GL_MAX_TEXTURE_UNITS), 1 without
    // multitexturing; the face-group passes need up to three.
    int32_t textureUnits;
};

extern cGLExtensions gExt;

struct cScene;

// Makes the engine context current, fills gExt and clears the capability
// flags the driver cannot back. Answers 1.
int LoadExtensions();
// The same against a given extension string and swap-control answer, so
// tests can play drivers that lack an extension.
int LoadExtensionsFrom(cScene* scene, const char* extensions, int swapControl);
// Empties the table (shutdown).
void ClearExtensions();
// Splits an extension string into whole names, once, and sets the flag of
// every known name it holds; "GL_ARB_texture_cube_map_array" does not grant
// "GL_ARB_texture_cube_map". A null string offers nothing.
void ParseExtensionNames(const char* extensions, cGLOffered* offered);

// The resting GL state, its setters and its check. The setters go straight
// to GL: a demo frame makes about a thousand switch calls, nearly all to the
// value GL already holds, and caching them measured no faster on Mesa.
#include "gl/gl_state.h"

#include <GL/glext.h>

#include <cstdio>

#include "core/scene.h"
#include "gl/gl_extensions.h"

namespace {

constexpr int MAX_CHECKED_UNITS = 8;
constexpr GLenum TEXTURE_GENS[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                                    GL_TEXTURE_GEN_Q};

void Toggle(GLenum capability, int on) {
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
}

bool HasUnits() { return gExt.offered.multitexture && gExt.glActiveTextureARB; }

int FixedFunctionUnits() {
    if (!HasUnits()) return 1;
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    if (units < 1) units = 1;
    return units < MAX_CHECKED_UNITS ? units : MAX_CHECKED_UNITS;
}

// Unit 0 (active): 2D texturing on, coordinate generation and cube maps
// off, environment GL_MODULATE.
void RestUnitZero() {
    SetTexturing2D(1);
    if (gExt.offered.textureCubeMap) SetTexturingCubeMap(0);
    for (GLenum gen : TEXTURE_GENS) glDisable(gen);
    SetTextureEnv(GL_MODULATE);
}

struct cEnumName {
    GLint value;
    const char* name;
};

constexpr cEnumName ENUM_NAMES[] = {
    {GL_ZERO, "GL_ZERO"},
    {GL_ONE, "GL_ONE"},
    {GL_SRC_COLOR, "GL_SRC_COLOR"},
    {GL_ONE_MINUS_SRC_COLOR, "GL_ONE_MINUS_SRC_COLOR"},
    {GL_SRC_ALPHA, "GL_SRC_ALPHA"},
    {GL_ONE_MINUS_SRC_ALPHA, "GL_ONE_MINUS_SRC_ALPHA"},
    {GL_DST_ALPHA, "GL_DST_ALPHA"},
    {GL_ONE_MINUS_DST_ALPHA, "GL_ONE_MINUS_DST_ALPHA"},
    {GL_DST_COLOR, "GL_DST_COLOR"},
    {GL_ONE_MINUS_DST_COLOR, "GL_ONE_MINUS_DST_COLOR"},
    {GL_NEVER, "GL_NEVER"},
    {GL_LESS, "GL_LESS"},
    {GL_EQUAL, "GL_EQUAL"},
    {GL_LEQUAL, "GL_LEQUAL"},
    {GL_GREATER, "GL_GREATER"},
    {GL_NOTEQUAL, "GL_NOTEQUAL"},
    {GL_GEQUAL, "GL_GEQUAL"},
    {GL_ALWAYS, "GL_ALWAYS"},
    {GL_CW, "GL_CW"},
    {GL_CCW, "GL_CCW"},
    {GL_FRONT, "GL_FRONT"},
    {GL_BACK, "GL_BACK"},
    {GL_FRONT_AND_BACK, "GL_FRONT_AND_BACK"},
    {GL_POINT, "GL_POINT"},
    {GL_LINE, "GL_LINE"},
    {GL_FILL, "GL_FILL"},
    {GL_FLAT, "GL_FLAT"},
    {GL_SMOOTH, "GL_SMOOTH"},
    {GL_MODULATE, "GL_MODULATE"},
    {GL_REPLACE, "GL_REPLACE"},
    {GL_DECAL, "GL_DECAL"},
    {GL_BLEND, "GL_BLEND"},
    {GL_ADD, "GL_ADD"},
    {GL_COMBINE_ARB, "GL_COMBINE"},
    {GL_MODELVIEW, "GL_MODELVIEW"},
    {GL_PROJECTION, "GL_PROJECTION"},
    {GL_TEXTURE, "GL_TEXTURE"},
};

const char* EnumName(GLint value, char* buffer, int size) {
    for (const cEnumName& known : ENUM_NAMES) {
        if (known.value == value) return known.name;
    }
    std::snprintf(buffer, static_cast<size_t>(size), "0x%04X", static_cast<unsigned>(value));
    return buffer;
}

// Writes the finding and answers 0, so a check can end with return Leak(...).
int Leak(char* what, int size, const char* format, const char* name, const char* value) {
    if (what && size > 0) std::snprintf(what, static_cast<size_t>(size), format, name, value);
    return 0;
}

struct cSwitch {
    GLenum capability;
    const char* name;
    int on;
};

struct cValue {
    GLenum query;
    const char* name;
    GLint want;
    int isEnum;  // 0: a count, shown as a number
};

int CheckSwitches(const cSwitch* switches, int count, const char* where, char* what, int size) {
    for (int i = 0; i < count; ++i) {
        const int on = glIsEnabled(switches[i].capability) ? 1 : 0;
        if (on != switches[i].on) {
            char format[48];
            std::snprintf(format, sizeof format, "%%s is %%s%s", where);
            return Leak(what, size, format, switches[i].name, on ? "on" : "off");
        }
    }
    return 1;
}

int CheckValues(const cValue* values, int count, const char* where, char* what, int size) {
    for (int i = 0; i < count; ++i) {
        GLint held = 0;
        glGetIntegerv(values[i].query, &held);
        if (held == values[i].want) continue;
        char buffer[24];
        const char* shown = buffer;
        if (values[i].isEnum) {
            shown = EnumName(held, buffer, sizeof buffer);
        } else {
            std::snprintf(buffer, sizeof buffer, "%d", held);
        }
        char format[48];
        std::snprintf(format, sizeof format, "%%s is %%s%s", where);
        return Leak(what, size, format, values[i].name, shown);
    }
    return 1;
}

int CheckPipeline(char* what, int size) {
    const cScene* scene = gScene;
    const cSwitch switches[] = {
        {GL_BLEND, "GL_BLEND", 0},
        {GL_DEPTH_TEST, "GL_DEPTH_TEST", 1},
        {GL_CULL_FACE, "GL_CULL_FACE", 1},
        {GL_ALPHA_TEST, "GL_ALPHA_TEST", 0},
        {GL_LIGHTING, "GL_LIGHTING", 0},
        {GL_FOG, "GL_FOG", 0},
        {GL_STENCIL_TEST, "GL_STENCIL_TEST", 0},
        {GL_COLOR_MATERIAL, "GL_COLOR_MATERIAL", 1},
        {GL_SCISSOR_TEST, "GL_SCISSOR_TEST", 0},
        {GL_POLYGON_OFFSET_FILL, "GL_POLYGON_OFFSET_FILL", 0},
        {GL_COLOR_ARRAY, "GL_COLOR_ARRAY", 0},
    };
    if (!CheckSwitches(switches, sizeof switches / sizeof switches[0], "", what, size)) return 0;
    if (scene && gExt.offered.multisample) {
        const cSwitch multisample = {GL_MULTISAMPLE_ARB, "GL_MULTISAMPLE",
                                     scene->multisample ? 1 : 0};
        if (!CheckSwitches(&multisample, 1, "", what, size)) return 0;
    }
    if (gExt.glSecondaryColorPointerEXT) {
        const cSwitch secondary = {GL_SECONDARY_COLOR_ARRAY_EXT, "GL_SECONDARY_COLOR_ARRAY", 0};
        if (!CheckSwitches(&secondary, 1, "", what, size)) return 0;
    }
    if (gExt.offered.vertexProgram) {
        const cSwitch program = {GL_VERTEX_PROGRAM_ARB, "GL_VERTEX_PROGRAM_ARB", 0};
        if (!CheckSwitches(&program, 1, "", what, size)) return 0;
    }
    if (gExt.offered.fragmentProgram) {
        const cSwitch program = {GL_FRAGMENT_PROGRAM_ARB, "GL_FRAGMENT_PROGRAM_ARB", 0};
        if (!CheckSwitches(&program, 1, "", what, size)) return 0;
    }

    const cValue values[] = {
        {GL_BLEND_SRC, "GL_BLEND_SRC", GL_SRC_ALPHA, 1},
        {GL_BLEND_DST, "GL_BLEND_DST", GL_ONE_MINUS_SRC_ALPHA, 1},
        {GL_DEPTH_FUNC, "GL_DEPTH_FUNC", GL_LEQUAL, 1},
        {GL_CULL_FACE_MODE, "GL_CULL_FACE_MODE", GL_BACK, 1},
        {GL_FRONT_FACE, "GL_FRONT_FACE", GL_CW, 1},
        {GL_SHADE_MODEL, "GL_SHADE_MODEL", GL_FLAT, 1},
        {GL_MATRIX_MODE, "GL_MATRIX_MODE", GL_MODELVIEW, 1},
        {GL_MODELVIEW_STACK_DEPTH, "GL_MODELVIEW_STACK_DEPTH", 1, 0},
        {GL_PROJECTION_STACK_DEPTH, "GL_PROJECTION_STACK_DEPTH", 1, 0},
        {GL_PACK_ALIGNMENT, "GL_PACK_ALIGNMENT", 4, 0},
        {GL_UNPACK_ALIGNMENT, "GL_UNPACK_ALIGNMENT", 4, 0},
    };
    if (!CheckValues(values, sizeof values / sizeof values[0], "", what, size)) return 0;
    if (gExt.glUseProgram) {
        const GLint chosen = scene ? static_cast<GLint>(scene->glslProgram) : 0;
        const cValue program = {GL_CURRENT_PROGRAM, "GL_CURRENT_PROGRAM", chosen, 0};
        if (!CheckValues(&program, 1, "", what, size)) return 0;
    }

    GLboolean depthWrites = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    if (!depthWrites) return Leak(what, size, "%s is %s", "GL_DEPTH_WRITEMASK", "off");
    GLboolean colorWrites[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorWrites);
    for (GLboolean channel : colorWrites) {
        if (!channel) return Leak(what, size, "%s is %s", "GL_COLOR_WRITEMASK", "off");
    }
    GLint polygonModes[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    if (polygonModes[0] != GL_FILL) {
        char buffer[24];
        return Leak(what, size, "%s is %s", "GL_POLYGON_MODE of front faces",
                    EnumName(polygonModes[0], buffer, sizeof buffer));
    }
    const struct {
        GLenum query;
        const char* name;
    } scales[] = {{GL_RED_SCALE, "GL_RED_SCALE"},
                  {GL_GREEN_SCALE, "GL_GREEN_SCALE"},
                  {GL_BLUE_SCALE, "GL_BLUE_SCALE"}};
    for (const auto& scale : scales) {
        GLfloat value = 1.0f;
        glGetFloatv(scale.query, &value);
        if (value != 1.0f) {
            char buffer[24];
            std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
            return Leak(what, size, "%s is %s", scale.name, buffer);
        }
    }
    return 1;
}

// The active unit's texturing state; where names the unit in the finding.
int CheckUnit(int unit, char* what, int size) {
    char where[24] = "";
    if (unit > 0) std::snprintf(where, sizeof where, " on unit %d", unit);
    const cSwitch switches[] = {
        {GL_TEXTURE_2D, "GL_TEXTURE_2D", unit == 0 ? 1 : 0},
        {GL_TEXTURE_GEN_S, "GL_TEXTURE_GEN_S", 0},
        {GL_TEXTURE_GEN_T, "GL_TEXTURE_GEN_T", 0},
        {GL_TEXTURE_GEN_R, "GL_TEXTURE_GEN_R", 0},
        {GL_TEXTURE_GEN_Q, "GL_TEXTURE_GEN_Q", 0},
    };
    if (!CheckSwitches(switches, sizeof switches / sizeof switches[0], where, what, size)) return 0;
    if (gExt.offered.textureCubeMap) {
        const cSwitch cube = {GL_TEXTURE_CUBE_MAP, "GL_TEXTURE_CUBE_MAP", 0};
        if (!CheckSwitches(&cube, 1, where, what, size)) return 0;
    }
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    if (mode != GL_MODULATE) {
        char buffer[24];
        char format[48];
        std::snprintf(format, sizeof format, "%%s is %%s%s", where);
        return Leak(what, size, format, "GL_TEXTURE_ENV_MODE",
                    EnumName(mode, buffer, sizeof buffer));
    }
    const cValue depth = {GL_TEXTURE_STACK_DEPTH, "GL_TEXTURE_STACK_DEPTH", 1, 0};
    return CheckValues(&depth, 1, where, what, size);
}

int CheckTextureUnits(char* what, int size) {
    if (HasUnits()) {
        GLint active = GL_TEXTURE0_ARB, clientActive = GL_TEXTURE0_ARB;
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &clientActive);
        char buffer[24];
        if (active != GL_TEXTURE0_ARB) {
            std::snprintf(buffer, sizeof buffer, "unit %d", active - GL_TEXTURE0_ARB);
            return Leak(what, size, "%s is %s", "GL_ACTIVE_TEXTURE", buffer);
        }
        if (clientActive != GL_TEXTURE0_ARB) {
            std::snprintf(buffer, sizeof buffer, "unit %d", clientActive - GL_TEXTURE0_ARB);
            return Leak(what, size, "%s is %s", "GL_CLIENT_ACTIVE_TEXTURE", buffer);
        }
    }
    if (!CheckUnit(0, what, size)) return 0;
    const int units = FixedFunctionUnits();
    int rests = 1;
    for (int unit = 1; unit < units && rests; ++unit) {
        gExt.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        rests = CheckUnit(unit, what, size);
    }
    if (units > 1) gExt.glActiveTextureARB(GL_TEXTURE0_ARB);
    return rests;
}

}  // namespace

void SetBlend(int on) { Toggle(GL_BLEND, on); }

void SetBlendFunction(GLenum source, GLenum destination) { glBlendFunc(source, destination); }

void SetDepthTest(int on) { Toggle(GL_DEPTH_TEST, on); }

void SetDepthWrites(int on) { glDepthMask(on ? GL_TRUE : GL_FALSE); }

void SetCulling(int on) { Toggle(GL_CULL_FACE, on); }

void SetFrontFace(GLenum winding) { glFrontFace(winding); }

void CullBackFaces(GLenum frontFace) {
    glFrontFace(frontFace);
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glCullFace(GL_BACK);
}

void SetAlphaTest(int on) { Toggle(GL_ALPHA_TEST, on); }

void SetAlphaThreshold(float threshold) { glAlphaFunc(GL_GEQUAL, threshold); }

void SetLighting(int on) { Toggle(GL_LIGHTING, on); }

void SetFog(int on) { Toggle(GL_FOG, on); }

void SetSmoothShading(int smooth) { glShadeModel(smooth ? GL_SMOOTH : GL_FLAT); }

void SetColorMaterial(int on) { Toggle(GL_COLOR_MATERIAL, on); }

void SetStencilTest(int on) { Toggle(GL_STENCIL_TEST, on); }

void SetArbProgram(GLenum target, int on) { Toggle(target, on); }

void UseGlslProgram(GLuint program) {
    if (gExt.glUseProgram) gExt.glUseProgram(program);
}

void UseSceneGlslProgram(cScene* scene, GLuint program) {
    if (!gExt.glUseProgram) return;
    if (scene) scene->glslProgram = program;
    gExt.glUseProgram(program);
}

void SetActiveTextureUnit(int unit) {
    if (!HasUnits()) return;
    gExt.glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    if (gExt.glClientActiveTextureARB)
        gExt.glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
}

void SetTexturing2D(int on) { Toggle(GL_TEXTURE_2D, on); }

void SetTexturingCubeMap(int on) { Toggle(GL_TEXTURE_CUBE_MAP, on); }

void SetTextureEnv(GLint mode) { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode); }

void BindTexture2D(GLuint name) { glBindTexture(GL_TEXTURE_2D, name); }

void BindTextureCubeMap(GLuint name) { glBindTexture(GL_TEXTURE_CUBE_MAP, name); }

void RestoreRestingGLState() {
    SetActiveTextureUnit(0);
    RestUnitZero();
    SetBlend(0);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetDepthTest(1);
    glDepthFunc(GL_LEQUAL);
    SetDepthWrites(1);
    CullBackFaces(GL_CW);
    SetAlphaTest(0);
    SetLighting(0);
    SetFog(0);
    SetStencilTest(0);
    SetSmoothShading(0);
    SetColorMaterial(1);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (gExt.offered.vertexProgram) SetArbProgram(GL_VERTEX_PROGRAM_ARB, 0);
    if (gExt.offered.fragmentProgram) SetArbProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
    UseGlslProgram(gScene ? gScene->glslProgram : 0);
    glMatrixMode(GL_MODELVIEW);
}

void SetRestingGLState() {
    // The settings of a new context first, in the order the engine has
    // always made them; then whatever of the resting state they leave out.
    CullBackFaces(GL_CW);
    glClearColor(0, 0, 0, 1);
    SetTexturing2D(1);
    SetAlphaTest(0);
    SetDepthWrites(1);
    SetDepthTest(1);
    glDepthFunc(GL_LEQUAL);
    glClearDepth(1.0);
    glClearStencil(0);
    SetSmoothShading(0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    SetBlend(0);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    glLineWidth(1.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    RestoreRestingGLState();
}

int CheckRestingGLState(char* what, int size) {
    if (what && size > 0) what[0] = '\0';
    if (!CheckPipeline(what, size)) return 0;
    return CheckTextureUnits(what, size);
}

void PushScreenMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void PopScreenMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// The resting GL state, its setters and its check. The setters go straight
// to GL: a demo frame makes about a thousand switch calls, nearly all to the
// value GL already holds, and skipping those measured no faster on Mesa.
// What each setter sent last is kept only to count the real changes.
#include "gl/gl_state.h"

#include <GL/glext.h>

#include <cstdio>
#include <cstring>

#include "core/scene.h"
#include "gl/gl_draw.h"
#include "gl/gl_extensions.h"

namespace {

// Sets GL state, counts real changes and checks that passes leave GL in its resting state. A
// setter notes its value in sSent, which raises gGLCounters.stateChanges if the value is new, and
// then calls GL either way. SetRestingGLState forgets the notes and sets up a new context;
// RestoreRestingGLState brings back most of that state later. CheckRestingGLState asks GL itself,
// not sSent, and describes the first difference it finds. State of a texture unit is noted under
// the unit last chosen by SetActiveTextureUnit, so the unit has to be selected before its setters
// run.
constexpr int MAX_CHECKED_UNITS = 8;
constexpr GLenum TEXTURE_GENS[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R,
                                    GL_TEXTURE_GEN_Q};
// Shorter than TEXTURE_GENS by one: q gets no generation mode because it is not generated.
constexpr GLenum TEXTURE_COORDINATES[3] = {GL_S, GL_T, GL_R};
// GL's own default for the environment colour, used both to reset it and to check it.
constexpr float NO_COLOR[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// The states the setters count, each in one slot of what was sent last.
enum eSent : int {
    SENT_BLEND,
    SENT_DEPTH_TEST,
    SENT_CULL_FACE,
    SENT_ALPHA_TEST,
    SENT_LIGHTING,
    SENT_FOG,
    SENT_COLOR_MATERIAL,
    SENT_STENCIL_TEST,
    SENT_SCISSOR_TEST,
    SENT_MULTISAMPLE,
    SENT_VERTEX_PROGRAM,
    SENT_FRAGMENT_PROGRAM,
    SENT_LIGHT_0,
    // Leaves eight slots from SENT_LIGHT_0 on, one for each of the lights that SetLightSwitch
    // counts.
    SENT_BLEND_FUNCTION = SENT_LIGHT_0 + 8,
    SENT_DEPTH_FUNCTION,
    SENT_DEPTH_WRITES,
    SENT_COLOR_WRITES,
    SENT_FRONT_FACE,
    SENT_CULL_FACE_MODE,
    SENT_FRONT_POLYGONS,
    SENT_BACK_POLYGONS,
    SENT_ALPHA_FUNCTION,
    SENT_SHADE_MODEL,
    SENT_STENCIL_FUNCTION,
    SENT_STENCIL_OPERATION,
    SENT_GLSL_PROGRAM,
    SENT_ACTIVE_UNIT,
    SENT_MATRIX_MODE,
    SENT_VIEWPORT,
    SENT_SCISSOR_BOX,
    SENT_VERTEX_ARRAY,
    SENT_NORMAL_ARRAY,
    SENT_COLOR_ARRAY,
    SENT_PIXEL_SCALE,
    SENT_PACK_ALIGNMENT,
    SENT_UNPACK_ALIGNMENT,
    // Has to stay last: the slots of the texture units begin at this number.
    SENT_FIRST_UNIT,
};

// The same for each texture unit, from SENT_FIRST_UNIT on.
enum eSentOfUnit : int {
    UNIT_TEXTURE_2D,
    UNIT_CUBE_MAP,
    // S, T, R and Q must stay next to each other in this order, because SetTexCoordGeneration adds
    // its loop index to UNIT_GEN_S. The same holds for the modes from UNIT_GEN_MODE_S on.
    UNIT_GEN_S,
    UNIT_GEN_T,
    UNIT_GEN_R,
    UNIT_GEN_Q,
    UNIT_GEN_MODE_S,
    UNIT_GEN_MODE_T,
    UNIT_GEN_MODE_R,
    UNIT_ENV_MODE,
    UNIT_COMBINE_RGB,
    UNIT_SOURCE_0,
    UNIT_OPERAND_0,
    UNIT_SOURCE_1,
    UNIT_OPERAND_1,
    UNIT_RGB_SCALE,
    // A colour is four floats of 32 bits and a slot holds 64, so it takes two slots.
    UNIT_CONSTANT_RG,
    UNIT_CONSTANT_BA,
    UNIT_TEX_COORD_ARRAY,
    UNIT_BINDING_2D,
    UNIT_BINDING_CUBE_MAP,
    SENT_PER_UNIT,
};

// 43 shared slots and 21 for each of 8 units make 211. The environment mode of unit 2 is slot 43 +
// 2 * 21 + 9 = 94.
constexpr int SENT_COUNT = SENT_FIRST_UNIT + MAX_CHECKED_UNITS * SENT_PER_UNIT;
// Stands for a slot with nothing sent yet, so the first value noted after ForgetSent counts as a
// change even if it equals GL's default.
constexpr uint64_t UNKNOWN = ~uint64_t{0};

struct cSentState {
    uint64_t value[SENT_COUNT];
    int unit;  // active texture unit as last set, for the slots of a unit
};

cSentState sSent;

// Needed when the context is new, as notes about an old one would hide changes. Unit 0 is the
// active unit of a new context.
void ForgetSent() {
    for (uint64_t& value : sSent.value) value = UNKNOWN;
    sSent.unit = 0;
}

// Counts the change when value is not what the slot last sent.
void Note(int slot, uint64_t value) {
    // Skips only the counting; the setter that called still sends its value to GL.
    if (sSent.value[slot] == value) return;
    sSent.value[slot] = value;
    gGLCounters.stateChanges += 1;
}

void NoteOfUnit(int slot, uint64_t value) {
    Note(SENT_FIRST_UNIT + sSent.unit * SENT_PER_UNIT + slot, value);
}

// The high part is widened before the shift, which would otherwise push it out of 32 bits. Pair(1,
// 2) is 0x100000002.
uint64_t Pair(uint32_t high, uint32_t low) { return (uint64_t{high} << 32) | low; }

// Copies the float's bit pattern so it fits a slot and compares exactly: 1.0f becomes 0x3F800000.
uint32_t Bits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void Switch(GLenum capability, int on) { (on ? glEnable : glDisable)(capability); }

void Toggle(GLenum capability, int slot, int on) {
    Note(slot, on ? 1 : 0);
    Switch(capability, on);
}

void ToggleOfUnit(GLenum capability, int slot, int on) {
    NoteOfUnit(slot, on ? 1 : 0);
    Switch(capability, on);
}

void SwitchClientArray(GLenum array, int on) {
    (on ? glEnableClientState : glDisableClientState)(array);
}

void TexEnv(GLenum name, int slot, GLint value) {
    // Going through uint32_t keeps a negative value from filling the upper half of the slot with
    // ones.
    NoteOfUnit(slot, static_cast<uint32_t>(value));
    glTexEnvi(GL_TEXTURE_ENV, name, value);
}

// Function, sources and scale of the active unit's combiner, whatever its
// mode.
void SetCombinerInputs(GLint function, GLint source0, GLint source1, float scale) {
    // Both operands are fixed to the colour itself, so callers choose only the function, the two
    // sources and the scale.
    TexEnv(GL_COMBINE_RGB_ARB, UNIT_COMBINE_RGB, function);
    TexEnv(GL_SOURCE0_RGB_ARB, UNIT_SOURCE_0, source0);
    TexEnv(GL_OPERAND0_RGB_ARB, UNIT_OPERAND_0, GL_SRC_COLOR);
    TexEnv(GL_SOURCE1_RGB_ARB, UNIT_SOURCE_1, source1);
    TexEnv(GL_OPERAND1_RGB_ARB, UNIT_OPERAND_1, GL_SRC_COLOR);
    NoteOfUnit(UNIT_RGB_SCALE, Bits(scale));
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, scale);
}

// The flag alone is not enough: the pointer stays null if its lookup failed.
bool HasUnits() { return gExt.offered.multitexture && gExt.glActiveTextureARB; }

bool HasCombiner() { return gExt.offered.textureEnvCombine != 0; }

int FixedFunctionUnits() {
    if (!HasUnits()) return 1;
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    if (units < 1) units = 1;
    // Capped at the number of units sSent has slots for, so units above the eighth are not
    // checked.
    return units < MAX_CHECKED_UNITS ? units : MAX_CHECKED_UNITS;
}

// Unit 0 (active): 2D texturing on, coordinate generation and cube maps
// off, environment GL_MODULATE with the combiner's defaults.
void RestUnitZero() {
    // These setters act on the active unit, so the caller selects unit 0 first.
    SetTexturing2D(1);
    if (gExt.offered.textureCubeMap) SetTexturingCubeMap(0);
    SetTexCoordGeneration(0, 0);
    // The combiner's parameters exist only with the extension; without it the environment mode is
    // all there is to reset.
    if (HasCombiner()) {
        ResetCombiner();
    } else {
        SetTextureEnv(GL_MODULATE);
    }
}

struct cEnumName {
    GLint value;
    const char* name;
};

// Used only for readable findings: a value without a row is shown in hex.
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
    {GL_SUBTRACT_ARB, "GL_SUBTRACT"},
    {GL_DOT3_RGB_ARB, "GL_DOT3_RGB"},
    {GL_TEXTURE, "GL_TEXTURE"},
    {GL_PREVIOUS_ARB, "GL_PREVIOUS"},
    {GL_CONSTANT_ARB, "GL_CONSTANT"},
    {GL_PRIMARY_COLOR_ARB, "GL_PRIMARY_COLOR"},
    {GL_KEEP, "GL_KEEP"},
    {GL_INCR, "GL_INCR"},
    {GL_DECR, "GL_DECR"},
    {GL_INVERT, "GL_INVERT"},
    {GL_MODELVIEW, "GL_MODELVIEW"},
    {GL_PROJECTION, "GL_PROJECTION"},
};

// The answer is either a fixed string or the caller's own buffer, so the buffer has to live as
// long as the answer is used. A value such as 1281, which has no row, reads "0x0501".
const char* EnumName(GLint value, char* buffer, int size) {
    for (const cEnumName& known : ENUM_NAMES) {
        if (known.value == value) return known.name;
    }
    std::snprintf(buffer, static_cast<size_t>(size), "0x%04X", static_cast<unsigned>(value));
    return buffer;
}

// Writes the finding and answers 0, so a check can end with return Leak(...).
int Leak(char* what, int size, const char* format, const char* name, const char* value) {
    // The format must hold exactly two %s, for name and value. A caller that wants no text may
    // pass null.
    if (what && size > 0) std::snprintf(what, static_cast<size_t>(size), format, name, value);
    return 0;
}

// One capability and the state it must have at rest, 1 for on.
struct cSwitch {
    GLenum capability;
    const char* name;
    int on;
};

// One integer query and the value it must give at rest.
struct cValue {
    GLenum query;
    const char* name;
    GLint want;
    int isEnum;  // 0: a count, shown as a number
};

// One parameter of the active unit's texture environment, with the name to show and its resting
// value.
struct cEnvValue {
    GLenum name;
    const char* shown;
    GLint want;
};

int CheckSwitches(const cSwitch* switches, int count, const char* where, char* what, int size) {
    for (int i = 0; i < count; ++i) {
        // glIsEnabled answers for client arrays too, so they can share a table with the server
        // switches.
        const int on = glIsEnabled(switches[i].capability) ? 1 : 0;
        if (on != switches[i].on) {
            char format[48];
            // The doubled signs survive this first pass: with where " on unit 2" the format
            // becomes "%s is %s on unit 2", which Leak then fills in.
            std::snprintf(format, sizeof format, "%%s is %%s%s", where);
            return Leak(what, size, format, switches[i].name, on ? "on" : "off");
        }
    }
    return 1;
}

int CheckValues(const cValue* values, int count, const char* where, char* what, int size) {
    for (int i = 0; i < count; ++i) {
        // Keeps its 0 if GL refuses the query, so the compare does not read an unset value.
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
    // RestoreRestingGLState does not touch the scissor test or polygon offset, so a pass that
    // switches them on has to switch them off itself to get through here.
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
        {GL_VERTEX_ARRAY, "GL_VERTEX_ARRAY", 0},
        {GL_NORMAL_ARRAY, "GL_NORMAL_ARRAY", 0},
        {GL_COLOR_ARRAY, "GL_COLOR_ARRAY", 0},
    };
    if (!CheckSwitches(switches, sizeof switches / sizeof switches[0], "", what, size)) return 0;
    // At rest multisampling follows the scene's setting, so without a scene there is nothing to
    // compare with.
    if (scene && gExt.offered.multisample) {
        const cSwitch multisample = {GL_MULTISAMPLE_ARB, "GL_MULTISAMPLE",
                                     scene->multisample ? 1 : 0};
        if (!CheckSwitches(&multisample, 1, "", what, size)) return 0;
    }
    // The array can be queried only if the extension exists; a fetched pointer is taken as the
    // sign of that.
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

    // The stack depths of 1 catch a push without its pop. The two alignments are set by
    // SetRestingGLState and not by RestoreRestingGLState, so a pass that changes them has to put
    // them back.
    const cValue values[] = {
        {GL_BLEND_SRC, "GL_BLEND_SRC", GL_SRC_ALPHA, 1},
        {GL_BLEND_DST, "GL_BLEND_DST", GL_ONE_MINUS_SRC_ALPHA, 1},
        {GL_DEPTH_FUNC, "GL_DEPTH_FUNC", GL_LEQUAL, 1},
        {GL_STENCIL_FUNC, "GL_STENCIL_FUNC", GL_ALWAYS, 1},
        {GL_STENCIL_REF, "GL_STENCIL_REF", 0, 0},
        {GL_STENCIL_FAIL, "GL_STENCIL_FAIL", GL_KEEP, 1},
        {GL_STENCIL_PASS_DEPTH_FAIL, "GL_STENCIL_PASS_DEPTH_FAIL", GL_KEEP, 1},
        {GL_STENCIL_PASS_DEPTH_PASS, "GL_STENCIL_PASS_DEPTH_PASS", GL_KEEP, 1},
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
        // The program that rests is the one the scene has chosen through UseSceneGlslProgram,
        // which need not be 0.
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
    // Every bit of the stencil compared. GL clamps the all-ones mask to
    // what a GLint holds, so only the buffer's own bits are looked at.
    GLint stencilBits = 0;
    GLint stencilMask = -1;
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    glGetIntegerv(GL_STENCIL_VALUE_MASK, &stencilMask);
    // With 8 stencil bits this is (1 << 8) - 1 = 255. Without a stencil buffer it is 0 and the
    // test below passes. The upper limit keeps the shift clear of the sign bit.
    const GLint everyBit = stencilBits > 0 && stencilBits < 31 ? (1 << stencilBits) - 1 : 0;
    if ((stencilMask & everyBit) != everyBit) {
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(stencilMask));
        return Leak(what, size, "%s is %s", "GL_STENCIL_VALUE_MASK", buffer);
    }
    GLint polygonModes[2] = {GL_FILL, GL_FILL};
    // GL answers with two values, the mode of front faces and then of back faces.
    glGetIntegerv(GL_POLYGON_MODE, polygonModes);
    const char* sides[2] = {"GL_POLYGON_MODE of front faces", "GL_POLYGON_MODE of back faces"};
    for (int side = 0; side < 2; ++side) {
        if (polygonModes[side] == GL_FILL) continue;
        char buffer[24];
        return Leak(what, size, "%s is %s", sides[side],
                    EnumName(polygonModes[side], buffer, sizeof buffer));
    }
    // SetPixelScale sets these three. A scale left behind would change the colours of later pixel
    // transfers, and RestoreRestingGLState does not reset it.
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
    // Unit 0 is left unnamed, so its findings read like those of the pipeline.
    if (unit > 0) std::snprintf(where, sizeof where, " on unit %d", unit);
    // Only unit 0 rests with 2D texturing on; a higher unit left on would texture the next draw a
    // second time.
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
    // The client unit is the one selected with the active unit.
    const cSwitch coordinates = {GL_TEXTURE_COORD_ARRAY, "GL_TEXTURE_COORD_ARRAY", 0};
    if (!CheckSwitches(&coordinates, 1, where, what, size)) return 0;
    const cEnvValue environment[] = {
        {GL_TEXTURE_ENV_MODE, "GL_TEXTURE_ENV_MODE", GL_MODULATE},
        {GL_COMBINE_RGB_ARB, "GL_COMBINE_RGB", GL_MODULATE},
        {GL_SOURCE0_RGB_ARB, "GL_SOURCE0_RGB", GL_TEXTURE},
        {GL_OPERAND0_RGB_ARB, "GL_OPERAND0_RGB", GL_SRC_COLOR},
        {GL_SOURCE1_RGB_ARB, "GL_SOURCE1_RGB", GL_PREVIOUS_ARB},
        {GL_OPERAND1_RGB_ARB, "GL_OPERAND1_RGB", GL_SRC_COLOR},
    };
    // Without the combiner only the first row, the mode, is a parameter GL knows, so the mode has
    // to stay first in the table.
    const int checked = HasCombiner() ? sizeof environment / sizeof environment[0] : 1;
    for (int i = 0; i < checked; ++i) {
        GLint held = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, environment[i].name, &held);
        if (held == environment[i].want) continue;
        char buffer[24];
        char format[48];
        std::snprintf(format, sizeof format, "%%s is %%s%s", where);
        return Leak(what, size, format, environment[i].shown,
                    EnumName(held, buffer, sizeof buffer));
    }
    if (HasCombiner()) {
        GLfloat scale = 1.0f;
        GLfloat constant[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, &scale);
        glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
        char format[48];
        std::snprintf(format, sizeof format, "%%s is %%s%s", where);
        if (scale != 1.0f) {
            char buffer[24];
            std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(scale));
            return Leak(what, size, format, "GL_RGB_SCALE", buffer);
        }
        if (std::memcmp(constant, NO_COLOR, sizeof constant) != 0) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "(%g, %g, %g, %g)",
                          static_cast<double>(constant[0]), static_cast<double>(constant[1]),
                          static_cast<double>(constant[2]), static_cast<double>(constant[3]));
            return Leak(what, size, format, "GL_TEXTURE_ENV_COLOR", buffer);
        }
    }
    // Each unit has its own texture matrix stack, so this is asked unit by unit.
    const cValue depth = {GL_TEXTURE_STACK_DEPTH, "GL_TEXTURE_STACK_DEPTH", 1, 0};
    return CheckValues(&depth, 1, where, what, size);
}

// Calls GL without a note, so a check does not change the counters or sSent.unit. The client unit
// moves along because the coordinate array is looked up there.
void SelectUnit(int unit) {
    gExt.glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    if (gExt.glClientActiveTextureARB)
        gExt.glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
}

int CheckTextureUnits(char* what, int size) {
    if (HasUnits()) {
        GLint active = GL_TEXTURE0_ARB, clientActive = GL_TEXTURE0_ARB;
        glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
        glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &clientActive);
        char buffer[24];
        // Tested before any unit is selected, as selecting one would wipe out the finding. Unit 2
        // left active reads "GL_ACTIVE_TEXTURE is unit 2".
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
    // Units are selected behind the setters' backs and put back to 0, as
    // they were found.
    for (int unit = 1; unit < units && rests; ++unit) {
        SelectUnit(unit);
        rests = CheckUnit(unit, what, size);
    }
    // Also reached when a unit failed, so the check leaves unit 0 active whatever it finds.
    if (units > 1) SelectUnit(0);
    return rests;
}


}  // namespace

void SetBlend(int on) { Toggle(GL_BLEND, SENT_BLEND, on); }

void SetBlendFunction(GLenum source, GLenum destination) {
    // Both factors share one slot, so changing both in one call counts as one change.
    Note(SENT_BLEND_FUNCTION, Pair(source, destination));
    glBlendFunc(source, destination);
}

void SetDepthTest(int on) { Toggle(GL_DEPTH_TEST, SENT_DEPTH_TEST, on); }

void SetDepthFunction(GLenum function) {
    Note(SENT_DEPTH_FUNCTION, function);
    glDepthFunc(function);
}

void SetDepthWrites(int on) {
    Note(SENT_DEPTH_WRITES, on ? 1 : 0);
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void SetColorWrites(int on) {
    Note(SENT_COLOR_WRITES, on ? 1 : 0);
    const GLboolean write = on ? GL_TRUE : GL_FALSE;
    glColorMask(write, write, write, write);
}

void SetCulling(int on) { Toggle(GL_CULL_FACE, SENT_CULL_FACE, on); }

void SetFrontFace(GLenum winding) {
    Note(SENT_FRONT_FACE, winding);
    glFrontFace(winding);
}

// Leaves the polygon mode of back faces as it is, since culled faces are not drawn. FillBothSides
// sets that mode too.
void CullBackFaces(GLenum frontFace) {
    SetFrontFace(frontFace);
    SetCulling(1);
    Note(SENT_FRONT_POLYGONS, GL_FILL);
    glPolygonMode(GL_FRONT, GL_FILL);
    Note(SENT_CULL_FACE_MODE, GL_BACK);
    glCullFace(GL_BACK);
}

void FillBothSides() {
    // One GL call sets both sides, but each has its slot, so a later CullBackFaces does not count
    // the front mode as new.
    Note(SENT_FRONT_POLYGONS, GL_FILL);
    Note(SENT_BACK_POLYGONS, GL_FILL);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void SetAlphaTest(int on) { Toggle(GL_ALPHA_TEST, SENT_ALPHA_TEST, on); }

void SetAlphaThreshold(float threshold) {
    // The comparison is GL_GEQUAL on each call, so the threshold alone identifies the state.
    Note(SENT_ALPHA_FUNCTION, Bits(threshold));
    glAlphaFunc(GL_GEQUAL, threshold);
}

void SetLighting(int on) { Toggle(GL_LIGHTING, SENT_LIGHTING, on); }

void SetLightSwitch(GLenum light, int on) {
    // The subtraction is unsigned: a value below GL_LIGHT0 wraps to a huge index and fails the
    // same test as one above the eighth light. Such a value is still passed to GL, but not
    // counted.
    const GLenum index = light - GL_LIGHT0;
    if (index < 8) Note(SENT_LIGHT_0 + static_cast<int>(index), on ? 1 : 0);
    Switch(light, on);
}

void SetFog(int on) { Toggle(GL_FOG, SENT_FOG, on); }

void SetSmoothShading(int smooth) {
    Note(SENT_SHADE_MODEL, smooth ? 1 : 0);
    glShadeModel(smooth ? GL_SMOOTH : GL_FLAT);
}

void SetColorMaterial(int on) { Toggle(GL_COLOR_MATERIAL, SENT_COLOR_MATERIAL, on); }

void SetStencilTest(int on) { Toggle(GL_STENCIL_TEST, SENT_STENCIL_TEST, on); }

void SetScissorTest(int on) { Toggle(GL_SCISSOR_TEST, SENT_SCISSOR_TEST, on); }

void SetStencilFunction(GLenum function, GLint reference, GLuint mask) {
    // Function and reference share the high half: GL_ALWAYS (0x0207) with reference 0 gives
    // 0x02070000. The reference is cut to 16 bits for the note only; GL gets it whole.
    Note(SENT_STENCIL_FUNCTION,
         Pair((function << 16) | (static_cast<uint32_t>(reference) & 0xFFFF), mask));
    glStencilFunc(function, reference, mask);
}

void SetStencilOperation(GLenum stencilFails, GLenum depthFails, GLenum bothPass) {
    // The operations are all below 0x10000.
    Note(SENT_STENCIL_OPERATION,
         Pair(stencilFails, (depthFails << 16) | (bothPass & 0xFFFF)));
    glStencilOp(stencilFails, depthFails, bothPass);
}

void SetMultisampling(const cScene* scene, int on) {
    // Does nothing unless the scene uses multisampling and the driver offers it, so callers need
    // not test for either.
    if (!scene || !scene->multisample || !gExt.offered.multisample) return;
    Toggle(GL_MULTISAMPLE_ARB, SENT_MULTISAMPLE, on);
}

// Asks GL, so the answer also holds if lighting was changed without the setter.
int LightingIsOn() { return glIsEnabled(GL_LIGHTING) ? 1 : 0; }

GLenum CurrentDepthFunction() {
    GLint function = GL_LEQUAL;
    glGetIntegerv(GL_DEPTH_FUNC, &function);
    return static_cast<GLenum>(function);
}

void SetArbProgram(GLenum target, int on) {
    // A target other than the vertex program is counted in the fragment program's slot.
    Toggle(target, target == GL_VERTEX_PROGRAM_ARB ? SENT_VERTEX_PROGRAM : SENT_FRAGMENT_PROGRAM,
           on);
}

void UseGlslProgram(GLuint program) {
    // The pointer is null when the program entry points were not fetched, and the call then does
    // nothing.
    if (!gExt.glUseProgram) return;
    Note(SENT_GLSL_PROGRAM, program);
    gExt.glUseProgram(program);
}

void UseSceneGlslProgram(cScene* scene, GLuint program) {
    if (!gExt.glUseProgram) return;
    // Remembering the program makes it part of the resting state: RestoreRestingGLState returns to
    // it and CheckPipeline expects it. UseGlslProgram alone makes a passing switch that the next
    // restore undoes.
    if (scene) scene->glslProgram = program;
    UseGlslProgram(program);
}

void SetActiveTextureUnit(int unit) {
    if (!HasUnits()) return;
    Note(SENT_ACTIVE_UNIT, static_cast<uint32_t>(unit));
    // Later per-unit notes go to this unit's slots. A unit outside 0 to 7 has none, so unit 0's
    // are used and the index stays inside the table.
    sSent.unit = unit >= 0 && unit < MAX_CHECKED_UNITS ? unit : 0;
    gExt.glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
    // The client unit follows the active one, so coordinate arrays set next belong to the same
    // unit.
    if (gExt.glClientActiveTextureARB)
        gExt.glClientActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
}

void SetTexturing2D(int on) { ToggleOfUnit(GL_TEXTURE_2D, UNIT_TEXTURE_2D, on); }

void SetTexturingCubeMap(int on) { ToggleOfUnit(GL_TEXTURE_CUBE_MAP, UNIT_CUBE_MAP, on); }

void SetTextureEnv(GLint mode) { TexEnv(GL_TEXTURE_ENV_MODE, UNIT_ENV_MODE, mode); }

void BindTexture2D(GLuint name) {
    // Noted per unit, as each unit has its own binding.
    NoteOfUnit(UNIT_BINDING_2D, name);
    glBindTexture(GL_TEXTURE_2D, name);
}

void BindTextureCubeMap(GLuint name) {
    NoteOfUnit(UNIT_BINDING_CUBE_MAP, name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
}

void SetTexCoordGeneration(GLint mode, int coordinates) {
    for (int i = 0; i < 4; ++i) {
        // q is never generated.
        const int on = i < coordinates && i < 3 ? 1 : 0;
        // The mode is set before generation is switched on, and is ignored for coordinates that
        // stay off. With coordinates 2, s and t are switched on and r and q off; with 0 all four
        // go off.
        if (on) {
            NoteOfUnit(UNIT_GEN_MODE_S + i, static_cast<uint32_t>(mode));
            glTexGeni(TEXTURE_COORDINATES[i], GL_TEXTURE_GEN_MODE, mode);
        }
        ToggleOfUnit(TEXTURE_GENS[i], UNIT_GEN_S + i, on);
    }
}

void SetCombiner(GLint function, GLint source0, GLint source1, float scale) {
    // The active unit has to run in combine mode for the inputs below to take effect.
    TexEnv(GL_TEXTURE_ENV_MODE, UNIT_ENV_MODE, GL_COMBINE_ARB);
    SetCombinerInputs(function, source0, source1, scale);
}

void SetCombinerConstant(const float color[4]) {
    NoteOfUnit(UNIT_CONSTANT_RG, Pair(Bits(color[0]), Bits(color[1])));
    NoteOfUnit(UNIT_CONSTANT_BA, Pair(Bits(color[2]), Bits(color[3])));
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
}

void ResetCombiner() {
    // The inputs are kept whatever the mode: no detour through GL_COMBINE.
    SetCombinerInputs(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB, 1.0f);
    // Inputs and constant are reset although GL_MODULATE does not use them, because CheckUnit
    // compares them too.
    SetCombinerConstant(NO_COLOR);
    SetTextureEnv(GL_MODULATE);
}

void SetClientArray(GLenum array, int on) {
    switch (array) {
        case GL_VERTEX_ARRAY: Note(SENT_VERTEX_ARRAY, on ? 1 : 0); break;
        case GL_NORMAL_ARRAY: Note(SENT_NORMAL_ARRAY, on ? 1 : 0); break;
        case GL_COLOR_ARRAY: Note(SENT_COLOR_ARRAY, on ? 1 : 0); break;
        // The coordinate array belongs to the client unit, so it is counted per unit, unlike the
        // other three.
        case GL_TEXTURE_COORD_ARRAY: NoteOfUnit(UNIT_TEX_COORD_ARRAY, on ? 1 : 0); break;
        // Other arrays are still switched, only not counted.
        default: break;
    }
    SwitchClientArray(array, on);
}

// The mask is the complete set: an array it does not name is switched off, so 0 turns off all
// four. Coordinates are switched on the current unit only.
void SetClientArrays(unsigned arrays) {
    SetClientArray(GL_VERTEX_ARRAY, (arrays & CLIENT_VERTICES) != 0);
    SetClientArray(GL_NORMAL_ARRAY, (arrays & CLIENT_NORMALS) != 0);
    SetClientArray(GL_TEXTURE_COORD_ARRAY, (arrays & CLIENT_TEX_COORDS) != 0);
    SetClientArray(GL_COLOR_ARRAY, (arrays & CLIENT_COLORS) != 0);
}

void SetPixelScale(float scale) {
    // The three channels share one slot, as they are set together here; alpha is left alone.
    Note(SENT_PIXEL_SCALE, Bits(scale));
    glPixelTransferf(GL_RED_SCALE, scale);
    glPixelTransferf(GL_GREEN_SCALE, scale);
    glPixelTransferf(GL_BLUE_SCALE, scale);
}

void SetPackAlignment(int bytes) {
    Note(SENT_PACK_ALIGNMENT, static_cast<uint32_t>(bytes));
    glPixelStorei(GL_PACK_ALIGNMENT, bytes);
}

void SetUnpackAlignment(int bytes) {
    Note(SENT_UNPACK_ALIGNMENT, static_cast<uint32_t>(bytes));
    glPixelStorei(GL_UNPACK_ALIGNMENT, bytes);
}

void SetMatrixMode(GLenum mode) {
    Note(SENT_MATRIX_MODE, mode);
    glMatrixMode(mode);
}

void RestoreRestingGLState() {
    // Comes first because RestUnitZero and the coordinate array in SetClientArrays work on the
    // active unit. Higher units are not reset here, so a pass that uses them has to put them back.
    SetActiveTextureUnit(0);
    RestUnitZero();
    SetClientArrays(0);
    SetBlend(0);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetDepthTest(1);
    SetDepthFunction(GL_LEQUAL);
    SetDepthWrites(1);
    CullBackFaces(GL_CW);
    // Adds the back faces' mode, which CullBackFaces leaves out.
    FillBothSides();
    SetAlphaTest(0);
    SetLighting(0);
    SetFog(0);
    SetStencilTest(0);
    // The mask has all bits set, so the whole stencil value is compared whatever the depth of the
    // buffer.
    SetStencilFunction(GL_ALWAYS, 0, ~0u);
    SetStencilOperation(GL_KEEP, GL_KEEP, GL_KEEP);
    SetSmoothShading(0);
    SetColorMaterial(1);
    SetColorWrites(1);
    // The program switches are GL capabilities only with their extension; without it the call
    // would raise a GL error.
    if (gExt.offered.vertexProgram) SetArbProgram(GL_VERTEX_PROGRAM_ARB, 0);
    if (gExt.offered.fragmentProgram) SetArbProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
    UseGlslProgram(gScene ? gScene->glslProgram : 0);
    SetMatrixMode(GL_MODELVIEW);
}

void SetRestingGLState() {
    // A new context: nothing sent to it yet.
    ForgetSent();
    // The settings of a new context first, in the order the engine has
    // always made them; then whatever of the resting state they leave out.
    CullBackFaces(GL_CW);
    glClearColor(0, 0, 0, 1);
    SetTexturing2D(1);
    SetAlphaTest(0);
    SetDepthWrites(1);
    SetDepthTest(1);
    SetDepthFunction(GL_LEQUAL);
    glClearDepth(1.0);
    glClearStencil(0);
    SetSmoothShading(0);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    SetBlend(0);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_AUTO_NORMAL);
    glEnable(GL_NORMALIZE);
    glLineWidth(1.0f);
    // The alignments are set here and not in the restore below, so later changes to them are not
    // undone by it.
    SetPackAlignment(4);
    SetUnpackAlignment(4);
    RestoreRestingGLState();
}

int CheckRestingGLState(char* what, int size) {
    // Clears the text first, so it is empty when the check passes.
    if (what && size > 0) what[0] = '\0';
    if (!CheckPipeline(what, size)) return 0;
    return CheckTextureUnits(what, size);
}

// Saves both matrices and replaces them with the identity, so vertices are given in clip
// coordinates from -1 to 1. Each call needs its PopScreenMatrices, or the stacks stay at depth 2
// and CheckPipeline reports it.
void PushScreenMatrices() {
    SetMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    SetMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void PushOrthoMatrices(double left, double right, double bottom, double top) {
    PushScreenMatrices();
    // PushScreenMatrices ends in modelview mode, so projection is chosen again; glOrtho then
    // multiplies the identity loaded there.
    SetMatrixMode(GL_PROJECTION);
    glOrtho(left, right, bottom, top, -1, 1);
    SetMatrixMode(GL_MODELVIEW);
}

void PopScreenMatrices() {
    SetMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // Popping modelview last leaves the matrix mode at its resting value.
    SetMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void DrawIntoBackBuffer() { glDrawBuffer(GL_BACK); }

void SetViewport(GLint x, GLint y, GLint width, GLint height) {
    // Four values share a slot at 16 bits each: 640 by 480 at 0, 0 is noted as 0x028001E0. A
    // negative origin keeps its low 16 bits, -1 becoming 0xFFFF. GL gets the uncut numbers.
    const auto part = [](GLint value) { return static_cast<uint64_t>(value) & 0xFFFF; };
    Note(SENT_VIEWPORT, part(x) << 48 | part(y) << 32 | part(width) << 16 | part(height));
    glViewport(x, y, width, height);
}

void SetScissorBox(GLint x, GLint y, GLint width, GLint height) {
    const auto part = [](GLint value) { return static_cast<uint64_t>(value) & 0xFFFF; };
    // Packed like the viewport, but in a slot of its own.
    Note(SENT_SCISSOR_BOX, part(x) << 48 | part(y) << 32 | part(width) << 16 | part(height));
    glScissor(x, y, width, height);
}

cGLViewport SaveViewport() {
    GLint held[4] = {0, 0, 0, 0};
    // Asked from GL, so a viewport that was set without SetViewport is saved correctly too.
    glGetIntegerv(GL_VIEWPORT, held);
    return {held[0], held[1], held[2], held[3]};
}

void RestoreViewport(const cGLViewport& saved) {
    // Goes through the setter, so the way back is noted and counted as well.
    SetViewport(saved.x, saved.y, saved.width, saved.height);
}

// Loading of ARB and GLSL programs, the built-in vertex programs of the
// bump and normal-map passes, and program parameters.
#include "assets/programs.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_name.h"
#include "assets/data_folders.h"
#include "core/object.h"
#include "core/scene.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "platform/platform.h"

// Lines end in single line feeds, the last one in nothing; the trailing
// spaces and tabs are part of the texts.
const char BUMP_OFFSET_PROGRAM_TEXT[] =
    "!!ARBvp1.0\n"
    "OPTION ARB_position_invariant;\n"
    "ATTRIB iPos   = vertex.position;\n"
    "PARAM mvp[4]  = { state.matrix.mvp };\n"
    "PARAM lPos    = program.local[0];\n"
    "OUTPUT oTex   = result.texcoord[1];\n"
    "TEMP tDist;\n"
    "ADD tDist, lPos, -iPos;\n"
    "DP3 tDist.w, tDist, tDist;\n"
    "RSQ tDist.w, tDist.w;\n"
    "MUL tDist, tDist, tDist.w;\n"
    "TEMP tOfs;\n"
    "MUL tOfs,tDist,lPos.w; \n"
    "ADD oTex,vertex.texcoord,tOfs;\n"
    "MOV oTex.w,1;\n"
    "MOV result.texcoord[0],vertex.texcoord[0];\n"
    "MOV result.color,vertex.color;\n"
    "END";

// Builds a per-vertex light direction in the surface's own axes. The caller must supply one axis
// as texture coordinate 1 and another as the secondary color; the normal is the third. The axes go
// to eye space through the inverse transpose, the normalized vector to light 0 is dotted with
// each, and MAD squeezes -1..1 into a color's 0..1: a light straight along the normal, (0, 0, 1),
// comes out as (.5, .5, 1). Texture coordinate 0 is copied to both output units.
const char NORMAL_MAP_PROGRAM_TEXT[] =
    "!!ARBvp1.0\n"
    "ATTRIB iPos = vertex.position ;\n"
    "ATTRIB objS = vertex.texcoord[1];\n"
    "ATTRIB objT = vertex.color.secondary;\n"
    "PARAM mvinv[4] = { state.matrix.modelview.invtrans };\n"
    "PARAM mv[4] = { state.matrix.modelview };\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "PARAM lPosT = state.light[0].position;\t\n"
    "OUTPUT oPos = result.position;\n"
    "TEMP eyeS, eyeT , eyeBinorm, eyePos, L;\n"
    "ATTRIB objN = vertex.normal;\n"
    "DP4 oPos.x, mvp[0], iPos;\n"
    "DP4 oPos.y, mvp[1], iPos;\n"
    "DP4 oPos.z, mvp[2], iPos;\n"
    "DP4 oPos.w, mvp[3], iPos;\n"
    "DP3 eyeS.x, mvinv[0], objS;\n"
    "DP3 eyeS.y, mvinv[1], objS;\n"
    "DP3 eyeS.z, mvinv[2], objS;\n"
    "DP3 eyeT.x, mvinv[0], objT;\n"
    "DP3 eyeT.y, mvinv[1], objT;\n"
    "DP3 eyeT.z, mvinv[2], objT;\n"
    "DP3 eyeBinorm.x, mvinv[0], objN;\n"
    "DP3 eyeBinorm.y, mvinv[1], objN;\n"
    "DP3 eyeBinorm.z, mvinv[2], objN;\n"
    "DP4 eyePos.x, mv[0], iPos;\n"
    "DP4 eyePos.y, mv[1], iPos;\n"
    "DP4 eyePos.z, mv[2], iPos;\n"
    "DP4 eyePos.w, mv[3], iPos;\n"
    "ADD L, lPosT, -eyePos;\n"
    "DP3 L.w, L, L;\n"
    "RSQ L.w, L.w;\n"
    "MUL L, L, L.w;\n"
    "OUTPUT oColor = result.color;\n"
    "TEMP dist;\n"
    "ADD L, lPosT, -eyePos;\n"
    "DP3 L.w, L, L;\n"
    "RSQ L.w, L.w;\n"
    "RCP dist.w, L.w;\n"
    "MUL L, L, L.w;\n"
    "TEMP tangL;\n"
    "DP3 tangL.x, L, eyeS;\n"
    "DP3 tangL.y, L, eyeT;\n"
    "DP3 tangL.z, L, eyeBinorm;\n"
    "MAD oColor, tangL, .5, .5;\n"
    "MOV result.texcoord[0],vertex.texcoord[0];\n"
    "MOV result.texcoord[1],vertex.texcoord[0];\n"
    "END";

const char SPECULAR_NORMAL_MAP_PROGRAM_TEXT[] =
    "!!ARBvp1.0\n"
    "ATTRIB iPos = vertex.position;\n"
    "ATTRIB objS = vertex.texcoord[1];\n"
    "ATTRIB objT = vertex.color.secondary;\n"
    "PARAM mvinv[4] = { state.matrix.modelview.invtrans };\n"
    "PARAM mv[4] = { state.matrix.modelview };\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "PARAM lPosT = state.light[0].position;\n"
    "OUTPUT oPos = result.position;\n"
    "TEMP eyeS, eyeT , eyeBinorm, eyePos, L;\n"
    "ATTRIB objN = vertex.normal;\n"
    "DP4 oPos.x, mvp[0], iPos;\n"
    "DP4 oPos.y, mvp[1], iPos;\n"
    "DP4 oPos.z, mvp[2], iPos;\n"
    "DP4 oPos.w, mvp[3], iPos;\n"
    "DP3 eyeS.x, mvinv[0], objS;\n"
    "DP3 eyeS.y, mvinv[1], objS;\n"
    "DP3 eyeS.z, mvinv[2], objS;\n"
    "DP3 eyeT.x, mvinv[0], objT;\n"
    "DP3 eyeT.y, mvinv[1], objT;\n"
    "DP3 eyeT.z, mvinv[2], objT;\n"
    "DP3 eyeBinorm.x, mvinv[0], objN;\n"
    "DP3 eyeBinorm.y, mvinv[1], objN;\n"
    "DP3 eyeBinorm.z, mvinv[2], objN;\n"
    "DP4 eyePos.x, mv[0], iPos;\t\n"
    "DP4 eyePos.y, mv[1], iPos;\t\n"
    "DP4 eyePos.z, mv[2], iPos;\t\n"
    "DP4 eyePos.w, mv[3], iPos;\t\n"
    "OUTPUT oColor = result.color;\n"
    "DP4 eyePos.x, mv[0], iPos;\t\n"
    "DP4 eyePos.y, mv[1], iPos;\t\n"
    "DP4 eyePos.z, mv[2], iPos;\t\n"
    "DP4 eyePos.w, mv[3], iPos;\t\n"
    "ADD L, lPosT, -eyePos;\t\n"
    "DP3 L.w, L, L;\t\n"
    "RSQ L.w, L.w;\t\n"
    "MUL L, L, L.w;\t\n"
    "TEMP V, H;\t\t\n"
    "ADD V, 0, -eyePos;\t\n"
    "DP3 V.w, V, V;\t\n"
    "RSQ V.w, V.w;\t\n"
    "MUL V, V, V.w;\t\n"
    "ADD H, L, V;\t\n"
    "DP3 H.w, H, H;\t\n"
    "RSQ H.w, H.w;\t\n"
    "MUL H, H, H.w;\t\n"
    "TEMP tangH;\t\n"
    "DP3 tangH.x, H, eyeS;\t\t\n"
    "DP3 tangH.y, H, eyeT;\t\t\n"
    "DP3 tangH.z, H, eyeBinorm;\t\n"
    "MAD oColor, tangH, .5, .5;\t\n"
    "MOV result.texcoord[0],vertex.texcoord[0];\t\n"
    "MOV result.texcoord[1],vertex.texcoord[0];\t\n"
    "END";

namespace {

// Size of the file name buffers, terminating zero included, so name, dot and extension together
// may have 511 characters. It also caps the name's part of the log key.
constexpr int MAX_PROGRAM_NAME = 512;
// Longest driver text kept; buffers that receive it add one byte for the terminating zero.
constexpr int MAX_DRIVER_LOG = 900;
// Errors left by earlier calls are not ours to report; a lost context
// would answer forever, so the drain is bounded.
constexpr int MAX_STALE_ERRORS = 16;

// glGetError hands back and clears one recorded error per call, hence the loop.
void DrainGLErrors() {
    for (int i = 0; i < MAX_STALE_ERRORS && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// glProgramLocalParameter4fARB is not part of this test; the two functions that set parameters
// check it themselves.
bool ArbEntryPoints() {
    return gExt.glGenProgramsARB && gExt.glBindProgramARB && gExt.glProgramStringARB &&
           gExt.glDeleteProgramsARB;
}

// glUseProgram is not part of this test; UseSceneProgramCommand checks it on its own.
bool GlslEntryPoints() {
    return gExt.glCreateShader && gExt.glShaderSource && gExt.glCompileShader &&
           gExt.glCreateProgram && gExt.glAttachShader && gExt.glLinkProgram &&
           gExt.glDeleteShader && gExt.glDeleteProgram && gExt.glGetShaderiv &&
           gExt.glGetShaderInfoLog && gExt.glGetProgramiv && gExt.glGetProgramInfoLog;
}

// Once per key: the same bad file loaded again says nothing new.
void ReportProgramFailure(const char* what, const char* why, const char* detail) {
    // Room for "program " (8 characters), the capped name (512) and the terminating zero: 521 of
    // 544 bytes, so the key is never cut short by the buffer.
    char key[MAX_PROGRAM_NAME + 32];
    std::snprintf(key, sizeof key, "program %.*s", MAX_PROGRAM_NAME, what);
    if (!LogFirstTime(key)) return;
    // detail must not be null: its first character decides whether the ": " separator is printed.
    // Callers with nothing to add pass "".
    LogMessage(LOG_ERROR, "program \"%.300s\" failed: %s%s%.*s", what, why, detail[0] ? ": " : "",
               MAX_DRIVER_LOG, detail);
}

// 1-based line of a byte position in text.
int LineOf(const char* text, int length, int position) {
    int line = 1;
    for (int i = 0; i < position && i < length; ++i) line += text[i] == '\n' ? 1 : 0;
    return line;
}

// bytes comes from malloc and belongs to whoever holds the struct until ReleaseProgramText frees
// it.
struct cProgramText {
    char* bytes = nullptr;  // null-terminated copy; the file may hold zeros
    int length = 0;
};

// name.extension read whole into text; 0 when it cannot be opened or read.
// Too large a file is reported and answers 0 too.
int ReadProgramFile(const cScene* scene, const char* name, const char* extension,
                    cProgramText* text, char* file, int fileSize) {
    // snprintf answers the length it wanted to write, so a result of fileSize or more means the
    // name was cut. Such a name is refused rather than opened in its shortened form.
    const int written =
        std::snprintf(file, static_cast<size_t>(fileSize), "%s.%s", name, extension);
    if (written <= 0 || written >= fileSize) return 0;
    FILE* stream = OpenDataFile(scene, file, nullptr);
    // A missing file is not reported, because callers probe several extensions and one absent file
    // is normal.
    if (!stream) return 0;
    // Stays -1 when the seek fails, and ftell answers -1 on failure too, so one test below covers
    // both.
    long size = -1;
    if (std::fseek(stream, 0, SEEK_END) == 0) size = std::ftell(stream);
    if (size < 0 || size > MAX_PROGRAM_FILE_BYTES || std::fseek(stream, 0, SEEK_SET) != 0) {
        std::fclose(stream);
        ReportProgramFailure(file, "the file cannot be read or is larger than 1 MiB", "");
        return 0;
    }
    // The extra byte holds the terminating zero and keeps the request above zero for an empty
    // file.
    char* bytes = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!bytes) {
        std::fclose(stream);
        ReportProgramFailure(file, "out of memory", "");
        return 0;
    }
    const size_t got = std::fread(bytes, 1, static_cast<size_t>(size), stream);
    std::fclose(stream);
    // The count really read, not the size measured, ends the text and becomes its length, so a
    // short read never exposes unset bytes.
    bytes[got] = '\0';
    text->bytes = bytes;
    text->length = static_cast<int>(got);
    return 1;
}

// Works on a text that was never read, since free accepts null, and the reset makes a second call
// harmless.
void ReleaseProgramText(cProgramText* text) {
    std::free(text->bytes);
    *text = cProgramText{};
}

// Searches the full length, so a zero byte inside the file does not hide what follows it.
bool Contains(const cProgramText& text, const char* word) {
    return std::string_view(text.bytes, static_cast<size_t>(text.length)).find(word) !=
           std::string_view::npos;
}

// Any nonzero value selects the vertex target.
GLenum TargetOf(int vertex) { return vertex ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB; }

// Compiles one GLSL source; the shader name, or 0 with the log reported.
GLuint CompileShader(GLenum type, const cProgramText& text, const char* file) {
    const GLuint shader = gExt.glCreateShader(type);
    if (shader == 0) {
        ReportProgramFailure(file, "the driver made no shader", "");
        return 0;
    }
    // The length is passed explicitly, so the driver takes the whole file instead of stopping at
    // the first zero byte.
    const GLchar* source = text.bytes;
    const GLint length = text.length;
    gExt.glShaderSource(shader, 1, &source, &length);
    gExt.glCompileShader(shader);
    // Starts as false so that a query that writes nothing counts as a failed compile.
    GLint compiled = GL_FALSE;
    gExt.glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    // Starts empty for the same reason: without a driver log the report ends after its own reason.
    char log[MAX_DRIVER_LOG + 1] = "";
    gExt.glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    ReportProgramFailure(file, "the source does not compile", log);
    gExt.glDeleteShader(shader);
    return 0;
}

// ARB programs and GLSL programs are numbered separately by GL, so the same number can stand for
// one of each. An entry is identified by name and glsl together.
struct cLoadedProgram {
    GLuint name;
    uint8_t glsl;
    std::string file;  // the name it was loaded by
};

// The programs loaded from files into the current context, owned by this
// loader: CreateBuiltInPrograms starts the list empty for a new context,
// loads add to it, ReleaseProgram takes one out, and DeleteLoadedPrograms
// and DeleteBuiltInPrograms empty it. One scene and one context at a time.
std::vector<cLoadedProgram> sLoadedPrograms;

// An entry with the same number and kind takes over the new file name; otherwise a lookup by the
// old file name would answer with a program built from another file.
void RememberLoadedProgram(GLuint name, uint8_t glsl, const char* file) {
    // A name freed by an object and handed out again is listed once.
    for (cLoadedProgram& loaded : sLoadedPrograms) {
        if (loaded.name == name && loaded.glsl == glsl) {
            loaded.file = file;
            return;
        }
    }
    sLoadedPrograms.push_back({name, glsl, file});
}

// A program loaded before by this name, as textures are found by name;
// -1 when there is none.
int32_t FindLoadedProgram(const char* file, uint8_t glsl) {
    for (const cLoadedProgram& loaded : sLoadedPrograms) {
        // The kind is compared as well, so one asset name can be loaded once as ARB and once as
        // GLSL. The file name is the one given by the caller, without an extension.
        if (loaded.glsl == glsl && loaded.file == file) return static_cast<int32_t>(loaded.name);
    }
    return NO_PROGRAM;
}

// RememberLoadedProgram keeps number and kind unique, so the first match is the only one. A
// program that is not listed changes nothing.
void ForgetLoadedProgram(GLuint name, uint8_t glsl) {
    for (size_t i = 0; i < sLoadedPrograms.size(); ++i) {
        if (sLoadedPrograms[i].name == name && sLoadedPrograms[i].glsl == glsl) {
            sLoadedPrograms.erase(sLoadedPrograms.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Still a GLSL program, not deleted since and not a shader that took over
// its freed name.
bool IsLiveGlslProgram(GLuint name) {
    // Cleared first so that an error seen below can only come from this query, which GL refuses
    // for a number that is no program. In that case deleted also keeps its -1 and fails the second
    // test.
    DrainGLErrors();
    GLint deleted = -1;
    gExt.glGetProgramiv(name, GL_DELETE_STATUS, &deleted);
    const bool live = glGetError() == GL_NO_ERROR && deleted == GL_FALSE;
    // The refused query must not leave an error behind for later code to trip over.
    DrainGLErrors();
    return live;
}

// Needs a scene that is not null. A built-in program that failed to build holds NO_PROGRAM and so
// matches no real name.
bool IsBuiltInProgram(const cScene* scene, GLuint name) {
    const int32_t id = static_cast<int32_t>(name);
    return id == scene->normalMapProgram || id == scene->specularNormalMapProgram ||
           id == scene->bumpOffsetProgram;
}

// Binding a name the driver never handed out makes a new empty program
// there, which nothing would ever delete.
bool IsEngineArbProgram(const cScene* scene, GLuint name) {
    // Accepts the built-in programs and the listed ARB ones; a GLSL entry with the same number
    // does not count.
    if (IsBuiltInProgram(scene, name)) return true;
    for (const cLoadedProgram& loaded : sLoadedPrograms) {
        if (loaded.name == name && !loaded.glsl) return true;
    }
    return false;
}

}  // namespace

// Creates a program name, binds it, hands over the text and then judges the result by both the GL
// error and the reported error position. On success the new program stays bound to target, which
// is why CreateBuiltInPrograms binds 0 after its builds. On failure the name is deleted and
// NO_PROGRAM returned.
int32_t BuildArbProgram(const cScene* scene, uint32_t target, const char* text, int length,
                        const char* what) {
    if (!scene || !scene->programsAvailable || !ArbEntryPoints() || !text || length <= 0)
        return NO_PROGRAM;
    // An old GL_INVALID_OPERATION still waiting here would make a good text look refused.
    DrainGLErrors();
    GLuint name = 0;
    gExt.glGenProgramsARB(1, &name);
    gExt.glBindProgramARB(target, name);
    gExt.glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, length, text);
    // Read right after the text is submitted, before another GL call can add an error of its own.
    const GLenum error = glGetError();
    GLint position = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    // A position of -1 means the driver found no fault in the text; otherwise it is the byte
    // offset where it stopped, which LineOf turns into a line number.
    if (error != GL_INVALID_OPERATION && position == -1 && name != 0) {
        return static_cast<int32_t>(name);
    }
    // The driver's own words, with the line it stopped at.
    const char* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    // The 64 extra bytes hold the "line ... (position ...): " prefix, at most 41 characters with
    // two full-width numbers, plus the terminating zero.
    char detail[MAX_DRIVER_LOG + 64];
    std::snprintf(detail, sizeof detail, "line %d (position %d): %.*s",
                  LineOf(text, length, position), static_cast<int>(position), MAX_DRIVER_LOG,
                  message && message[0] ? message : "no message");
    ReportProgramFailure(what, "the driver refused the program text", detail);
    // Unbound before deletion, and then both targets are set to 0, not only the one this text was
    // meant for.
    gExt.glBindProgramARB(target, 0);
    if (name != 0) gExt.glDeleteProgramsARB(1, &name);
    SetArbProgram(GL_VERTEX_PROGRAM_ARB, 0);
    SetArbProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
    DrainGLErrors();
    return NO_PROGRAM;
}

// Looks for the name among the loaded programs first and reads a file only when it is not there. A
// failed load is not remembered, so the next call tries the file again, though its message is
// logged once.
int32_t LoadArbProgram(const cScene* scene, const char* name) {
    if (!scene || !name) return NO_PROGRAM;
    // Checked before program support, so a bad name is reported even where programs are
    // unavailable.
    if (!IsSafeAssetName(name)) {
        ReportProgramFailure(name, "the name leaves the data folder", "");
        return NO_PROGRAM;
    }
    if (!scene->programsAvailable || !ArbEntryPoints()) return NO_PROGRAM;
    const int32_t loaded = FindLoadedProgram(name, 0);
    if (loaded != NO_PROGRAM) return loaded;
    char file[MAX_PROGRAM_NAME];
    cProgramText text;
    // The "vp" file wins when both exist; "fp" is tried only if the first could not be read. file
    // ends up holding the name tried last, which the messages below then show.
    if (!ReadProgramFile(scene, name, "vp", &text, file, sizeof file) &&
        !ReadProgramFile(scene, name, "fp", &text, file, sizeof file))
        return NO_PROGRAM;
    int32_t program = NO_PROGRAM;
    // The text decides the target, not the extension: a "name.fp" holding "!!ARBvp" is built as a
    // vertex program.
    if (Contains(text, "!!ARBvp")) {
        program = BuildArbProgram(scene, GL_VERTEX_PROGRAM_ARB, text.bytes, text.length, file);
    } else if (Contains(text, "!!ARBfp")) {
        program = BuildArbProgram(scene, GL_FRAGMENT_PROGRAM_ARB, text.bytes, text.length, file);
    } else {
        ReportProgramFailure(file, "the text holds neither \"!!ARBvp\" nor \"!!ARBfp\"", "");
    }
    ReleaseProgramText(&text);
    if (program != NO_PROGRAM) RememberLoadedProgram(static_cast<GLuint>(program), 0, name);
    return program;
}

// Either source file alone is enough to make a program. On success it is both remembered and made
// current; on failure the scene's current program is left as it was.
int32_t LoadGlslProgram(cScene* scene, const char* name) {
    if (!scene || !name) return NO_PROGRAM;
    if (!IsSafeAssetName(name)) {
        ReportProgramFailure(name, "the name leaves the data folder", "");
        return NO_PROGRAM;
    }
    if (!scene->programsAvailable || !GlslEntryPoints()) return NO_PROGRAM;
    // A load makes the program current, the first or a later one.
    const int32_t loaded = FindLoadedProgram(name, 1);
    if (loaded != NO_PROGRAM) {
        UseSceneGlslProgram(scene, static_cast<GLuint>(loaded));
        return loaded;
    }
    char vertexFile[MAX_PROGRAM_NAME], fragmentFile[MAX_PROGRAM_NAME];
    cProgramText vertexText, fragmentText;
    const int hasFragment =
        ReadProgramFile(scene, name, "frag", &fragmentText, fragmentFile, sizeof fragmentFile);
    const int hasVertex =
        ReadProgramFile(scene, name, "vert", &vertexText, vertexFile, sizeof vertexFile);
    GLuint vertex = 0, fragment = 0;
    // With neither file present this is false, and the function runs through to NO_PROGRAM without
    // a message of its own.
    bool compiled = hasVertex || hasFragment;
    if (hasVertex) {
        vertex = CompileShader(GL_VERTEX_SHADER, vertexText, vertexFile);
        compiled = compiled && vertex != 0;
    }
    // Skipped after a failed vertex shader, whose failure already settles the result.
    if (hasFragment && compiled) {
        fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentText, fragmentFile);
        compiled = fragment != 0;
    }
    // Both texts are freed here on every path, whether or not they were read or compiled.
    ReleaseProgramText(&vertexText);
    ReleaseProgramText(&fragmentText);

    GLuint program = compiled ? gExt.glCreateProgram() : 0;
    if (program != 0) {
        if (vertex) gExt.glAttachShader(program, vertex);
        if (fragment) gExt.glAttachShader(program, fragment);
        gExt.glLinkProgram(program);
        GLint linked = GL_FALSE;
        gExt.glGetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            char log[MAX_DRIVER_LOG + 1] = "";
            gExt.glGetProgramInfoLog(program, sizeof log, nullptr, log);
            ReportProgramFailure(name, "the program does not link", log);
            gExt.glDeleteProgram(program);
            program = 0;
        }
    } else if (compiled) {
        // Reached only when the shaders compiled; a compile failure has been reported already.
        ReportProgramFailure(name, "the driver made no program", "");
    }
    // Attached shaders live on with the program; the others go now.
    if (vertex) gExt.glDeleteShader(vertex);
    if (fragment) gExt.glDeleteShader(fragment);
    if (program == 0) return NO_PROGRAM;
    RememberLoadedProgram(program, 1, name);
    UseSceneGlslProgram(scene, program);
    return static_cast<int32_t>(program);
}

// Zero switches back to no GLSL program, and negative values, NO_PROGRAM among them, are ignored.
// A positive number must name a live, linked program.
void UseSceneProgramCommand(cScene* scene, int32_t program) {
    if (!scene || program < 0 || !gExt.glUseProgram) return;
    if (program > 0) {
        // What glUseProgram would refuse changes nothing.
        if (!GlslEntryPoints() || !IsLiveGlslProgram(static_cast<GLuint>(program))) return;
        GLint linked = GL_FALSE;
        gExt.glGetProgramiv(static_cast<GLuint>(program), GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) return;
    }
    UseSceneGlslProgram(scene, static_cast<GLuint>(program));
}

// Deletes a program on behalf of holder unless something else still needs it. For GLSL, 0 means no
// program and ends here; for ARB programs the driver ignores a 0. With a null scene the checks for
// other users are skipped and the program is deleted outright.
void ReleaseProgram(cScene* scene, const cObject* holder, int32_t id, int glsl) {
    if (id < 0 || (glsl && id == 0)) return;
    const GLuint name = static_cast<GLuint>(id);
    if (scene) {
        // The passes' own programs, and those other objects still draw
        // with (one loaded name serves every object it is given to), stay.
        if (!glsl && IsBuiltInProgram(scene, name)) return;
        // Bounded by both the count and the slot limit, and slots may be empty. The holder is
        // passed over because its own reference must not keep the program alive.
        for (int i = 0; i < scene->objectCount && i < MAX_SLOTS; ++i) {
            const cObject* other = scene->objects[i];
            if (!other || other == holder) continue;
            // Vertex and fragment ARB programs share one set of names, so both fields are
            // compared.
            const bool holds = glsl ? other->glslProgram == id
                                    : other->vertexProgram == id || other->fragmentProgram == id;
            // Leaves the list entry in place too, so a later load by name still finds the shared
            // program.
            if (holds) return;
        }
        // GL only marks a program for deletion while it is current, so it is taken out of use
        // first.
        if (glsl && scene->glslProgram == name) UseSceneGlslProgram(scene, 0);
    }
    if (glsl) {
        if (gExt.glDeleteProgram) gExt.glDeleteProgram(name);
    } else if (gExt.glDeleteProgramsARB) {
        gExt.glDeleteProgramsARB(1, &name);
    }
    // The next load of its file makes a new one.
    ForgetLoadedProgram(name, glsl ? 1 : 0);
}

// Must run while the context that made the programs is current, and before DeleteBuiltInPrograms,
// which empties the list without deleting what is on it.
void DeleteLoadedPrograms(cScene* scene) {
    if (sLoadedPrograms.empty()) return;
    // A current program would only be flagged, and live on.
    UseSceneGlslProgram(scene, 0);
    for (const cLoadedProgram& loaded : sLoadedPrograms) {
        if (loaded.glsl) {
            // A GLSL number may have been deleted elsewhere and reused for a shader, and
            // glDeleteProgram would raise an error on it, so each one is checked first.
            if (GlslEntryPoints() && IsLiveGlslProgram(loaded.name))
                gExt.glDeleteProgram(loaded.name);
        } else if (gExt.glDeleteProgramsARB && !IsBuiltInProgram(scene, loaded.name)) {
            // Names already freed (by an object) are ignored by the driver.
            gExt.glDeleteProgramsARB(1, &loaded.name);
        }
    }
    sLoadedPrograms.clear();
}

void CreateBuiltInPrograms(cScene* scene) {
    // Names listed for an earlier context mean nothing in this one.
    sLoadedPrograms.clear();
    // Set before anything is built, so without program support, or after a failed build, each
    // handle reads NO_PROGRAM.
    scene->normalMapProgram = NO_PROGRAM;
    scene->specularNormalMapProgram = NO_PROGRAM;
    scene->bumpOffsetProgram = NO_PROGRAM;
    if (scene->programsAvailable) {
        // Pairs each scene handle with its text and the name used in messages. The builds are
        // independent: one refusal does not stop the others.
        const struct {
            int32_t* id;
            const char* text;
            const char* what;
        } builds[3] = {
            {&scene->normalMapProgram, NORMAL_MAP_PROGRAM_TEXT, "built-in normal map"},
            {&scene->specularNormalMapProgram, SPECULAR_NORMAL_MAP_PROGRAM_TEXT,
             "built-in specular normal map"},
            {&scene->bumpOffsetProgram, BUMP_OFFSET_PROGRAM_TEXT, "built-in bump offset"},
        };
        for (const auto& build : builds) {
            *build.id = BuildArbProgram(scene, GL_VERTEX_PROGRAM_ARB, build.text,
                                        static_cast<int>(std::strlen(build.text)), build.what);
        }
        // A successful build leaves its program bound, so the vertex target is released here.
        if (ArbEntryPoints()) gExt.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    }
    // Normal maps go off even when programs are unavailable altogether. A missing specular program
    // alone switches nothing off.
    if (scene->normalMapProgram == NO_PROGRAM && scene->normalMaps) {
        scene->normalMaps = 0;
        if (LogFirstTime("feature off: normal maps"))
            LogMessage(LOG_INFO, "normal maps off: no normal-map program");
    }
    // Unlike normal maps, bump maps keep their setting when programs are unavailable; they go off
    // only if support exists and the build failed.
    if (scene->programsAvailable && scene->bumpOffsetProgram == NO_PROGRAM && scene->bumpMaps) {
        scene->bumpMaps = 0;
        if (LogFirstTime("feature off: bump maps"))
            LogMessage(LOG_INFO, "bump maps off: no bump offset program");
    }
}

// Each handle ends as NO_PROGRAM even if the delete entry point is missing, so a second call finds
// nothing to delete.
void DeleteBuiltInPrograms(cScene* scene) {
    int32_t* ids[3] = {&scene->normalMapProgram, &scene->specularNormalMapProgram,
                       &scene->bumpOffsetProgram};
    for (int32_t* id : ids) {
        if (*id >= 0 && gExt.glDeleteProgramsARB) {
            const GLuint name = static_cast<GLuint>(*id);
            gExt.glDeleteProgramsARB(1, &name);
        }
        *id = NO_PROGRAM;
    }
    // Only forgets the loaded programs; deleting them is the work of DeleteLoadedPrograms.
    sLoadedPrograms.clear();
}

// Writes local parameter 0 without enabling the target, and leaves the program bound. In the bump
// offset text that parameter is lPos: xyz is the point the offset leans toward, w its scale.
void SetProgramParameter(const cScene* scene, int vertex, int32_t handle, float x, float y, float z,
                         float w) {
    if (!scene || !scene->programsAvailable || handle == NO_PROGRAM) return;
    if (!gExt.glBindProgramARB || !gExt.glProgramLocalParameter4fARB) return;
    if (!IsEngineArbProgram(scene, static_cast<GLuint>(handle))) return;
    const GLenum target = TargetOf(vertex);
    gExt.glBindProgramARB(target, static_cast<GLuint>(handle));
    gExt.glProgramLocalParameter4fARB(target, 0, x, y, z, w);
}

// Also enables the target, and takes no scene to check the handle against, so the caller must pass
// one that this loader returned.
void EnableProgramWithParameter(int vertex, int32_t handle, float x, float y, float z, float w) {
    if (handle == NO_PROGRAM || !gExt.glBindProgramARB || !gExt.glProgramLocalParameter4fARB)
        return;
    const GLenum target = TargetOf(vertex);
    SetArbProgram(target, 1);
    // Local parameters belong to the program bound at the time, so the bind has to come before the
    // parameter.
    gExt.glBindProgramARB(target, static_cast<GLuint>(handle));
    gExt.glProgramLocalParameter4fARB(target, 0, x, y, z, w);
}

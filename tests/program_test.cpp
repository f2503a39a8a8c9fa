// Shader programs against the real driver: the built-in vertex programs,
// ARB and GLSL programs read from the data folder (good, refused and
// missing), program parameters, the program commands, and objects drawn
// through a loaded program.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/programs.h"
#include "command/execute.h"
#include "engine_fixture.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "render_test_util.h"
#include "scene/render.h"
#include "texture_test_images.h"

namespace {

// Loads shader programs from source files written to a temporary data folder and checks them
// against the driver itself, not only by the handles returned. A case usually writes its sources,
// loads them by bare name, and then looks at the live GL names, the bound program, the log or a
// drawn pixel. Log lines run from the engine's sink through a plain function and this global
// pointer into the fixture's vector, so the sink has to be detached before the fixture goes.
// TearDown does that, and also checks that the GL state is back at rest.
std::vector<std::string>* gProgramLog = nullptr;
// The sink is a plain function that cannot carry the fixture with it, hence the global. While the
// pointer is null, lines are dropped.
void CatchProgramLine(int, const char* line) {
    if (gProgramLog) gProgramLog->push_back(line);
}

// Entry points the engine has no use for, fetched for the checks only.
struct cProbes {
    PFNGLISPROGRAMARBPROC isProgramArb = nullptr;
    PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC localParameter = nullptr;
    PFNGLISPROGRAMPROC isProgram = nullptr;
    PFNGLISSHADERPROC isShader = nullptr;
};

// Needs the fixture's GL context. Nothing here checks for null: the fixture skips its cases when
// there are no ARB programs, and the cases that count GLSL objects first make sure that
// glCreateShader exists.
cProbes FetchProbes() {
    cProbes p;
    p.isProgramArb =
        reinterpret_cast<PFNGLISPROGRAMARBPROC>(PlatformGetProcAddress("glIsProgramARB"));
    p.localParameter = reinterpret_cast<PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC>(
        PlatformGetProcAddress("glGetProgramLocalParameterfvARB"));
    p.isProgram = reinterpret_cast<PFNGLISPROGRAMPROC>(PlatformGetProcAddress("glIsProgram"));
    p.isShader = reinterpret_cast<PFNGLISSHADERPROC>(PlatformGetProcAddress("glIsShader"));
    return p;
}

// The position_invariant option leaves the transform to the fixed pipeline, so the text has only
// the colour to pass on and writes no position.
constexpr char GOOD_VERTEX[] =
    "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.color, vertex.color;\nEND\n";
// Writes constant green whatever comes in, so a pixel shows at once whether this program ran.
constexpr char GOOD_FRAGMENT[] = "!!ARBfp1.0\nMOV result.color, {0, 1, 0, 1};\nEND\n";
// The second line names an attribute that does not exist.
constexpr char REFUSED_VERTEX[] = "!!ARBvp1.0\nMOV result.color, vertex.nothing;\nEND\n";
constexpr char GLSL_VERTEX[] = "void main() { gl_Position = ftransform(); }\n";
// Constant magenta, which can be mistaken neither for the green above nor for the grey of the test
// quads.
constexpr char GLSL_FRAGMENT[] = "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n";
// The parenthesis of vec4 is not closed, so the compile step itself fails.
constexpr char GLSL_BROKEN[] = "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0 }\n";
// Compiles, but nothing defines f.
constexpr char GLSL_UNRESOLVED[] = "vec4 f();\nvoid main() { gl_FragColor = f(); }\n";

class ProgramTest : public EngineTest {
protected:
    void SetUp() override {
        // The scene and the GL context come from the base class, so this has to run first.
        EngineTest::SetUp();
        ASSERT_FALSE(data.path().empty());
        // The loaders look for their files in the scene's data folder, so this makes them find
        // what Write puts there.
        std::snprintf(scene->dataFolder, sizeof scene->dataFolder, "%s", data.path().c_str());
        scene->stereo = 0;
        probes = FetchProbes();
        // A skip here leaves out the body of the case but TearDown still runs, so the setup above
        // must be complete by now.
        if (!scene->programsAvailable || !gExt.offered.vertexProgram)
            GTEST_SKIP() << "the driver has no ARB programs";
    }
    void TearDown() override {
        // Detached before anything else, because the sink leads into the lines vector, which dies
        // with the fixture.
        SetLogSink(nullptr);
        gProgramLog = nullptr;
        char what[128] = "";
        EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
        // glGetError hands back one flag per call, so it is repeated until none is left. Some
        // cases provoke errors on purpose.
        while (glGetError() != GL_NO_ERROR) {
        }
        // The checks above need the scene and the context, so the base class comes down last.
        EngineTest::TearDown();
    }

    // The text goes out without its terminator, so an empty string makes an empty file. A failed
    // assertion returns from this helper only, not from the case that called it.
    void Write(const std::string& name, const char* text) {
        ASSERT_TRUE(WriteBytes(data.File(name), text, std::strlen(text))) << name;
    }

    void CatchLog() {
        // Some messages are said only once, so one already given by an earlier case would stay
        // silent here without this.
        ClearLogOnce();
        gProgramLog = &lines;
        SetLogSink(CatchProgramLine);
    }

    // ARB program names and GLSL objects alive among the low names.
    int LiveArbPrograms() const {
        // Only names up to 255 are tried, so the number is good for comparing before and after a
        // load, not as a full count.
        int live = 0;
        for (GLuint n = 1; n < 256; ++n) live += probes.isProgramArb(n) ? 1 : 0;
        return live;
    }
    int LiveGlslObjects() const {
        int live = 0;
        // Shaders and programs share one range of names, so a name adds at most one to the sum.
        for (GLuint n = 1; n < 256; ++n)
            live += (probes.isProgram(n) ? 1 : 0) + (probes.isShader(n) ? 1 : 0);
        return live;
    }

    cTempDataFolder data;
    cProbes probes;
    // Filled by the sink after CatchLog and added to for the rest of the case, so checks in a loop
    // compare its size before and after.
    std::vector<std::string> lines;
};

TEST(ProgramTexts, BuiltInTextsAreHandedOverAsTheyStand) {
    for (const char* text :
         {BUMP_OFFSET_PROGRAM_TEXT, NORMAL_MAP_PROGRAM_TEXT, SPECULAR_NORMAL_MAP_PROGRAM_TEXT}) {
        const std::string t = text;
        // Searching backwards from position 0 can match only at the very start, so this demands
        // that the header be the first bytes of the text.
        EXPECT_EQ(t.rfind("!!ARBvp1.0\n", 0), 0u);
        EXPECT_EQ(t.substr(t.size() - 4), "\nEND") << "no terminator after END";
        EXPECT_EQ(t.find("\r"), std::string::npos);
    }
    // The pieces searched for hold a blank or a tab before the line end, so a text whose spacing
    // was tidied would fail.
    EXPECT_NE(std::string(BUMP_OFFSET_PROGRAM_TEXT).find("MUL tOfs,tDist,lPos.w; \nADD"),
              std::string::npos);
    EXPECT_NE(std::string(NORMAL_MAP_PROGRAM_TEXT).find("state.light[0].position;\t\n"),
              std::string::npos);
    EXPECT_NE(std::string(SPECULAR_NORMAL_MAP_PROGRAM_TEXT).find("MAD oColor, tangH, .5, .5;\t\n"),
              std::string::npos);
}

TEST_F(ProgramTest, BuiltInProgramsAreAcceptedByTheDriver) {
    // Copied first, because DeleteBuiltInPrograms sets the scene's handles to -1 and the old names
    // are still needed to ask the driver about them.
    const int32_t ids[3] = {scene->normalMapProgram, scene->specularNormalMapProgram,
                            scene->bumpOffsetProgram};
    for (int32_t id : ids) {
        EXPECT_GT(id, 0);
        EXPECT_TRUE(probes.isProgramArb(static_cast<GLuint>(id)));
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_EQ(scene->bumpMaps, 1);
    // Normal maps need more than vertex programs: they are on only if the driver offers both dot3
    // combining and the secondary colour.
    EXPECT_EQ(scene->normalMaps, gExt.offered.textureEnvDot3 && gExt.offered.secondaryColor);

    DeleteBuiltInPrograms(scene);
    // A handle of -1 alone would not show that the driver's object is gone, so the old names are
    // asked for as well.
    for (int32_t id : ids) EXPECT_FALSE(probes.isProgramArb(static_cast<GLuint>(id)));
    EXPECT_EQ(scene->normalMapProgram, -1);
    EXPECT_EQ(scene->specularNormalMapProgram, -1);
    EXPECT_EQ(scene->bumpOffsetProgram, -1);
}

// Without programs every handle is -1, normal maps go and bump maps stay
// (they fall back to the draw without the offset program).
TEST_F(ProgramTest, ProgramsOffLeaveNoBuiltInsAndNoNormalMaps) {
    // Deleted while programs are still on, since the call below overwrites the handles with -1.
    DeleteBuiltInPrograms(scene);
    scene->programsAvailable = 0;
    // Both switches are set to 1 first, so the 0 found later must come from CreateBuiltInPrograms
    // and the 1 must have survived it.
    scene->normalMaps = 1;
    scene->bumpMaps = 1;
    CreateBuiltInPrograms(scene);
    EXPECT_EQ(scene->normalMapProgram, -1);
    EXPECT_EQ(scene->specularNormalMapProgram, -1);
    EXPECT_EQ(scene->bumpOffsetProgram, -1);
    EXPECT_EQ(scene->normalMaps, 0);
    EXPECT_EQ(scene->bumpMaps, 1);

    // Both files hold good sources, so the -1 from the loaders can only come from the switch.
    Write("good.vp", GOOD_VERTEX);
    Write("good.vert", GLSL_VERTEX);
    EXPECT_EQ(LoadArbProgram(scene, "good"), -1);
    EXPECT_EQ(LoadGlslProgram(scene, "good"), -1);
    // Put back so that the teardown works on a scene with programs on, as it was set up.
    scene->programsAvailable = 1;
}

TEST_F(ProgramTest, ArbFilesLoadByTheirTextNotTheirExtension) {
    Write("plain.vp", GOOD_VERTEX);
    // A fragment program under the vertex extension: the header in the text has to decide the
    // target.
    Write("frag_in_vp.vp", GOOD_FRAGMENT);
    Write("only.fp", GOOD_FRAGMENT);
    Write("both.vp", GOOD_VERTEX);
    // Would be refused if it were read, so a successful load of "both" shows that the .fp file was
    // left alone.
    Write("both.fp", "!!ARBfp1.0\nthis is not read\n");
    const struct {
        const char* name;
        GLenum target;
    } cases[] = {
        {"plain", GL_VERTEX_PROGRAM_ARB},
        {"frag_in_vp", GL_FRAGMENT_PROGRAM_ARB},
        {"only", GL_FRAGMENT_PROGRAM_ARB},
        {"both", GL_VERTEX_PROGRAM_ARB},  // the vp file alone is read
    };
    for (const auto& c : cases) {
        const int32_t id = LoadArbProgram(scene, c.name);
        ASSERT_GT(id, 0) << c.name;
        EXPECT_TRUE(probes.isProgramArb(static_cast<GLuint>(id))) << c.name;
        // A name binds only to the target it was made for.
        while (glGetError() != GL_NO_ERROR) {
        }
        // The target that must refuse the name. Binding there is the driver's own proof of which
        // kind of program was made.
        const GLenum other =
            c.target == GL_VERTEX_PROGRAM_ARB ? GL_FRAGMENT_PROGRAM_ARB : GL_VERTEX_PROGRAM_ARB;
        gExt.glBindProgramARB(c.target, static_cast<GLuint>(id));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
        gExt.glBindProgramARB(other, static_cast<GLuint>(id));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION)) << c.name;
    }
}

TEST_F(ProgramTest, RefusedArbTextAnswersMinusOneReleasesItsNameAndSaysWhy) {
    Write("refused.vp", REFUSED_VERTEX);
    CatchLog();
    // Counted before the load. An equal count afterwards shows that the name made for the refused
    // text was given back.
    const int live = LiveArbPrograms();
    EXPECT_EQ(LoadArbProgram(scene, "refused"), -1);
    EXPECT_EQ(LiveArbPrograms(), live);
    // A refused load must not leave either program mode switched on for later draws.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
    // Stops the case if nothing was logged, since the first line is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused.vp"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("line 2"), std::string::npos) << lines[0];
    // The driver's own message follows the position.
    EXPECT_GT(lines[0].size(), lines[0].find("): ") + 4) << lines[0];

    // Said once: the same file again is quiet, and still refused.
    EXPECT_EQ(LoadArbProgram(scene, "refused"), -1);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(ProgramTest, ArbFilesThatCannotBeProgramsAnswerMinusOne) {
    Write("empty.vp", "");
    Write("noheader.vp", "MOV result.color, vertex.color;\nEND\n");
    // The header is matched with its case, so a lower-case one counts as none.
    Write("lower.fp", "!!arbfp1.0\nEND\n");
    CatchLog();
    const struct {
        const char* name;
        // A missing file is refused quietly, while a file with unusable text, or a name that leads
        // out of the data folder, also gets a log line.
        bool said;
    } cases[] = {
        {"missing", false}, {"empty", true},     {"noheader", true},
        {"lower", true},    {"../escape", true}, {"/etc/passwd", true},
    };
    for (const auto& c : cases) {
        // The lines pile up over the rows, so only growth during this load counts.
        const size_t before = lines.size();
        EXPECT_EQ(LoadArbProgram(scene, c.name), -1) << c.name;
        EXPECT_EQ(lines.size() > before, c.said) << c.name;
    }
    EXPECT_EQ(LoadArbProgram(scene, nullptr), -1);
}

TEST_F(ProgramTest, GlslProgramsLinkFromEitherOrBothSources) {
    if (!gExt.glCreateShader) GTEST_SKIP() << "no GLSL";
    Write("full.vert", GLSL_VERTEX);
    Write("full.frag", GLSL_FRAGMENT);
    Write("fragonly.frag", GLSL_FRAGMENT);
    Write("vertonly.vert", GLSL_VERTEX);
    const struct {
        const char* name;
        // How many shaders must be attached: one source file is enough to link a program, and two
        // give both stages.
        GLint shaders;
    } cases[] = {{"full", 2}, {"fragonly", 1}, {"vertonly", 1}};
    for (const auto& c : cases) {
        const int32_t program = LoadGlslProgram(scene, c.name);
        ASSERT_GT(program, 0) << c.name;
        // The starting values differ from the expected ones, so a query that writes nothing cannot
        // pass.
        GLint linked = 0, attached = 0, current = -1;
        gExt.glGetProgramiv(static_cast<GLuint>(program), GL_LINK_STATUS, &linked);
        gExt.glGetProgramiv(static_cast<GLuint>(program), GL_ATTACHED_SHADERS, &attached);
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(linked, GL_TRUE) << c.name;
        // The shaders are still attached after linking, so the count tells which of the source
        // files were used.
        EXPECT_EQ(attached, c.shaders) << c.name;
        EXPECT_EQ(current, program) << c.name << ": a load makes the program current";
        EXPECT_EQ(scene->glslProgram, static_cast<uint32_t>(program)) << c.name;
    }
    EXPECT_EQ(LoadGlslProgram(scene, "nothing"), -1);
}

TEST_F(ProgramTest, GlslThatFailsToCompileOrLinkAnswersMinusOneAndKeepsNothing) {
    if (!gExt.glCreateShader) GTEST_SKIP() << "no GLSL";
    // The vertex source is good and only the fragment source fails, so the load also has to
    // release a shader that may already have compiled.
    Write("broken.vert", GLSL_VERTEX);
    Write("broken.frag", GLSL_BROKEN);
    Write("badvert.vert", "void main() { gl_Position = ; }\n");
    Write("badvert.frag", GLSL_FRAGMENT);
    // Both sources compile and the failure comes at the link, when two shaders and a program exist
    // and all of them must go.
    Write("unlinked.vert", GLSL_VERTEX);
    Write("unlinked.frag", GLSL_UNRESOLVED);
    CatchLog();
    const struct {
        const char* name;
        // A compile error names the one file at fault. A link error concerns the pair, so it gives
        // the bare name without an extension.
        const char* file;  // named in the message
        const char* why;   // followed by the driver's info log
    } cases[] = {{"broken", "broken.frag", "does not compile: "},
                 {"badvert", "badvert.vert", "does not compile: "},
                 {"unlinked", "unlinked", "does not link: "}};
    for (const auto& c : cases) {
        // Taken anew for each row, so a leak in one row does not spoil the next.
        const int live = LiveGlslObjects();
        const size_t before = lines.size();
        EXPECT_EQ(LoadGlslProgram(scene, c.name), -1) << c.name;
        EXPECT_EQ(LiveGlslObjects(), live) << c.name << ": what was made is released";
        // Exactly one line per failure: the reason is not repeated by a second message further up.
        ASSERT_EQ(lines.size(), before + 1) << c.name;
        EXPECT_NE(lines.back().find(c.file), std::string::npos) << lines.back();
        const size_t why = lines.back().find(c.why);
        ASSERT_NE(why, std::string::npos) << lines.back();
        // More than four characters have to follow the phrase, which shows that the driver's info
        // log was added to it.
        EXPECT_GT(lines.back().size(), why + std::strlen(c.why) + 4) << lines.back();
    }
}

TEST_F(ProgramTest, ParametersReachTheProgramOfTheirTarget) {
    Write("v.vp", GOOD_VERTEX);
    Write("f.fp", GOOD_FRAGMENT);
    const int32_t vertex = LoadArbProgram(scene, "v");
    const int32_t fragment = LoadArbProgram(scene, "f");
    ASSERT_GT(vertex, 0);
    ASSERT_GT(fragment, 0);
    // Reads parameter 0 back from the driver. The query works on whatever is bound to the target,
    // so the program is bound first, and it stays bound afterwards.
    auto local = [&](GLenum target, int32_t id, float out[4]) {
        gExt.glBindProgramARB(target, static_cast<GLuint>(id));
        probes.localParameter(target, 0, out);
    };

    // The third argument's program is addressed through the second: 1 means the vertex target and
    // 0 the fragment target.
    SetProgramParameter(scene, 1, vertex, 1, 2, 3, 4);
    SetProgramParameter(scene, 0, fragment, 5, 6, 7, 8);
    float got[4];
    local(GL_VERTEX_PROGRAM_ARB, vertex, got);
    EXPECT_EQ(got[0], 1.0f);
    // The first and last components are enough to show that the four numbers arrive in order.
    EXPECT_EQ(got[3], 4.0f);
    local(GL_FRAGMENT_PROGRAM_ARB, fragment, got);
    EXPECT_EQ(got[0], 5.0f);
    EXPECT_EQ(got[3], 8.0f);

    // Handle -1, or programs off: nothing at all.
    SetProgramParameter(scene, 1, -1, 9, 9, 9, 9);
    scene->programsAvailable = 0;
    SetProgramParameter(scene, 1, vertex, 9, 9, 9, 9);
    // Switched on again before the checks, so the read-back below runs under normal conditions.
    scene->programsAvailable = 1;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The old 1 must still be there; a 9 would mean that one of the two ignored calls got through.
    local(GL_VERTEX_PROGRAM_ARB, vertex, got);
    EXPECT_EQ(got[0], 1.0f);

    // The commands: "vpparm" and "shadparm" for vertex, "fpparm" for fragment.
    int32_t result = 1;
    // The handle travels as a float in the first number and the four parameter values follow it.
    // Each command below sends a new value, 10, 11 and then 12, so an earlier one cannot pass for
    // it.
    EXPECT_EQ(ExecuteCommand(scene, 0, "vpparm", static_cast<float>(vertex), 10, 0, 0, 1, &result),
              0);
    local(GL_VERTEX_PROGRAM_ARB, vertex, got);
    EXPECT_EQ(got[0], 10.0f);
    EXPECT_EQ(
        ExecuteCommand(scene, 0, "shadparm", static_cast<float>(vertex), 11, 0, 0, 1, &result), 0);
    local(GL_VERTEX_PROGRAM_ARB, vertex, got);
    EXPECT_EQ(got[0], 11.0f);
    EXPECT_EQ(
        ExecuteCommand(scene, 0, "fpparm", static_cast<float>(fragment), 12, 0, 0, 1, &result), 0);
    local(GL_FRAGMENT_PROGRAM_ARB, fragment, got);
    EXPECT_EQ(got[0], 12.0f);
    EXPECT_EQ(result, 0);
    // Through the command as well, a handle of -1 is accepted, does nothing and raises no GL
    // error.
    EXPECT_EQ(ExecuteCommand(scene, 0, "fpparm", -1, 13, 0, 0, 1, &result), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ProgramTest, LoadAndAssignmentCommands) {
    Write("cmdv.vp", GOOD_VERTEX);
    Write("cmdf.fp", GOOD_FRAGMENT);
    Write("cmdg.frag", GLSL_FRAGMENT);
    int32_t vertex = 0, fragment = 0, glsl = 0;
    // The same load command serves all three kinds of file: it takes a bare name and gives the new
    // handle back as the result.
    EXPECT_EQ(ExecuteCommand(scene, 50, "cmdv", 0, 0, 0, 0, 0, &vertex), 0);
    EXPECT_EQ(ExecuteCommand(scene, 50, "cmdf", 0, 0, 0, 0, 0, &fragment), 0);
    EXPECT_EQ(ExecuteCommand(scene, 50, "cmdg", 0, 0, 0, 0, 0, &glsl), 0);
    ASSERT_GT(vertex, 0);
    ASSERT_GT(fragment, 0);
    // Without GLSL in the driver the third load cannot give a handle, so it is checked only where
    // GLSL exists.
    if (gExt.glCreateShader) {
        EXPECT_GT(glsl, 0);
    }

    cObject* object = render_test::AddQuad(scene, -300.0f);
    ASSERT_NE(object, nullptr);
    // The assignment commands name an object by its slot, and the rows below rely on this one
    // being in slot 0.
    ASSERT_EQ(scene->objects[0], object);
    int32_t result = 1;
    const struct {
        const char* name;
        // The rows run in order on one object, so the expected handles build up. The first four
        // change nothing, "vprog" then sets the vertex handle, "fprog" adds the fragment handle,
        // and "shader" writes its number into both.
        float index, id;
        int32_t vertexProgram, fragmentProgram;
    } cases[] = {
        {"vprog", 999, static_cast<float>(vertex), -1, -1},
        {"vprog", -1, static_cast<float>(vertex), -1, -1},
        {"vprog", 0, -1, -1, -1},
        {"vprog", 1, static_cast<float>(vertex), -1, -1},  // empty slot
        {"vprog", 0, static_cast<float>(vertex), vertex, -1},
        {"fprog", 0, static_cast<float>(fragment), vertex, fragment},
        {"shader", 0, static_cast<float>(fragment), fragment, fragment},
    };
    for (const auto& c : cases) {
        // A bad index, an empty slot and a handle of -1 still answer 0, so only the object's
        // fields show that nothing was done.
        EXPECT_EQ(ExecuteCommand(scene, 0, c.name, c.index, c.id, 0, 0, 0, &result), 0) << c.name;
        EXPECT_EQ(result, 0);
        EXPECT_EQ(object->vertexProgram, c.vertexProgram) << c.name << " " << c.index;
        EXPECT_EQ(object->fragmentProgram, c.fragmentProgram) << c.name << " " << c.index;
    }
    // The last row left a fragment handle in the vertex field, so a proper vertex handle is put
    // back.
    object->vertexProgram = vertex;

    // "glsl" takes the program from the second number.
    if (glsl > 0) {
        EXPECT_EQ(ExecuteCommand(scene, 0, "glsl", 0, 0, 0, 0, 0, &result), 0);
        GLint current = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        // Loading "cmdg" had made its program current, and a second number of 0 releases it.
        EXPECT_EQ(current, 0);
        // 77 in the first number must have no effect, since this command does not address an
        // object.
        EXPECT_EQ(ExecuteCommand(scene, 0, "glsl", 77, static_cast<float>(glsl), 0, 0, 0, &result),
                  0);
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        EXPECT_EQ(current, glsl);
        EXPECT_EQ(scene->glslProgram, static_cast<uint32_t>(glsl));
        // Leaves no program current at the end of the case.
        EXPECT_EQ(ExecuteCommand(scene, 0, "glsl", 0, 0, 0, 0, 0, &result), 0);
    }
}

// A loaded fragment program and a GLSL program decide the colour of an
// object drawn through them; the pass ends at rest.
TEST_F(ProgramTest, ObjectsDrawThroughTheirPrograms) {
    Write("green.fp", GOOD_FRAGMENT);
    Write("magenta.frag", GLSL_FRAGMENT);
    cObject* object = render_test::AddQuad(scene, -300.0f);
    ASSERT_NE(object, nullptr);
    // A mid grey that neither test program can produce, so each of the three pictures below is
    // told apart by its colour.
    render_test::SetGroupDiffuse(object, 0.5f, 0.5f, 0.5f, 1.0f);

    render_test::BeginView(scene, 0.0f);
    DrawObjectPass(scene, 0);
    // The baseline without any program, which shows that the quad covers the centre pixel.
    render_test::ExpectPixelNear(render_test::CentrePixel(scene), 0.5f, 0.5f, 0.5f);

    object->fragmentProgram = LoadArbProgram(scene, "green");
    ASSERT_GT(object->fragmentProgram, 0);
    render_test::BeginView(scene, 0.0f);
    DrawObjectPass(scene, 0);
    // The quad is still grey by its material, so green can only come from the loaded program.
    render_test::ExpectPixelNear(render_test::CentrePixel(scene), 0.0f, 1.0f, 0.0f);
    char what[128] = "";
    EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;

    // Returns instead of skipping, since the ARB half has already been checked and should count.
    if (!gExt.glCreateShader) return;
    // Removed so that the GLSL program alone decides the colour.
    object->fragmentProgram = -1;
    object->glslProgram = LoadGlslProgram(scene, "magenta");
    ASSERT_GT(object->glslProgram, 0);
    render_test::BeginView(scene, 0.0f);
    DrawObjectPass(scene, 0);
    render_test::ExpectPixelNear(render_test::CentrePixel(scene), 1.0f, 0.0f, 1.0f);
}

// A GLSL program made current by its load or by the scene's "glsl" stays
// current from frame to frame (it is part of the resting state) until
// something else calls glUseProgram: "glsl" again, or an object with a
// GLSL program of its own, whose draw ends with none.
TEST_F(ProgramTest, SceneGlslProgramStaysCurrentUntilSomethingElseIsUsed) {
    if (!gExt.glCreateShader) GTEST_SKIP() << "no GLSL";
    Write("red.frag", "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    Write("magenta.frag", GLSL_FRAGMENT);
    cObject* grey = render_test::AddQuad(scene, -300.0f);
    ASSERT_NE(grey, nullptr);
    render_test::SetGroupDiffuse(grey, 0.5f, 0.5f, 0.5f, 1.0f);
    // Runs the real loop until one frame is out, because an iteration may render nothing, and
    // returns the centre pixel of what was presented.
    const auto frameCentre = [this] {
        int rendered = 0;
        for (int i = 0; i < 200 && !rendered; ++i) rendered = RunLoopIteration();
        EXPECT_EQ(rendered, 1);
        // After the swap the finished picture may be in another buffer than the back one, so the
        // platform is asked which to read.
        glReadBuffer(PlatformPresentedBuffer());
        const render_test::cPixel centre = render_test::CentrePixel(scene);
        // The read buffer is put back before the resting state is checked, so the helper's own
        // change does not show up there.
        glReadBuffer(GL_BACK);
        char what[128] = "";
        EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
        return centre;
    };
    // Passes the handle as the second number and leaves the first at 0, which is how "glsl"
    // expects it.
    const auto command = [this](const char* name, float a1) {
        int32_t result = -2;
        EXPECT_EQ(ExecuteCommand(scene, 0, name, 0, a1, 0, 0, 0, &result), 0);
    };
    int32_t red = -1;
    ASSERT_EQ(ExecuteCommand(scene, 50, "red", 0, 0, 0, 0, 0, &red), 0);
    ASSERT_GT(red, 0);
    EXPECT_EQ(scene->glslProgram, static_cast<uint32_t>(red));
    // Three frames in a row, since a program that was dropped at the end of a frame would still
    // colour the first one.
    for (int frame = 0; frame < 3; ++frame)
        render_test::ExpectPixelNear(frameCentre(), 1.0f, 0.0f, 0.0f);

    // With no program current the quad has to return to its own grey.
    command("glsl", 0);
    render_test::ExpectPixelNear(frameCentre(), 0.5f, 0.5f, 0.5f);
    command("glsl", static_cast<float>(red));
    for (int frame = 0; frame < 3; ++frame)
        render_test::ExpectPixelNear(frameCentre(), 1.0f, 0.0f, 0.0f);
    // What glUseProgram would refuse changes nothing.
    for (float bad : {-1.0f, 4242.0f}) {
        // Neither number is the name of a live program. The command has to find that out without
        // raising a GL error, and must leave the red program in place.
        command("glsl", bad);
        EXPECT_EQ(scene->glslProgram, static_cast<uint32_t>(red));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    render_test::ExpectPixelNear(frameCentre(), 1.0f, 0.0f, 0.0f);

    // An object drawn through a program of its own ends the scene's: the
    // loaded magenta program is current until that object is drawn.
    cObject* own = render_test::AddQuad(scene, -300.0f, 20.0f);
    ASSERT_NE(own, nullptr);
    // This load makes magenta current in place of red, even before an object uses it.
    const int32_t magenta = LoadGlslProgram(scene, "magenta");
    ASSERT_GT(magenta, 0);
    own->glslProgram = magenta;
    // The pixel of this frame is not judged, because a quad drawn before the second one would
    // still be magenta. The frame is needed to end the scene's program.
    frameCentre();
    EXPECT_EQ(scene->glslProgram, 0u);
    const int w = scene->windowWidth, h = scene->windowHeight;
    frameCentre();
    glReadBuffer(PlatformPresentedBuffer());
    // The second quad covers the centre but not the point 40 pixels away, where the first quad
    // shows grey again now that the scene has no program of its own.
    render_test::ExpectPixelNear(render_test::ReadPixel(w / 2, h / 2), 1.0f, 0.0f, 1.0f);
    render_test::ExpectPixelNear(render_test::ReadPixel(w / 2, h / 2 + 40), 0.5f, 0.5f, 0.5f);
    glReadBuffer(GL_BACK);
}

}  // namespace

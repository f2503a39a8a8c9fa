// Programs made by the "load" command are numbered resources that outlive
// "cleanup"; DeleteLoadedPrograms frees those still alive, leaving the
// driver with no more programs than before and the built-in programs in
// place, also when objects already deleted theirs or one is current.
// Parameters reach only programs the engine made.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/programs.h"
#include "command/execute.h"
#include "engine_fixture.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "platform/platform.h"
#include "render_test_util.h"
#include "scene/render.h"
#include "texture_test_images.h"

namespace {

constexpr char VERTEX_TEXT[] =
    "!!ARBvp1.0\nOPTION ARB_position_invariant;\nMOV result.color, vertex.color;\nEND\n";
constexpr char FRAGMENT_TEXT[] = "!!ARBfp1.0\nMOV result.color, {0, 1, 0, 1};\nEND\n";
constexpr char GLSL_VERTEX[] = "void main() { gl_Position = ftransform(); }\n";
constexpr char GLSL_FRAGMENT[] = "void main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n";

// Names the engine's own loaders hand out stay well below this.
constexpr GLuint PROBED_NAMES = 512;

class LoadedProgramTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(data.path().empty());
        std::snprintf(scene->dataFolder, sizeof scene->dataFolder, "%s", data.path().c_str());
        isProgramArb =
            reinterpret_cast<PFNGLISPROGRAMARBPROC>(PlatformGetProcAddress("glIsProgramARB"));
        isProgram = reinterpret_cast<PFNGLISPROGRAMPROC>(PlatformGetProcAddress("glIsProgram"));
        isShader = reinterpret_cast<PFNGLISSHADERPROC>(PlatformGetProcAddress("glIsShader"));
        if (!scene->programsAvailable || !isProgramArb || !isProgram || !isShader ||
            !gExt.glCreateShader)
            GTEST_SKIP() << "the driver has no ARB or GLSL programs";
        Write("arb_v.vp", VERTEX_TEXT);
        Write("arb_f.fp", FRAGMENT_TEXT);
        Write("both.vert", GLSL_VERTEX);
        Write("both.frag", GLSL_FRAGMENT);
        Write("frag_only.frag", GLSL_FRAGMENT);
    }
    void TearDown() override {
        char what[128] = "";
        EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
        EngineTest::TearDown();
    }

    void Write(const std::string& name, const char* text) {
        ASSERT_TRUE(WriteBytes(data.File(name), text, std::strlen(text))) << name;
    }

    int32_t Run(uint8_t category, const char* name, float a0 = 0, float a1 = 0, float a2 = 0,
                float a3 = 0, float a4 = 0) {
        int32_t result = -2;
        EXPECT_EQ(ExecuteCommand(scene, category, name, a0, a1, a2, a3, a4, &result), 0) << name;
        return result;
    }
    int32_t Load(const char* name) { return Run(50, name); }
    void Cleanup() { Run(0, "cleanup"); }
    void Forget() { DeleteLoadedPrograms(scene); }

    // Every ARB program and GLSL program or shader among the probed names.
    int LiveNames() const {
        int live = 0;
        for (GLuint n = 1; n < PROBED_NAMES; ++n)
            live += (isProgramArb(n) ? 1 : 0) + (isProgram(n) ? 1 : 0) + (isShader(n) ? 1 : 0);
        return live;
    }
    bool BuiltInsAlive() const {
        for (int32_t id :
             {scene->normalMapProgram, scene->specularNormalMapProgram, scene->bumpOffsetProgram}) {
            if (id >= 0 && !isProgramArb(static_cast<GLuint>(id))) return false;
        }
        return true;
    }

    cTempDataFolder data;
    PFNGLISPROGRAMARBPROC isProgramArb = nullptr;
    PFNGLISPROGRAMPROC isProgram = nullptr;
    PFNGLISSHADERPROC isShader = nullptr;
};

TEST_F(LoadedProgramTest, LoadsOutliveCleanupAndAreFreedTogether) {
    const struct {
        const char* name;
        bool glsl;
    } cases[] = {{"arb_v", false}, {"arb_f", false}, {"both", true}, {"frag_only", true}};
    const int before = LiveNames();
    for (int round = 0; round < 3; ++round) {
        for (const auto& c : cases) {
            std::vector<int32_t> ids;
            for (int i = 0; i < 4; ++i) {
                ids.push_back(Load(c.name));
                const GLuint id = static_cast<GLuint>(ids.back());
                ASSERT_GT(ids.back(), 0) << c.name;
                EXPECT_TRUE(c.glsl ? isProgram(id) : isProgramArb(id)) << c.name;
            }
            Cleanup();
            for (int32_t id : ids) {
                const GLuint name = static_cast<GLuint>(id);
                EXPECT_TRUE(c.glsl ? isProgram(name) : isProgramArb(name)) << c.name << " " << id;
            }
            Forget();
            for (int32_t id : ids) {
                const GLuint name = static_cast<GLuint>(id);
                EXPECT_FALSE(c.glsl ? isProgram(name) : isProgramArb(name)) << c.name << " " << id;
            }
            EXPECT_EQ(LiveNames(), before) << c.name << " round " << round;
        }
    }
    EXPECT_TRUE(BuiltInsAlive());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Objects delete the programs they were given, so names get freed and
// handed out again before the others are freed; the program made current
// by the scene's "glsl" command goes too, and the built-in programs stay.
TEST_F(LoadedProgramTest, FreeingAfterObjectsFreedTheirPrograms) {
    const int before = LiveNames();
    for (int round = 0; round < 3; ++round) {
        cObject* object = render_test::AddQuad(scene, -300.0f);
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(scene->objects[0], object);
        const int32_t vertex = Load("arb_v");
        const int32_t glsl = Load("both");
        ASSERT_GT(vertex, 0);
        ASSERT_GT(glsl, 0);
        Run(1, "vprog", 0, static_cast<float>(vertex));
        Run(1, "glsl", 0, static_cast<float>(glsl));
        Run(51, "cObject", 0);
        EXPECT_FALSE(isProgramArb(static_cast<GLuint>(vertex)));
        EXPECT_FALSE(isProgram(static_cast<GLuint>(glsl)));

        // The names just freed may come back here.
        const int32_t fragment = Load("arb_f");
        const int32_t current = Load("frag_only");
        ASSERT_GT(fragment, 0);
        ASSERT_GT(current, 0);
        Run(0, "glsl", 0, static_cast<float>(current));
        Cleanup();
        Forget();
        EXPECT_FALSE(isProgramArb(static_cast<GLuint>(fragment)));
        EXPECT_FALSE(isProgram(static_cast<GLuint>(current)));
        GLint inUse = -1;
        glGetIntegerv(GL_CURRENT_PROGRAM, &inUse);
        EXPECT_EQ(inUse, 0);
        EXPECT_EQ(LiveNames(), before) << "round " << round;
        EXPECT_TRUE(BuiltInsAlive());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Binding a name nobody made would create an empty program there that no
// cleanup knows of: such handles are left alone, the engine's own are set.
TEST_F(LoadedProgramTest, ParametersOnlyReachProgramsTheEngineMade) {
    const int32_t stale = Load("arb_v");
    ASSERT_GT(stale, 0);
    Forget();
    const int before = LiveNames();
    for (const char* command : {"vpparm", "fpparm", "shadparm"}) {
        for (int32_t handle : {stale, 300, 4242, 1 << 20, -5}) {
            Run(0, command, static_cast<float>(handle), 1, 2, 3, 4);
            EXPECT_FALSE(isProgramArb(static_cast<GLuint>(handle))) << command << " " << handle;
        }
    }
    EXPECT_EQ(LiveNames(), before);
    while (glGetError() != GL_NO_ERROR) {
    }

    const int32_t vertex = Load("arb_v");
    ASSERT_GT(vertex, 0);
    Run(0, "vpparm", static_cast<float>(vertex), 7, 8, 9, 10);
    const auto localParameter = reinterpret_cast<PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC>(
        PlatformGetProcAddress("glGetProgramLocalParameterfvARB"));
    ASSERT_NE(localParameter, nullptr);
    float got[4] = {};
    gExt.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, static_cast<GLuint>(vertex));
    localParameter(GL_VERTEX_PROGRAM_ARB, 0, got);
    gExt.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
    EXPECT_EQ(got[0], 7.0f);
    EXPECT_EQ(got[3], 10.0f);
    Forget();
}

// A name loaded again answers the program it made, as a texture is found
// by name: thousands of loads make one program. Objects given it share it;
// it is deleted with the last of them (never while another draws with it),
// and the next load makes a new one. The built-in programs given to an
// object outlive it.
TEST_F(LoadedProgramTest, ANameLoadedAgainAnswersItsProgram) {
    const int before = LiveNames();
    for (const char* name : {"arb_v", "arb_f", "both", "frag_only"}) {
        const int32_t first = Load(name);
        ASSERT_GT(first, 0) << name;
        const int live = LiveNames();
        for (int i = 0; i < 300; ++i) ASSERT_EQ(Load(name), first) << name;
        EXPECT_EQ(LiveNames(), live) << name;
    }
    Forget();

    cObject* a = render_test::AddQuad(scene, -300.0f);
    cObject* b = render_test::AddQuad(scene, -300.0f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const int32_t vertex = Load("arb_v");
    const int32_t glsl = Load("both");
    for (float object : {0.0f, 1.0f}) {
        Run(1, "vprog", object, static_cast<float>(vertex));
        Run(1, "glsl", object, static_cast<float>(Load("both")));
    }
    EXPECT_EQ(b->glslProgram, glsl);
    Run(51, "cObject", 0);
    EXPECT_TRUE(isProgramArb(static_cast<GLuint>(vertex)));
    EXPECT_TRUE(isProgram(static_cast<GLuint>(glsl)));
    EXPECT_EQ(Load("arb_v"), vertex);
    Run(51, "cObject", 1);
    EXPECT_FALSE(isProgramArb(static_cast<GLuint>(vertex)));
    EXPECT_FALSE(isProgram(static_cast<GLuint>(glsl)));
    // A new program, which draws.
    const int32_t again = Load("both");
    ASSERT_GT(again, 0);
    EXPECT_TRUE(isProgram(static_cast<GLuint>(again)));
    cObject* c = render_test::AddQuad(scene, -300.0f);
    ASSERT_NE(c, nullptr);
    c->glslProgram = again;
    render_test::BeginView(scene, 0.0f);
    DrawObjectPass(scene, 0);
    render_test::ExpectPixelNear(render_test::CentrePixel(scene), 1.0f, 0.0f, 1.0f);

    if (scene->normalMapProgram > 0) {
        Run(1, "vprog", 0, static_cast<float>(scene->normalMapProgram));
        Run(51, "cObject", 0);
        EXPECT_TRUE(BuiltInsAlive());
    }
    Cleanup();
    Forget();
    EXPECT_EQ(LiveNames(), before);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

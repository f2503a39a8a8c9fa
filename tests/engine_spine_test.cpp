// The engine spine: defaults, extension flags, pacing, fps, stereo views,
// failed start-up and the close paths.
#include <GL/gl.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/platform.h"
#include "gl/gl_extensions.h"
#include "app/input.h"
#include "app/scene_context.h"
#include "assets/image_reader.h"
#include "physics/rigid_body.h"
#include "registry/registry.h"
#include "assets/texture.h"
#include "physics/physics_world.h"
#include "engine_fixture.h"

namespace {

// One row serves two tests: the constructed column is checked on a bare scene, the started column
// on the fixture's running engine. Double is wide enough to carry the integer, key code and float
// fields alike.
struct FieldCase {
    const char* name;
    double constructed;  // after construction and Reset
    double started;      // after StartEngine (windowed test engine)
};

// Turns a table name into the scene member it stands for, widened to double. Each new row in
// DEFAULTS needs a branch here; dotted or indexed names such as cameraScale.y pick one array
// element.
double Field(const cScene* s, const std::string& name) {
    if (name == "wantFps") return s->wantFps;
    if (name == "frameInterval") return s->frameInterval;
    if (name == "fullscreenWindow") return s->fullscreenWindow;
    if (name == "textureSizeLimit") return s->textureSizeLimit;
    if (name == "moveSpeed") return s->moveSpeed;
    if (name == "turnSpeed") return s->turnSpeed;
    if (name == "eyeAngle") return s->eyeAngle;
    if (name == "eyeOffset") return s->eyeOffset;
    if (name == "textureFilter") return s->textureFilter;
    if (name == "stereo") return s->stereo;
    if (name == "trilinear") return s->trilinear;
    if (name == "vsync") return s->vsync;
    if (name == "samples") return s->samples;
    if (name == "environmentMaps") return s->environmentMaps;
    if (name == "shadowsEnabled") return s->shadowsEnabled;
    if (name == "fogOn") return s->fogOn;
    if (name == "flareDepthTest") return s->flareDepthTest;
    if (name == "lightmaps") return s->lightmaps;
    if (name == "keyboardControl") return s->keyboardControl;
    if (name == "focus") return s->focus;
    if (name == "fov") return s->fov;
    if (name == "spinAzimuth") return s->spinAzimuth;
    if (name == "cameraScale.y") return s->cameraScale[1];
    if (name == "drawMode") return s->drawMode;
    if (name == "fogStart") return s->fogStart;
    if (name == "fogEnd") return s->fogEnd;
    if (name == "farClip") return s->farClip;
    if (name == "nearClip") return s->nearClip;
    if (name == "clearColor.a") return s->clearColor[3];
    if (name == "clearColor.r") return s->clearColor[0];
    if (name == "fadeAlpha") return s->fadeAlpha;
    if (name == "fadeColor.g") return s->fadeColor[1];
    if (name == "normalMapProgram") return s->normalMapProgram;
    if (name == "bumpOffsetProgram") return s->bumpOffsetProgram;
    if (name == "keyQuit") return s->keyQuit;
    if (name == "keyForward") return s->keyForward;
    if (name == "keyInfo") return s->keyInfo;
    if (name == "objectCount") return s->objectCount;
    if (name == "unusedCount") return s->unusedCount;
    if (name == "modelview[0]") return s->modelviewMatrix[0];
    if (name == "running") return s->running;
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and a number that no row expects is returned.
    ADD_FAILURE() << "unknown field " << name;
    return -12345;
}

// Values after construction, and after start-up of the windowed test engine.
const FieldCase DEFAULTS[] = {
    {"wantFps", 1000, 1000},        {"frameInterval", 0, 0},
    {"fullscreenWindow", 0, 0},     {"textureSizeLimit", 0, 0},
    {"moveSpeed", 10, 10},          {"turnSpeed", 1, 1},
    {"eyeAngle", 0.3, 0.3},         {"eyeOffset", 0.4, 0.4},
    {"textureFilter", 6, 6},        {"stereo", 0, 1},
    {"trilinear", 1, 1},            {"vsync", 0, 1},
    {"samples", 2, 2},              {"environmentMaps", 1, 1},
    {"shadowsEnabled", 1, 1},       {"fogOn", 0, 0},
    {"flareDepthTest", 1, 1},       {"lightmaps", 1, 1},
    {"keyboardControl", 0, 1},      {"focus", -1, -1},
    {"fov", 60, 60},                {"spinAzimuth", 90, 90},
    {"cameraScale.y", 1, 1},        {"drawMode", 4, 4},
    {"fogStart", 1, 1},             {"fogEnd", 1, 1},
    {"farClip", 80000, 80000},      {"nearClip", 1, 1},
    {"clearColor.a", 1, 1},         {"clearColor.r", 0, 0},
    {"fadeAlpha", 1, 1},            {"fadeColor.g", 1, 1},
    {"normalMapProgram", -1, -1},   {"bumpOffsetProgram", -1, -1},
    {"keyQuit", VD_VK_ESCAPE, VD_VK_ESCAPE}, {"keyForward", VD_VK_UP, VD_VK_UP},
    {"keyInfo", 'F', 'F'},          {"objectCount", 0, 0},
    {"unusedCount", 0, 0},          {"modelview[0]", 1, 1},
    {"running", 0, 1},
};

}  // namespace

// Needs no window or GL context: the scene is built and reset directly, so the values seen here
// are those that hold before start-up changes them.
TEST(EngineSpine, DefaultsAfterConstruction) {
    cScene* constructed = new cScene();
    ResetScene(constructed);
    // The comparison is made in float. A member holding 0.3f widens to about 0.300000012, which
    // would differ from the table's 0.3 if both were compared as doubles.
    for (const FieldCase& c : DEFAULTS)
        EXPECT_FLOAT_EQ(Field(constructed, c.name), c.constructed) << c.name;
    EXPECT_STREQ(constructed->dataFolder, "/");
    EXPECT_EQ(constructed->window, nullptr);
    EXPECT_EQ(constructed->objects[998], nullptr);
    EXPECT_NE(constructed->dynamicsWorld, nullptr);
    // No ShutdownEngine runs for a scene made by hand, so the physics world and the image library
    // reference are given back here, before the delete.
    DestroyPhysicsWorld(constructed);
    ReleaseImageLibrary();
    delete constructed;
}

// A second reset gives back what the first made: the records in the
// tables, the physics world and the image library reference (the
// sanitizer build reports anything lost).
TEST(EngineSpine, ResetTwiceLeaksNothing) {
    // The count is taken first and later checks are relative to it, so the test does not depend on
    // what else in the process holds a reference.
    const int references = ImageLibraryReferences();
    cScene* s = new cScene();
    ResetScene(s);
    // The object, its rigid body and the flare give the second reset something to release. The
    // index must be 0 because the table is empty, and the next line uses it to reach the object.
    const int object = CreateObject(s, nullptr);
    ASSERT_EQ(object, 0);
    ASSERT_EQ(AddRigidBody(s->objects[object], 1.0f, 1), 1);
    ASSERT_EQ(CreateFlare(s), 0);
    ResetScene(s);
    // Two resets must leave one reference, not two: the second gives back the first's before or
    // after taking its own.
    EXPECT_EQ(ImageLibraryReferences(), references + 1);
    EXPECT_EQ(s->objectCount, 0);
    EXPECT_EQ(s->flareCount, 0);
    EXPECT_EQ(s->objects[0], nullptr);
    ASSERT_NE(s->dynamicsWorld, nullptr);
    // The body added above must not turn up in the world that exists after the second reset. The
    // assertion before this guards the dereference.
    EXPECT_EQ(s->dynamicsWorld->getNumCollisionObjects(), 0);
    DestroyPhysicsWorld(s);
    ReleaseImageLibrary();
    EXPECT_EQ(ImageLibraryReferences(), references);
    delete s;
}

// Gives the tests that need a live engine a suite of their own. GoogleTest does not let TEST and
// TEST_F share a suite name, which is why the engine-free tests use other names.
class EngineSpineTest : public EngineTest {};

// Start-up is expected to change stereo, vsync, keyboardControl and running from 0 to 1; the other
// rows outside the two programs keep their constructed values.
TEST_F(EngineSpineTest, DefaultsAfterStartUp) {
    for (const FieldCase& c : DEFAULTS) {
        // The built-in programs are made at start-up: the driver names them.
        if (c.name == std::string("normalMapProgram") || c.name == std::string("bumpOffsetProgram"))
            EXPECT_GT(Field(scene, c.name), 0) << c.name;
        else
            EXPECT_FLOAT_EQ(Field(scene, c.name), c.started) << c.name;
    }
    EXPECT_EQ(scene->windowWidth, 320);
    EXPECT_EQ(scene->windowHeight, 200);
    // The fixture sets a size but no position, so these two values pin where start-up places the
    // window when the test does not say.
    EXPECT_EQ(scene->windowX, 360);
    EXPECT_EQ(scene->windowY, 140);
    EXPECT_NE(scene->glContext, nullptr);
    EXPECT_STREQ(PlatformGetWindowTitle(scene->window), "Vandrel");
    const std::string data = scene->dataFolder;
    // The last five characters are split off and the rest must equal the program folder. The path
    // has to be at least five characters long, or the unsigned subtraction wraps and substr
    // throws.
    EXPECT_EQ(data.substr(data.size() - 5), "Data/");
    EXPECT_EQ(data.substr(0, data.size() - 5), scene->programFolder);
    // The resting GL state after window creation.
    GLint front = 0, depthFunc = 0, shade = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    // GL itself starts with GL_CCW, GL_LESS and GL_SMOOTH, and with culling and normalizing off,
    // so these checks fail if start-up skips its state set-up.
    EXPECT_EQ(front, GL_CW);
    EXPECT_EQ(depthFunc, GL_LEQUAL);
    EXPECT_EQ(shade, GL_FLAT);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_NORMALIZE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

// The refused call must also leave gScene alone, since TearDown shuts down whatever engine is
// current.
TEST_F(EngineSpineTest, StartingTwiceIsRefused) {
    EXPECT_FALSE(StartEngine(Options()));
    EXPECT_EQ(gScene, scene);
}

// Every extension the capability rules test, with the flags that must
// be cleared when the driver lacks it.
TEST_F(EngineSpineTest, MissingExtensionsClearTheirFlags) {
    // Stands for a driver that offers everything under test; each case below takes one name out of
    // it.
    const std::string all =
        "GL_ARB_fragment_program GL_ARB_vertex_program GL_ARB_multitexture GL_ARB_multisample "
        "GL_NV_multisample_filter_hint GL_EXT_texture_filter_anisotropic "
        "GL_EXT_texture_compression_s3tc GL_ARB_texture_env_combine GL_ARB_texture_env_dot3 "
        "GL_EXT_secondary_color";
    struct Case {
        const char* missing;
        int programs, multisample, anisotropic, anisotropy, compression, normalMaps;
    };
    // The empty first row is the control. Programs need both the vertex and the fragment
    // extension, and normal maps need those two plus combine, dot3 and secondary colour. Without
    // GL_ARB_vertex_program, for instance, programs and normalMaps drop to 0 while multisample
    // stays 1 and anisotropy stays 2.
    const Case cases[] = {
        {"", 1, 1, 1, 2, 1, 1},
        {"GL_ARB_fragment_program", 0, 1, 1, 2, 1, 0},
        {"GL_ARB_vertex_program", 0, 1, 1, 2, 1, 0},
        {"GL_ARB_multisample", 1, 0, 1, 2, 1, 1},
        {"GL_EXT_texture_filter_anisotropic", 1, 1, 0, 0, 1, 1},
        {"GL_EXT_texture_compression_s3tc", 1, 1, 1, 2, 0, 1},
        {"GL_ARB_texture_env_combine", 1, 1, 1, 2, 1, 0},
        {"GL_ARB_texture_env_dot3", 1, 1, 1, 2, 1, 0},
        {"GL_EXT_secondary_color", 1, 1, 1, 2, 1, 0},
    };
    for (const Case& c : cases) {
        std::string extensions = all;
        if (c.missing[0]) {
            const size_t at = extensions.find(c.missing);
            ASSERT_NE(at, std::string::npos);
            // Only the name goes, so two blanks are left side by side; the parser has to accept
            // runs of white space.
            extensions.erase(at, std::strlen(c.missing));
        }
        // The flags are requests that loading may clear but does not raise. They are set again for
        // each case, or a flag cleared by one row would still be 0 in the next.
        scene->programsAvailable = scene->multisample = scene->anisotropic = 1;
        scene->anisotropy = 2;
        scene->compressionAvailable = scene->normalMaps = 1;
        // Drops the entry points of the previous pass, so the null checks below speak for this
        // case alone.
        ClearExtensions();
        LoadExtensionsFrom(scene, extensions.c_str(), 1);
        SCOPED_TRACE(c.missing);
        EXPECT_EQ(scene->programsAvailable, c.programs);
        EXPECT_EQ(scene->multisample, c.multisample);
        // Asks GL itself, as the scene flag could be right while multisampling was left in the
        // wrong state.
        EXPECT_EQ(glIsEnabled(GL_MULTISAMPLE_ARB), c.multisample ? GL_TRUE : GL_FALSE);
        EXPECT_EQ(scene->anisotropic, c.anisotropic);
        EXPECT_EQ(scene->anisotropy, c.anisotropy);
        EXPECT_EQ(scene->compressionAvailable, c.compression);
        EXPECT_EQ(scene->normalMaps, c.normalMaps);
        EXPECT_EQ(gExt.glGenProgramsARB != nullptr, c.programs == 1);
        // The entry point follows the whole feature, not its own extension: with only
        // GL_ARB_texture_env_dot3 missing, secondary colour is still offered but the pointer must
        // stay null.
        EXPECT_EQ(gExt.glSecondaryColor3fv != nullptr, c.normalMaps == 1);
        // Neither buffer objects nor framebuffers are named in the list above, so these two
        // pointers must be loaded whatever the list says.
        EXPECT_NE(gExt.glGenBuffersARB, nullptr);
        EXPECT_NE(gExt.glGenFramebuffers, nullptr);
    }
    // Without multitexturing or swap control their entry points stay null;
    // flags the engine did not ask for are never set.
    ClearExtensions();
    scene->compressionAvailable = 0;
    LoadExtensionsFrom(scene, "GL_EXT_texture_compression_s3tc", 0);
    EXPECT_EQ(gExt.glActiveTextureARB, nullptr);
    EXPECT_EQ(gExt.wglSwapIntervalEXT, nullptr);
    EXPECT_EQ(scene->compressionAvailable, 0);
}

TEST(EngineSpineExtensions, NamesAreMatchedWhole) {
    // The rows cover a longer name that starts with a known one, the same followed by the real
    // name, a name cut short, a wrong prefix, mixed white space, two names run together, and an
    // empty or null list.
    const struct {
        const char* extensions;
        uint8_t cubeMap, multitexture, multisample;
    } cases[] = {
        {"GL_ARB_texture_cube_map_array", 0, 0, 0},
        {"GL_ARB_texture_cube_map", 1, 0, 0},
        {"GL_ARB_texture_cube_map_array GL_ARB_texture_cube_map", 1, 0, 0},
        {"GL_ARB_texture_cube_ma GL_ARB_multitexture_plus XGL_ARB_multisample", 0, 0, 0},
        {"  GL_ARB_multitexture\t\nGL_ARB_multisample  ", 0, 1, 1},
        {"GL_ARB_multisampleGL_ARB_multitexture", 0, 0, 0},
        {"", 0, 0, 0},
        {nullptr, 0, 0, 0},
    };
    for (const auto& c : cases) {
        cGLOffered offered;
        // Every flag starts as 1, so an expected 0 proves that the parser cleared it, even for a
        // null list. Filling the bytes this way requires the struct to stay plain data.
        std::memset(&offered, 1, sizeof offered);
        ParseExtensionNames(c.extensions, &offered);
        SCOPED_TRACE(c.extensions ? c.extensions : "(null)");
        EXPECT_EQ(offered.textureCubeMap, c.cubeMap);
        EXPECT_EQ(offered.multitexture, c.multitexture);
        EXPECT_EQ(offered.multisample, c.multisample);
        EXPECT_EQ(offered.textureEnvDot3, 0);
    }
}

namespace {

// Shared with the sink below, which is a plain function and has no object in which to keep its
// lines.
std::vector<std::string> sLogged;

// Puts the level in front of the text so that one string comparison checks both: 1 marks the info
// lines, 0 the debug line.
void KeepLine(int level, const char* line) {
    sLogged.push_back(std::to_string(level) + " " + line);
}

}  // namespace

// A feature the driver cannot back is said once, at the info level, with
// the names it missed; --verbose lists the extensions in use once.
TEST_F(EngineSpineTest, MissingExtensionsAreReportedOnce) {
    // Level and sink are shared by the whole process. They are put back before the comparison, and
    // nothing between can leave the test early.
    const int level = GetLogLevel();
    SetLogLevel(LOG_DEBUG);
    SetLogSink(KeepLine);
    // The fixture's start-up may already have said some of these messages; unless that is
    // forgotten, they would be held back here.
    ClearLogOnce();
    sLogged.clear();
    scene->programsAvailable = scene->multisample = scene->anisotropic = 1;
    scene->normalMaps = scene->environmentMaps = 1;
    // With compression not requested, its missing extension must go unreported: it is absent from
    // the offered names and from the expected lines.
    scene->compressionAvailable = 0;
    // The cube_map_array entry must not pass for GL_ARB_texture_cube_map. Combine is offered, so
    // the normal map message may name only the two extensions that are really missing.
    const char* offered =
        "GL_ARB_fragment_program GL_ARB_vertex_program GL_ARB_multitexture "
        "GL_ARB_texture_env_combine GL_ARB_texture_cube_map_array";
    // The second pass must add no line. The list of extensions in use, which does not hinge on a
    // cleared flag, would otherwise appear twice.
    for (int i = 0; i < 2; ++i) {
        ClearExtensions();
        LoadExtensionsFrom(scene, offered, 1);
    }
    SetLogSink(nullptr);
    SetLogLevel(level);
    // The whole vector is compared, so order counts too. GL_ARB_texture_env_combine is missing
    // from the last line although offered, because normal maps are off.
    const std::vector<std::string> expected = {
        "1 multisampling off: GL_ARB_multisample not offered",
        "1 anisotropic filtering off: GL_EXT_texture_filter_anisotropic not offered",
        "1 normal maps off: GL_ARB_texture_env_dot3 and GL_EXT_secondary_color not offered",
        "1 cube maps off: GL_ARB_texture_cube_map not offered",
        "0 GL extensions in use: GL_ARB_multitexture GL_ARB_vertex_program "
        "GL_ARB_fragment_program swap control",
    };
    EXPECT_EQ(sLogged, expected);
}

TEST_F(EngineSpineTest, TextureSizeLimitIsLoweredToTheDriverMaximum) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const struct {
        // Zero and negative limits pass through unchanged, and 64 is below the driver's maximum.
        // The 32000 still fits the 16-bit field and is cut: with a maximum of 16384 it becomes
        // 16384.
        int limit, expected;
    } cases[] = {{0, 0}, {64, 64}, {-256, -256}, {32000, maxSize}};
    for (const auto& c : cases) {
        scene->textureSizeLimit = static_cast<int16_t>(c.limit);
        LoadExtensions();
        EXPECT_EQ(scene->textureSizeLimit, c.expected) << c.limit;
    }
}

// Runs without an engine: the test moves the clock by hand, so the elapsed times are exact and do
// not depend on the machine's speed.
TEST(EngineSpinePacing, IntervalFollowsTheMeasuredRateAt30) {
    cScene* s = new cScene();
    s->wantFps = 30;
    // elapsed ms between frames -> expected interval change
    const struct {
        uint32_t elapsed;
        int expectedInterval;
    } steps[] = {
        {10, 1}, {10, 2}, {20, 3},   // 100 and 50 fps: above 30, grow
        {33, 3},                     // 1000/33 = 30.3 -> 30: no change
        {50, 2}, {50, 1}, {50, 0},   // 20 fps: shrink
        {50, 0},                     // never below 0
        {0, 0},                      // no time passed counts as slow
    };
    // Both ticks start equal, so the first step measures exactly its own 10 ms.
    s->lastFrameTick = 5000;
    s->frameClock = 5000;
    // The steps form one sequence and cannot be reordered, as each interval grows from the one
    // before: 0, then 1, 2, 3, 3, 2, 1, 0, 0, 0. The last step also covers an elapsed time of 0,
    // which must not reach the division.
    for (const auto& step : steps) {
        s->frameClock += step.elapsed;
        AdjustPacing(s);
        EXPECT_EQ(s->frameInterval, step.expectedInterval) << step.elapsed;
        EXPECT_EQ(s->lastFrameTick, s->frameClock);
    }
    // 100 or more switches pacing off and leaves the last tick alone.
    s->wantFps = 100;
    // Starting from 7 shows that the interval is set to 0 at once; lowering it by one step would
    // leave 6.
    s->frameInterval = 7;
    const uint32_t last = s->lastFrameTick;
    s->frameClock += 5;
    AdjustPacing(s);
    EXPECT_EQ(s->frameInterval, 0);
    EXPECT_EQ(s->lastFrameTick, last);
    DestroyPhysicsWorld(s);
    ReleaseImageLibrary();
    delete s;
}

TEST(EngineSpinePacing, FpsIsTheFramesCountedBeforeTheCurrentOne) {
    cScene* s = new cScene();
    s->secondStart = 10000;
    s->frameClock = 10000;
    // The 25 frames end at 11000, exactly 1000 ms after secondStart, and a second closes only when
    // more than that has passed. The 26th frame, at 11040, closes it: fps becomes 25, the count
    // restarts at 0 and that frame is counted in neither second.
    for (int i = 0; i < 25; ++i) {
        s->frameClock += 40;  // 25 frames span exactly 1000 ms: not yet more
        CountFrame(s);
    }
    EXPECT_EQ(s->fps, 0);
    EXPECT_EQ(s->frameCount, 25);
    s->frameClock += 40;
    CountFrame(s);
    EXPECT_EQ(s->fps, 25);
    EXPECT_EQ(s->frameCount, 0);
    EXPECT_EQ(s->secondStart, s->frameClock);
    DestroyPhysicsWorld(s);
    ReleaseImageLibrary();
    delete s;
}

TEST_F(EngineSpineTest, StereoDrawsTwoHalfWidthViews) {
    ASSERT_EQ(scene->stereo, 1);
    const int64_t before = RenderedViewCount();
    int rendered = 0;
    // An iteration returns 0 when its frame is not yet due, so it is repeated until one is drawn,
    // with a bound of 200.
    for (int i = 0; i < 200 && !rendered; ++i) rendered = RunLoopIteration();
    ASSERT_EQ(rendered, 1);
    EXPECT_EQ(RenderedViewCount() - before, 2);

    // Each eye owns its half: fill each eye's viewport with its own colour.
    const int half = scene->windowWidth / 2;
    // The right eye is filled first. If the left eye's viewport then reached beyond x = 160, its
    // green would cover the red and the last checks would fail.
    const struct {
        int right;
        float color[3];
        int viewportX;
    } eyes[] = {{1, {1, 0, 0}, half}, {0, {0, 1, 0}, 0}};
    // Blue is neither eye's colour, so a half that was not filled shows up in the pixel checks.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    // The rectangle below winds counter-clockwise, and with GL_CW as the front face it would count
    // as back-facing.
    glDisable(GL_CULL_FACE);
    for (const auto& eye : eyes) {
        SetUpEye(scene, eye.right);
        EXPECT_EQ(scene->viewport[0], eye.viewportX);
        EXPECT_EQ(scene->viewport[2], half);
        EXPECT_EQ(scene->viewport[3], scene->windowHeight);
        glMatrixMode(GL_PROJECTION);
        // With both matrices at identity, the rectangle from -1 to 1 covers exactly the current
        // viewport. The eye's own projection is saved around this and restored after the draw.
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glColor3fv(eye.color);
        glRectf(-1, -1, 1, 1);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    unsigned char left[4], right[4];
    // The samples lie in the middle of each half: x = 80 and x = 240 at a width of 320, far from
    // the seam at 160.
    glReadPixels(half / 2, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels(half + half / 2, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_EQ(left[1], 255);
    EXPECT_EQ(left[0], 0);
    EXPECT_EQ(right[0], 255);
    EXPECT_EQ(right[1], 0);
}

TEST_F(EngineSpineTest, MonoDrawsOneViewClearedToTheClearColour) {
    scene->stereo = 0;
    scene->clearColor[0] = 0.0f;
    // The colour goes straight to GL, and the frame has to clear with it as it stands. Green 0.3 x
    // 255 = 76.5 and blue 0.5 x 255 = 127.5 give the 77 and 128 below, with 1 allowed for
    // rounding.
    glClearColor(0.0f, 0.3f, 0.5f, 0.0f);
    const int64_t before = RenderedViewCount();
    int rendered = 0;
    for (int i = 0; i < 200 && !rendered; ++i) rendered = RunLoopIteration();
    ASSERT_EQ(rendered, 1);
    EXPECT_EQ(RenderedViewCount() - before, 1);
    // The presented frame, wherever this driver keeps it.
    glReadBuffer(PlatformPresentedBuffer());
    unsigned char pixel[4];
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glReadBuffer(GL_BACK);
    EXPECT_NEAR(pixel[1], 77, 1);
    EXPECT_NEAR(pixel[2], 128, 1);
}

namespace {

// Runs the loop until it stops, with a bound so a fault cannot hang.
int RunUntilStopped() {
    // Iterations that only wait for their frame count towards the 500 as well. The result is 1
    // once the engine has stopped and 0 if the bound ran out first.
    for (int i = 0; i < 500 && gScene->running; ++i) RunLoopIteration();
    return gScene->running ? 0 : 1;
}

}  // namespace

TEST_F(EngineSpineTest, EscapeEndsTheLoop) {
    // Asserted so that a key which could not be injected is not mistaken for a loop that ignores
    // it.
    ASSERT_TRUE(PlatformInjectKey(scene->window, "Escape", 1));
    EXPECT_TRUE(RunUntilStopped());
}

TEST_F(EngineSpineTest, EscapeWorksWithKeyboardControlOff) {
    // Start-up leaves this at 1; the quit key must work without it.
    scene->keyboardControl = 0;
    ASSERT_TRUE(PlatformInjectKey(scene->window, "Escape", 1));
    EXPECT_TRUE(RunUntilStopped());
}

TEST_F(EngineSpineTest, CloseButtonEndsTheLoop) {
    ASSERT_TRUE(PlatformInjectClose(scene->window));
    EXPECT_TRUE(RunUntilStopped());
    // The window itself lives until shutdown.
    EXPECT_NE(scene->window, nullptr);
}

TEST_F(EngineSpineTest, BatchModeClosesAfterItsFrames) {
    // A second StartEngine is refused while an engine lives, so the fixture's goes first. The
    // scene member is stale from here on, hence gScene below; TearDown shuts down the new engine.
    ShutdownEngine();
    EngineOptions options = Options();
    options.frames = 5;
    ASSERT_TRUE(StartEngine(options));
    EXPECT_EQ(RunMainLoop(), 5);
    EXPECT_EQ(gScene->running, 0);
}

TEST(EngineSpineFailure, FailedWindowCreationShutsDownCleanly) {
    // Another window is already open: opening the engine's fails the way a
    // refused window does, after the video system started.
    PlatformWindowRequest other = {};
    other.title = "Other";
    other.width = 64;
    other.height = 48;
    other.colorBits = 24;
    PlatformOpened opened;
    // This window is not closed by hand. The ShutdownEngine further down has to clear it away too,
    // or the second start would be refused like the first.
    ASSERT_TRUE(PlatformOpenWindow(&other, &opened));
    EngineOptions options;
    options.windowed = 1;
    options.buildDemo = 0;
    EXPECT_FALSE(StartEngine(options));
    // A failed start still leaves a scene behind, stopped, so the main loop returns at once with 0
    // frames and the caller must still call ShutdownEngine.
    ASSERT_NE(gScene, nullptr);
    EXPECT_EQ(gScene->running, 0);
    EXPECT_EQ(RunMainLoop(), 0);
    ShutdownEngine();
    EXPECT_EQ(gScene, nullptr);
    // Everything was released: the engine starts again normally.
    ASSERT_TRUE(StartEngine(options));
    EXPECT_NE(gScene->glContext, nullptr);
    ShutdownEngine();
}

TEST_F(EngineSpineTest, AFrameThatIsNotDueIsSkipped) {
    // Pacing is off at the default rate: every iteration draws.
    EXPECT_EQ(BeginFrame(), 1);
    // Each BeginFrame that returns 1 is paired with an EndFrame; after a 0 there is no frame to
    // end.
    EndFrame();
    // An interval that reaches past the clock: the iteration only waits.
    scene->wantFps = 30;
    // The rate of 30 turns pacing on, and the next frame is then due 100000 ms after this tick,
    // far later than the call below.
    scene->lastFrameTick = PlatformGetTickCount();
    scene->frameInterval = 100000;
    EXPECT_EQ(BeginFrame(), 0);
    scene->frameInterval = 0;
    scene->lastFrameTick = 0;
    EXPECT_EQ(BeginFrame(), 1);
    EndFrame();
    // A stopped engine draws nothing.
    scene->running = 0;
    // The frame before this one was due with the same pacing values, so the stopped flag alone
    // accounts for the 0.
    EXPECT_EQ(BeginFrame(), 0);
}

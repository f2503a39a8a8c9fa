// The resting GL state: every pass of a frame, the text and outline drawing
// and the texture uploads return to it, and a leaked state is named. The
// frame's counters of draws, state changes and triangles.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "assets/text.h"
#include "assets/texture.h"
#include "engine_fixture.h"
#include "gl/gl_draw.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "render_test_util.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/overlay.h"
#include "scene/render.h"
#include "texture_test_images.h"

namespace {

using render_test::AddQuad;
using render_test::BeginView;
using render_test::SetGroupDiffuse;

// "" when GL rests, else the first leak.
std::string Leak() {
    // The buffer starts with text that no finding uses, so a check that reports a leak without
    // writing its name shows up as "untouched" instead of as stray stack bytes.
    // CheckRestingGLState returns nonzero at rest, which becomes the empty string here.
    char what[128] = "untouched";
    return CheckRestingGLState(what, sizeof what) ? std::string() : std::string(what);
}

// The new program stays bound to its target on return, but the target is not enabled here. GL
// takes the source by length, so the terminator is not passed. A syntax error in the text raises a
// GL error, which BuildVariedScene picks up with its closing glGetError.
GLuint ArbProgram(GLenum target, const char* source) {
    GLuint program = 0;
    gExt.glGenProgramsARB(1, &program);
    gExt.glBindProgramARB(target, program);
    gExt.glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB,
                            static_cast<GLsizei>(std::strlen(source)), source);
    return program;
}

// Both stages hand the vertex colour straight through and ftransform() uses the fixed-function
// matrices, so an object drawn with this program keeps its own place and colour. The program is
// linked but not put in use; the caller stores its name in the object.
GLuint GlslProgram() {
    const char* vertex = "void main() { gl_FrontColor = gl_Color; gl_Position = ftransform(); }";
    const char* fragment = "void main() { gl_FragColor = gl_Color; }";
    const GLuint program = gExt.glCreateProgram();
    for (const auto& [type, source] :
         {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint shader = gExt.glCreateShader(type);
        gExt.glShaderSource(shader, 1, &source, nullptr);
        gExt.glCompileShader(shader);
        gExt.glAttachShader(program, shader);
        // A shader deleted while attached is merely marked: GL keeps it until the program lets go
        // of it. Deleting here, before the link, therefore leaves no shader name to track.
        gExt.glDeleteShader(shader);
    }
    gExt.glLinkProgram(program);
    return program;
}

// Adds a scene builder to the engine fixture, for tests that need many kinds of object state in
// one frame. The builder uses ASSERT macros, and those return from the builder alone, so a test
// that calls it has to look at HasFatalFailure() before it goes on.
class GLStateTest : public EngineTest {
protected:
    // White 64 x 64, uploaded as the engine's buffers are.
    int16_t WhiteTexture() {
        const std::vector<uint8_t> white(64 * 64 * 3, 255);
        return TextureFromPixels(scene, white.data(), 64, 64, GL_REPEAT);
    }

    // A quad of every kind of object state a pass could leave behind, all in
    // view, one after another along -z.
    void BuildVariedScene() {
        // The fog range spans the quads below: they start at 400 units and step back by 10, which
        // ends at 540 at the farthest, well between 100 and 5000.
        scene->fogStart = 100.0f;
        scene->fogEnd = 5000.0f;
        ApplyFogAndClear();
        scene->alphaThreshold = 0.25f;
        ASSERT_EQ(CreateLight(scene), 0);
        SetLightPosition(scene->lights[0], 0.0f, 0.0f, 100.0f);
        SetLightEnabled(scene->lights[0], 1);
        const int16_t texture = WhiteTexture();
        ASSERT_GT(texture, 0);

        float z = -400.0f;
        // Moves z on after each quad, so no two share a depth and each lies 10 units behind the
        // one before. Passing false reverses the vertex order, which the quads with WINDING_NONE
        // and WINDING_CW use.
        auto next = [&](bool counterClockwise = true) {
            cObject* object = AddQuad(scene, z, 50.0f, counterClockwise);
            z -= 10.0f;
            return object;
        };
        cObject* lit = next();
        ASSERT_NE(lit, nullptr);
        // Lighting and smooth shading both differ from rest, where GL_LIGHTING is off and the
        // shade model is not GL_SMOOTH, so drawing this quad gives the pass something to put back.
        lit->unlit = 0;
        lit->smooth = 1;
        lit->surfaces[0].faceGroups[0].baseTexture = texture;

        cObject* twoSided = next(false);
        ASSERT_NE(twoSided, nullptr);
        // At rest culling is on, the alpha test is off and depth writes are on. This quad asks for
        // the opposite of all three at once.
        twoSided->winding = WINDING_NONE;
        twoSided->alphaTest = 1;
        twoSided->depthWrite = 0;
        twoSided->smooth = 0;

        cObject* clockwise = next(false);
        ASSERT_NE(clockwise, nullptr);
        clockwise->winding = WINDING_CW;
        clockwise->fog = 1;
        clockwise->unlit = 0;

        // Nine quads, one for each blend mode from 2 to 10. Their diffuse alpha of 0.75 does not
        // move them to the transparent pass: the frame test expects that pass to add the two
        // triangles of the glass quad and nothing else.
        for (int32_t mode = 2; mode <= 10; ++mode) {
            cObject* blended = next();
            ASSERT_NE(blended, nullptr);
            blended->surfaces[0].blendMode = mode;
            SetGroupDiffuse(blended, 0.5f, 0.25f, 1.0f, 0.75f);
        }

        cObject* glass = next();
        ASSERT_NE(glass, nullptr);
        // Sets this quad apart for the transparent pass, which the frame test checks by its
        // triangle count. A second quad made transparent like this would break the expected
        // difference of 2.
        SetAlpha(glass, 0.5f);
        glass->surfaces[0].faceGroups[0].baseTexture = texture;

        if (scene->programsAvailable && gExt.glGenProgramsARB) {
            cObject* programmed = next();
            ASSERT_NE(programmed, nullptr);
            const GLuint vertex = ArbProgram(GL_VERTEX_PROGRAM_ARB,
                                             "!!ARBvp1.0\n"
                                             "PARAM mvp[4] = { state.matrix.mvp };\n"
                                             "DP4 result.position.x, mvp[0], vertex.position;\n"
                                             "DP4 result.position.y, mvp[1], vertex.position;\n"
                                             "DP4 result.position.z, mvp[2], vertex.position;\n"
                                             "DP4 result.position.w, mvp[3], vertex.position;\n"
                                             "MOV result.color, program.local[0];\n"
                                             "END\n");
            const GLuint fragment = ArbProgram(
                GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n");
            // The middle argument selects the program kind: 1 for the vertex program, 0 for the
            // fragment program. Swapping them would hand a program to the wrong target.
            SetPrograms(programmed, 1, static_cast<int32_t>(vertex));
            SetPrograms(programmed, 0, static_cast<int32_t>(fragment));
            programsMade = 1;
        }
        if (gExt.glCreateProgram && gExt.glUseProgram) {
            cObject* shaded = next();
            ASSERT_NE(shaded, nullptr);
            shaded->glslProgram = static_cast<int32_t>(GlslProgram());
            programsMade += 1;
        }
        // The last one belongs to the overlay, in window pixels.
        cObject* overlaid = AddQuad(scene, 0.0f, 20.0f, false);
        ASSERT_NE(overlaid, nullptr);
        SetPosition(overlaid, 100.0f, 60.0f, 0.0f);
        overlaid->winding = WINDING_CW;
        // The overlay takes its objects from the end of the list, so this quad has to be added
        // last. Another AddQuad after it would become the overlay object in its place.
        scene->overlayObjectCount = 1;
        // Covers the whole setup, program text included. Reading the error also clears it, so an
        // error found at the end of a test comes from the drawing and not from here.
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    int programsMade = 0;
};

// Draws nothing, so it checks the baseline the other tests build on: if this one fails, a leak
// reported elsewhere may date from start-up and not from the pass it names.
TEST_F(GLStateTest, StartUpLeavesTheRestingState) { EXPECT_EQ(Leak(), ""); }

TEST_F(GLStateTest, EveryPassOfAFrameReturnsToRest) {
    BuildVariedScene();
    // A failed ASSERT inside BuildVariedScene ends that function but not this test. Without this
    // line the passes would run on a half-built scene and objects[0] might not be there.
    if (HasFatalFailure()) return;
    BeginView(scene);
    SendLightPositions(scene);

    DrawObjectPass(scene, 0);
    // Even where no programs are offered the pass has twelve quads: lit, two-sided, clockwise and
    // nine blended. That makes 24 triangles, so the bound of 20 holds on every driver, and a pass
    // that skipped the blended ones would fail.
    EXPECT_GT(scene->trianglesDrawn, 20) << "the opaque pass drew the scene";
    EXPECT_EQ(Leak(), "") << "after the opaque pass";
    // trianglesDrawn keeps adding up from pass to pass, so what a single pass drew is found by
    // taking the count before it and comparing afterwards.
    const int32_t opaque = scene->trianglesDrawn;
    DrawObjectPass(scene, 1);
    EXPECT_EQ(scene->trianglesDrawn, opaque + 2) << "the transparent pass drew the glass";
    EXPECT_EQ(Leak(), "") << "after the transparent pass";
    AdditivePass();
    EXPECT_EQ(Leak(), "") << "after the additive pass";

    for (int32_t mode = 1; mode <= 4; ++mode) {
        scene->geometryMode = mode;
        const int32_t before = scene->trianglesDrawn;
        GeometryDisplayPass();
        // Labels are text and add triangles, while outlines are line runs and add none. The count
        // can therefore prove that something was drawn in modes 2 and 3, but it says nothing about
        // modes 1 and 4, where the leak check stands alone.
        if (mode == 2 || mode == 3) {
            EXPECT_GT(scene->trianglesDrawn, before) << "labels drawn";
        }
        EXPECT_EQ(Leak(), "") << "after the geometry display in mode " << mode;
    }

    scene->infoOverlay = 1;
    const int32_t before = scene->trianglesDrawn;
    OverlayPass();
    // The overlay quad accounts for two triangles. More than two means the info line was drawn as
    // well, so a missing quad or a missing line of text is not hidden so easily.
    EXPECT_GT(scene->trianglesDrawn, before + 2) << "overlay object and info line drawn";
    EXPECT_EQ(Leak(), "") << "after the overlay";

    DrawText(5, 5, 0, 1, 1, "Resting?", 1, 1, 1, 1);
    EXPECT_EQ(Leak(), "") << "after text";
    DrawBoxOutline(scene->objects[0]->worldBox);
    EXPECT_EQ(Leak(), "") << "after a box outline";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateTest, WholeFramesReturnToRestInStereoAndMono) {
    BuildVariedScene();
    if (HasFatalFailure()) return;
    scene->infoOverlay = 1;
    scene->geometryMode = 1;
    for (const uint8_t stereo : {1, 0}) {
        scene->stereo = stereo;
        int rendered = 0;
        // An iteration may return without having rendered, so up to 200 are tried and the loop
        // stops at the first that reports a frame. Leak() then sees the state that frame left. If
        // none renders, the ASSERT below fails instead of the test hanging.
        for (int i = 0; i < 200 && !rendered; ++i) rendered = RunLoopIteration();
        ASSERT_EQ(rendered, 1);
        EXPECT_EQ(Leak(), "") << (stereo ? "stereo" : "mono") << " frame";
    }
}

// The geometry display keeps its look: the first outline of a frame covers
// the scene, outlines after a label add to it.
TEST_F(GLStateTest, OutlinesAfterALabelAddToTheScene) {
    cObject* object = AddQuad(scene, -500.0f, 100.0f);
    ASSERT_NE(object, nullptr);
    // The object's box is 150 to a side of the centre and the surface's is 100, both flat at z =
    // -500. The two outlines so fall on different pixels and can be told apart by colour.
    const float surfaceLow[3] = {-100, -100, -500}, surfaceHigh[3] = {100, 100, -500};
    const float objectLow[3] = {-150, -150, -500}, objectHigh[3] = {150, 150, -500};
    WriteBoxCorners(object->surfaces[0].worldBox, surfaceLow, surfaceHigh);
    WriteBoxCorners(object->worldBox, objectLow, objectHigh);
    // The clear colour of 0.5 gives grey of about 128 in each channel. The quad itself is not
    // drawn, since no object pass runs; its boxes are all that the geometry display needs.
    BeginView(scene, 0.5f);
    scene->geometryMode = 1;
    GeometryDisplayPass();
    EXPECT_EQ(Leak(), "");

    // Four bytes a pixel make each row a multiple of 4, so the default pack alignment adds no
    // padding and the pixels can be walked in steps of 4.
    std::vector<unsigned char> pixels(static_cast<size_t>(scene->windowWidth) *
                                      scene->windowHeight * 4);
    glReadPixels(0, 0, scene->windowWidth, scene->windowHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    // Allows 3 steps either way, since 0.5 of 255 is 127.5 and a driver may round it up or down.
    auto near = [](int value, int want) { return value >= want - 3 && value <= want + 3; };
    int green = 0, yellow = 0, other = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (near(r, 128) && near(g, 128) && near(b, 128)) continue;  // background
        // Red and blue at 0 mean that the grey beneath was replaced or covered. Had the line been
        // added, both channels would still hold at least 128.
        if (near(r, 0) && near(g, 128) && near(b, 0)) {
            ++green;  // surface outline over grey
        } else if (near(r, 255) && near(g, 255) && near(b, 128)) {
            // Blue keeps the 128 of the background while red and green have risen to 255, where GL
            // clamps the sum. A covering line could not leave red and green full with the grey
            // still in blue.
            ++yellow;  // object outline added to grey
        } else {
            ++other;  // the label, and lines drawn some other way
        }
    }
    EXPECT_GT(green, 100) << "the first outline covers the scene";
    EXPECT_GT(yellow, 100) << "the outline after the label adds to the scene";
    // The label's own pixels land here, so some are expected. The bound of a quarter of the green
    // count catches outlines drawn in a third way.
    EXPECT_LT(other, green / 4);
}

TEST_F(GLStateTest, TextureUploadsReturnToRest) {
    cTempDataFolder data;
    ASSERT_FALSE(data.path().empty());
    snprintf(scene->dataFolder, sizeof(scene->dataFolder), "%s", data.path().c_str());
    // Neither 100 nor 60 is a power of two and the sides differ, so with the limit of 32 set below
    // this image has to be rescaled before it is uploaded.
    ASSERT_TRUE(WriteTestImage(data.File("odd.png"), 100, 60, 24, SolidColour(1, 2, 3)));
    ASSERT_TRUE(WriteTestImage(data.File("grey_BUMP.png"), 64, 64, 8, SolidColour(90, 0, 0)));
    for (const char* face : {"_right", "_left", "_top", "_bottom", "_back", "_front"})
        ASSERT_TRUE(WriteTestImage(data.File(std::string("room") + face + ".png"), 64, 64, 24,
                                   SolidColour(4, 5, 6)));
    // A row of 3 RGB pixels is 9 bytes. At the resting unpack alignment of 4, GL would step 12
    // bytes a row and read 4 x 12 + 9 = 57 bytes from a buffer of 45, so this size depends on how
    // the upload handles alignment.
    const std::vector<uint8_t> pixels(3 * 5 * 3, 7);
    const struct {
        const char* what;
        std::function<bool()> upload;
    } uploads[] = {
        {"a file, scaled to a square",
         [&] {
             scene->textureSizeLimit = 32;
             const bool ok = LoadTexture(scene, "odd", GL_REPEAT) > 0;
             // Put back before returning, whether or not the load worked, so the limit applies to
             // this upload alone and not to the entries after it.
             scene->textureSizeLimit = 0;
             return ok;
         }},
        {"a bump pair", [&] { return LoadBumpPair(scene, "grey_BUMP") > 0; }},
        {"a cube map",
         [&] { return !gExt.offered.textureCubeMap || LoadCubeMap(scene, "room", 0) > 0; }},
        {"a pixel buffer of odd width",
         [&] { return TextureFromPixels(scene, pixels.data(), 3, 5, GL_CLAMP) > 0; }},
        {"a 2D render target", [&] { return RecreateRenderTarget(scene, 200, 0); }},
        {"a cube render target", [&] { return RecreateRenderTarget(scene, 201, 1); }},
    };
    // The leak check follows every upload, so the message names the one at fault. Where cube maps
    // are not offered that entry returns true without loading and its leak check just repeats the
    // one before.
    for (const auto& u : uploads) {
        EXPECT_TRUE(u.upload()) << u.what;
        EXPECT_EQ(Leak(), "") << "after " << u.what;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateTest, ALeakedStateIsNamed) {
    // Needs both the offered flag and the entry point, because the cases for units 1 and 2 call
    // through the pointer. Cases that do not apply still sit in the table but are skipped before
    // any call.
    const bool units = gExt.offered.multitexture && gExt.glActiveTextureARB;
    const bool combine = gExt.offered.textureEnvCombine != 0;
    auto unit = [](int n) { gExt.glActiveTextureARB(GL_TEXTURE0_ARB + n); };
    // A call made on unit 1 (also for client arrays), unit 0 selected after it.
    auto onUnitOne = [](std::function<void()> call) {
        // The call is captured by value: onUnitOne's parameter is gone by the time the returned
        // function runs from the table.
        return [call] {
            // GL keeps two separate unit selectors. Enables and texture environment calls follow
            // the first, the texture coordinate array follows the second, so both are switched to
            // let one wrapper serve either kind of call.
            gExt.glActiveTextureARB(GL_TEXTURE1_ARB);
            gExt.glClientActiveTextureARB(GL_TEXTURE1_ARB);
            call();
            // Unit 0 must be selected again on both sides, or the selector itself would be a
            // second departure from rest and could be the one named.
            gExt.glActiveTextureARB(GL_TEXTURE0_ARB);
            gExt.glClientActiveTextureARB(GL_TEXTURE0_ARB);
        };
    };
    // Without an undo, RestoreRestingGLState must put the state back.
    struct Case {
        // Compared as a whole string, so the wording of a finding, its number format and the "on
        // unit 1" ending are fixed by this table. Changing a message in the check means changing
        // it here.
        const char* expected;
        bool applies;
        std::function<void()> leak;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"GL_BLEND is on", true, [] { glEnable(GL_BLEND); }, nullptr},
        {"GL_BLEND_DST is GL_ONE", true, [] { glBlendFunc(GL_SRC_ALPHA, GL_ONE); }, nullptr},
        {"GL_BLEND_SRC is GL_DST_COLOR", true,
         [] { glBlendFunc(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA); }, nullptr},
        {"GL_DEPTH_TEST is off", true, [] { glDisable(GL_DEPTH_TEST); }, nullptr},
        {"GL_DEPTH_FUNC is GL_LESS", true, [] { glDepthFunc(GL_LESS); }, nullptr},
        {"GL_DEPTH_WRITEMASK is off", true, [] { glDepthMask(GL_FALSE); }, nullptr},
        {"GL_CULL_FACE is off", true, [] { glDisable(GL_CULL_FACE); }, nullptr},
        {"GL_FRONT_FACE is GL_CCW", true, [] { glFrontFace(GL_CCW); }, nullptr},
        {"GL_CULL_FACE_MODE is GL_FRONT", true, [] { glCullFace(GL_FRONT); }, nullptr},
        {"GL_POLYGON_MODE of front faces is GL_LINE", true,
         [] { glPolygonMode(GL_FRONT, GL_LINE); }, nullptr},
        {"GL_ALPHA_TEST is on", true, [] { glEnable(GL_ALPHA_TEST); }, nullptr},
        {"GL_LIGHTING is on", true, [] { glEnable(GL_LIGHTING); }, nullptr},
        {"GL_FOG is on", true, [] { glEnable(GL_FOG); }, nullptr},
        {"GL_STENCIL_TEST is on", true, [] { glEnable(GL_STENCIL_TEST); }, nullptr},
        // Only the pass that draws into part of a target switches it, and off again.
        {"GL_SCISSOR_TEST is on", true, [] { SetScissorTest(1); }, [] { SetScissorTest(0); }},
        {"GL_COLOR_MATERIAL is off", true, [] { glDisable(GL_COLOR_MATERIAL); }, nullptr},
        {"GL_SHADE_MODEL is GL_SMOOTH", true, [] { glShadeModel(GL_SMOOTH); }, nullptr},
        {"GL_COLOR_WRITEMASK is off", true,
         [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); }, nullptr},
        {"GL_STENCIL_FUNC is GL_NOTEQUAL", true, [] { glStencilFunc(GL_NOTEQUAL, 0, ~0u); },
         nullptr},
        {"GL_STENCIL_REF is 1", true, [] { glStencilFunc(GL_ALWAYS, 1, ~0u); }, nullptr},
        {"GL_STENCIL_VALUE_MASK is 0x1", true, [] { glStencilFunc(GL_ALWAYS, 0, 1); }, nullptr},
        {"GL_STENCIL_PASS_DEPTH_PASS is GL_INCR", true,
         [] { glStencilOp(GL_KEEP, GL_KEEP, GL_INCR); }, nullptr},
        {"GL_STENCIL_PASS_DEPTH_FAIL is GL_DECR", true,
         [] { glStencilOp(GL_KEEP, GL_DECR, GL_KEEP); }, nullptr},
        {"GL_POLYGON_MODE of back faces is GL_LINE", true,
         [] { glPolygonMode(GL_BACK, GL_LINE); }, nullptr},
        {"GL_VERTEX_ARRAY is on", true, [] { glEnableClientState(GL_VERTEX_ARRAY); }, nullptr},
        {"GL_NORMAL_ARRAY is on", true, [] { glEnableClientState(GL_NORMAL_ARRAY); }, nullptr},
        {"GL_COLOR_ARRAY is on", true, [] { glEnableClientState(GL_COLOR_ARRAY); }, nullptr},
        {"GL_TEXTURE_COORD_ARRAY is on", true,
         [] { glEnableClientState(GL_TEXTURE_COORD_ARRAY); }, nullptr},
        {"GL_COMBINE_RGB is GL_SUBTRACT", combine,
         [] { glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_SUBTRACT_ARB); }, nullptr},
        {"GL_SOURCE1_RGB is GL_CONSTANT", combine,
         [] { glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_CONSTANT_ARB); }, nullptr},
        {"GL_RGB_SCALE is 4", combine, [] { glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 4.0f); },
         nullptr},
        {"GL_TEXTURE_ENV_COLOR is (0.5, 0, 0, 1)", combine,
         [] {
             // GL copies the four floats during the call, so a local array is enough. The finding
             // prints them in short form: 0.0f appears as 0.
             const float color[4] = {0.5f, 0.0f, 0.0f, 1.0f};
             glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, color);
         },
         nullptr},
        {"GL_TEXTURE_2D is off", true, [] { glDisable(GL_TEXTURE_2D); }, nullptr},
        {"GL_TEXTURE_GEN_S is on", true, [] { glEnable(GL_TEXTURE_GEN_S); }, nullptr},
        {"GL_TEXTURE_CUBE_MAP is on", gExt.offered.textureCubeMap != 0,
         [] { glEnable(GL_TEXTURE_CUBE_MAP); }, nullptr},
        {"GL_TEXTURE_ENV_MODE is GL_REPLACE", true,
         [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE); }, nullptr},
        {"GL_MATRIX_MODE is GL_PROJECTION", true, [] { glMatrixMode(GL_PROJECTION); }, nullptr},
        {"GL_VERTEX_PROGRAM_ARB is on", gExt.offered.vertexProgram != 0,
         [] { glEnable(GL_VERTEX_PROGRAM_ARB); }, nullptr},
        {"GL_FRAGMENT_PROGRAM_ARB is on", gExt.offered.fragmentProgram != 0,
         [] { glEnable(GL_FRAGMENT_PROGRAM_ARB); }, nullptr},
        {"GL_ACTIVE_TEXTURE is unit 1", units, [&] { unit(1); }, nullptr},
        {"GL_CLIENT_ACTIVE_TEXTURE is unit 2", units,
         [] { gExt.glClientActiveTextureARB(GL_TEXTURE2_ARB); }, nullptr},
        {"GL_MODELVIEW_STACK_DEPTH is 2", true, [] { glPushMatrix(); }, [] { glPopMatrix(); }},
        {"GL_UNPACK_ALIGNMENT is 1", true, [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); },
         [] { glPixelStorei(GL_UNPACK_ALIGNMENT, 4); }},
        {"GL_RED_SCALE is 0.5", true, [] { glPixelTransferf(GL_RED_SCALE, 0.5f); },
         [] { glPixelTransferf(GL_RED_SCALE, 1.0f); }},
        {"GL_MULTISAMPLE is off", scene->multisample && gExt.offered.multisample,
         [] { glDisable(GL_MULTISAMPLE_ARB); }, [] { glEnable(GL_MULTISAMPLE_ARB); }},
        {"GL_TEXTURE_2D is on on unit 1", units, onUnitOne([] { glEnable(GL_TEXTURE_2D); }),
         onUnitOne([] { glDisable(GL_TEXTURE_2D); })},
        {"GL_TEXTURE_ENV_MODE is GL_ADD on unit 1", units,
         onUnitOne([] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD); }),
         onUnitOne([] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); })},
        {"GL_TEXTURE_COORD_ARRAY is on on unit 1", units,
         onUnitOne([] { glEnableClientState(GL_TEXTURE_COORD_ARRAY); }),
         onUnitOne([] { glDisableClientState(GL_TEXTURE_COORD_ARRAY); })},
        {"GL_COMBINE_RGB is GL_DOT3_RGB on unit 1", units && combine,
         onUnitOne([] { glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_DOT3_RGB_ARB); }),
         onUnitOne([] { glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE); })},
    };
    // The check names the first leak it meets, so a state already off its rest here would be
    // reported in place of the one a case sets.
    ASSERT_EQ(Leak(), "");
    for (const Case& c : cases) {
        if (!c.applies) continue;
        c.leak();
        EXPECT_EQ(Leak(), c.expected);
        if (c.undo) {
            // Cases with an undo, such as the matrix stack, the pixel store and unit 1, put the
            // state back themselves and make no claim that RestoreRestingGLState would do it.
            c.undo();
        } else {
            RestoreRestingGLState();
        }
        // Also protects the next case, which has to start from rest for its own leak to be the
        // first one found.
        EXPECT_EQ(Leak(), "") << "after putting back " << c.expected;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLStateTest, TheFindingFitsTheCallersBuffer) {
    glEnable(GL_BLEND);
    // Room for seven characters and the terminator, so "GL_BLEND is on" is cut to "GL_BLEN".
    char small[8];
    // Filled with a letter so that a missing terminator shows: the comparison would not stop after
    // seven characters by luck of a zero already there.
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(CheckRestingGLState(small, sizeof small), 0);
    EXPECT_STREQ(small, "GL_BLEN");
    // A null buffer with size 0 asks for the verdict alone. Blending is still on, so the answer is
    // 0 here and turns to 1 after the restore below.
    EXPECT_EQ(CheckRestingGLState(nullptr, 0), 0);
    EXPECT_EQ(CheckRestingGLState(small, 0), 0);
    RestoreRestingGLState();
    EXPECT_EQ(CheckRestingGLState(nullptr, 0), 1);
}

// Two quads of two triangles each: what a pass, text, outlines and whole
// frames hand to GL is known.
TEST_F(GLStateTest, CountersOfAKnownScene) {
    ASSERT_NE(AddQuad(scene, -400.0f), nullptr);
    ASSERT_NE(AddQuad(scene, -410.0f), nullptr);
    BeginView(scene);
    // Once first: what start-up never set counts as a change the first time.
    DrawObjectPass(scene, 0);

    ResetGLCounters();
    DrawObjectPass(scene, 0);
    // A copy, because ResetGLCounters clears the global before the second pass is compared with
    // it.
    const cGLCounters first = gGLCounters;
    EXPECT_EQ(first.drawCalls, 2);
    EXPECT_EQ(first.triangles, 4);
    EXPECT_GT(first.stateChanges, 0);
    // The same pass from the rest the last one left changes as much again.
    ResetGLCounters();
    DrawObjectPass(scene, 0);
    EXPECT_EQ(gGLCounters.drawCalls, 2);
    EXPECT_EQ(gGLCounters.triangles, 4);
    // Equal counts show that the pass ended at the same rest it began from. Had it left a state
    // changed, the second run would have needed a different number of changes.
    EXPECT_EQ(gGLCounters.stateChanges, first.stateChanges);

    // A text is one draw of two triangles a glyph; an outline five line runs.
    ResetGLCounters();
    const int32_t before = scene->trianglesDrawn;
    DrawText(5, 5, 0, 1, 1, "Hi!", 1, 1, 1, 1);
    EXPECT_EQ(gGLCounters.drawCalls, 1);
    // The three glyphs should make six triangles. The scene's running total and the GL counter are
    // kept side by side, and this holds them to the same figure for text.
    EXPECT_EQ(gGLCounters.triangles, scene->trianglesDrawn - before);
    ResetGLCounters();
    DrawBoxOutline(scene->objects[0]->worldBox);
    EXPECT_EQ(gGLCounters.drawCalls, 5);
    EXPECT_EQ(gGLCounters.triangles, 0);

    // Only a setter call that changes what GL holds counts.
    RestoreRestingGLState();
    ResetGLCounters();
    // Traced from rest: the first SetBlend(1) counts 1 and its repeat 0. The first
    // SetBlendFunction counts 1, though both factors change, and its repeat 0. The restore undoes
    // the two, which makes 4.
    SetBlend(1);
    SetBlend(1);
    SetBlendFunction(GL_ONE, GL_ONE);
    SetBlendFunction(GL_ONE, GL_ONE);
    RestoreRestingGLState();
    EXPECT_EQ(gGLCounters.stateChanges, 4) << "two changes and their two undos";
    EXPECT_EQ(gGLCounters.drawCalls, 0);

    // The loop starts each frame's counts afresh.
    for (const uint8_t stereo : {0, 1}) {
        scene->stereo = stereo;
        // A marker far above what a frame draws: if the loop did not clear the counters, the total
        // would be over 1000 instead of 2 or 4.
        gGLCounters.drawCalls = 1000;
        int rendered = 0;
        for (int i = 0; i < 200 && !rendered; ++i) rendered = RunLoopIteration();
        ASSERT_EQ(rendered, 1);
        // Stereo draws the scene once for each eye, so the two quads give 4 draws and 8 triangles
        // against 2 and 4 in mono.
        const int views = stereo ? 2 : 1;
        EXPECT_EQ(gGLCounters.drawCalls, 2 * views) << (stereo ? "stereo" : "mono");
        EXPECT_EQ(gGLCounters.triangles, 4 * views) << (stereo ? "stereo" : "mono");
    }
}

// Triangles each primitive mode makes of a vertex count.
TEST(GLCounters, TrianglesOfEachMode) {
    // Needs no GL context, as the count is plain arithmetic. Leftover vertices are dropped: 7 in
    // GL_TRIANGLES make 2, and 3 in GL_QUADS make none. Fans, strips and polygons give the count
    // less 2, so 5 make 3. A quad strip of 6 has two quads, hence 4. Lines and negative counts
    // give 0.
    const struct {
        GLenum mode;
        int64_t count, triangles;
    } cases[] = {
        {GL_TRIANGLES, 6, 2},      {GL_TRIANGLES, 7, 2},       {GL_QUADS, 8, 4},
        {GL_QUADS, 3, 0},          {GL_TRIANGLE_FAN, 5, 3},    {GL_TRIANGLE_STRIP, 4, 2},
        {GL_TRIANGLE_STRIP, 2, 0}, {GL_QUAD_STRIP, 6, 4},      {GL_POLYGON, 5, 3},
        {GL_LINES, 6, 0},          {GL_LINE_STRIP, 5, 0},      {GL_TRIANGLES, -3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrianglesOf(c.mode, c.count), c.triangles) << c.mode << " " << c.count;
    }
}

// A program the object uses is switched off again at the end of its pass.
TEST_F(GLStateTest, ProgramsEndWithTheirPass) {
    if (!gExt.glCreateProgram || !gExt.glUseProgram) GTEST_SKIP() << "no GLSL programs";
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    object->glslProgram = static_cast<int32_t>(GlslProgram());
    SetGroupDiffuse(object, 0.0f, 1.0f, 0.0f, 1.0f);
    BeginView(scene);
    DrawObjectPass(scene, 0);
    // Proves that the object was drawn in its green before the state is checked. A pass that
    // skipped it would return to rest as well, and the leak check alone would not notice.
    render_test::ExpectPixelNear(render_test::CentrePixel(scene), 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(Leak(), "");
}

}  // namespace

// Object drawing: frustum tests, blend tables, the full and plain draws
// against a real GL context, and a picture of a lit scene of OBJ models.
#include <FreeImage.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "command/execute.h"
#include "core/transform.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "assets/texture.h"
#include "engine_fixture.h"
#include "platform/platform.h"
#include "render_test_util.h"
#include "scene/light.h"
#include "scene/render.h"

namespace {

using render_test::AddQuad;
using render_test::BeginView;
using render_test::CentrePixel;
using render_test::cPixel;
using render_test::ExpectPixelNear;
using render_test::SetGroupDiffuse;

// The box -10 < x, y, z < 10 as six inward planes.
void CubePlanes(float planes[6][4]) {
    // Each row is a, b, c, d, and a point is inside when ax + by + cz + d is above 0. The first
    // row reads -x + 10 > 0, so x = 9.9 gives 0.1 and passes, while x = 10 gives 0 and fails.
    const float table[6][4] = {{-1, 0, 0, 10}, {1, 0, 0, 10}, {0, 1, 0, 10},
                               {0, -1, 0, 10}, {0, 0, -1, 10}, {0, 0, 1, 10}};
    // The size is taken from the local table because the planes parameter is really a pointer,
    // whose sizeof would copy far too little.
    std::memcpy(planes, table, sizeof table);
}

// Only turns the argument order round, with the corners last, so that the calls below read as
// input, then output.
void BoxCorners(const float lo[3], const float hi[3], float corners[8][3]) {
    WriteBoxCorners(corners, lo, hi);
}

TEST(RenderFrustum, PointMustBeStrictlyInsideEveryPlane) {
    float planes[6][4];
    CubePlanes(planes);
    const struct {
        float p[3];
        int inside;
    } cases[] = {
        {{0, 0, 0}, 1},     {{9.9f, -9.9f, 9.9f}, 1},
        {{10, 0, 0}, 0},    // on the first plane: value 0 is outside
        {{0, 0, -10}, 0},   // on the last plane
        {{11, 0, 0}, 0},    {{0, 0, 50}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PointInPlanes(planes, c.p), c.inside) << c.p[0] << " " << c.p[1] << " " << c.p[2];
    }
}

// A box is rejected only when all eight corners are on or outside the same plane. The test errs
// towards keeping: a box near an edge of the frustum can pass without touching it, which costs a
// draw but never drops a visible object.
TEST(RenderFrustum, BoxNeedsACornerInsideEachPlane) {
    float planes[6][4];
    CubePlanes(planes);
    // The enclosing box has no corner within the frustum at all, yet for each plane some corner is
    // on the inner side: for x < 10 the corner at x = -100 gives 110. Requiring a corner inside
    // all planes at once would wrongly reject it.
    const struct {
        float lo[3], hi[3];
        int inside;
        const char* what;
    } cases[] = {
        {{-1, -1, -1}, {1, 1, 1}, 1, "inside"},
        {{5, -1, -1}, {20, 1, 1}, 1, "straddling one plane"},
        {{-100, -100, -100}, {100, 100, 100}, 1, "enclosing the frustum"},
        {{10, -1, -1}, {10, 1, 1}, 0, "every corner on one plane"},
        {{10, -1, -1}, {12, 1, 1}, 0, "touching one plane from outside"},
        {{-30, -1, -1}, {-20, 1, 1}, 0, "beyond one plane"},
    };
    for (const auto& c : cases) {
        float corners[8][3];
        BoxCorners(c.lo, c.hi, corners);
        EXPECT_EQ(BoxInPlanes(planes, corners), c.inside) << c.what;
    }
}

TEST(RenderBlend, FullAndPlainTables) {
    // The two draws agree up to mode 6. Modes 7 to 10 have their own factors in the full draw
    // only, and in the plain draw they fall back to ordinary alpha blending, as do modes outside
    // the table such as -1 and 500 in both.
    const struct {
        int mode;
        GLenum fullSource, fullDestination, plainSource, plainDestination;
    } cases[] = {
        {-1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {1, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {2, GL_DST_COLOR, GL_SRC_COLOR, GL_DST_COLOR, GL_SRC_COLOR},
        {3, GL_DST_COLOR, GL_ONE, GL_DST_COLOR, GL_ONE},
        {4, GL_SRC_ALPHA, GL_DST_COLOR, GL_SRC_ALPHA, GL_DST_COLOR},
        {5, GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE},
        {6, GL_ONE, GL_ONE, GL_ONE, GL_ONE},
        {7, GL_SRC_COLOR, GL_DST_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {8, GL_DST_COLOR, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {9, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {10, GL_SRC_COLOR, GL_ZERO, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {11, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {500, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    };
    for (const auto& c : cases) {
        uint32_t s = 0, d = 0;
        FullDrawBlendFactors(c.mode, &s, &d);
        EXPECT_EQ(s, c.fullSource) << "full, mode " << c.mode;
        EXPECT_EQ(d, c.fullDestination) << "full, mode " << c.mode;
        // Writes into the same two variables, so both factors have to be set for every mode,
        // including the fallback; otherwise the full draw's values would remain.
        PlainDrawBlendFactors(c.mode, &s, &d);
        EXPECT_EQ(s, c.plainSource) << "plain, mode " << c.mode;
        EXPECT_EQ(d, c.plainDestination) << "plain, mode " << c.mode;
    }
}

TEST(RenderLightVector, WorldPointInObjectAxes) {
    // Turned 90 degrees about y: the object's x axis points down world -z,
    // its z axis along world +x.
    const float position[3] = {0, 0, -500};
    const float rotation[3] = {0, 90, 0};
    float matrix[16];
    ComputeObjectMatrix(position, rotation, false, matrix);
    const float light[3] = {30, 20, -550};
    float out[3];
    // The light minus the position is (30, 20, -50). Its part along the object's x axis (0, 0, -1)
    // is 50, along y 20, and along the z axis (1, 0, 0) 30. The matrix serves as the inverse here:
    // subtract first, then project on the axes.
    ObjectSpaceVector(matrix, light, out);
    EXPECT_NEAR(out[0], 50.0f, 1e-3f);
    EXPECT_NEAR(out[1], 20.0f, 1e-3f);
    EXPECT_NEAR(out[2], 30.0f, 1e-3f);
}

class RenderTest : public EngineTest {
protected:
    // Compared before and after a draw, to catch a matrix pushed without its pop or popped once
    // too often.
    GLint ModelviewDepth() {
        GLint depth = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
        return depth;
    }
    // A white RGB texture of the smallest size the loader takes.
    // Slot 0 is the font's, so it is filled first when the font is absent.
    int WhiteTexture() {
        const std::vector<uint8_t> white(64 * 64 * 3, 255);
        // Without this the returned texture could land in slot 0, and the tests that use it
        // require an index above 0.
        if (!scene->textures[0].inUse) TextureFromPixels(scene, white.data(), 64, 64, GL_REPEAT);
        return TextureFromPixels(scene, white.data(), 64, 64, GL_REPEAT);
    }
};

TEST_F(RenderTest, InactiveObjectLeavesGLUntouched) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    object->active = 0;
    // Gives the transparent pass a group to draw as well, so its result of 0 comes from the object
    // being inactive and not from a lack of work.
    object->surfaces[0].faceGroups[0].transparent = 1;
    BeginView(scene);
    // A state no object would leave behind.
    glEnable(GL_LIGHTING);
    // These settings are the reverse of what a draw leaves behind, so even a draw that tidied up
    // after itself would be noticed.
    glEnable(GL_ALPHA_TEST);
    glDepthMask(GL_FALSE);
    glShadeModel(GL_FLAT);
    glDisable(GL_CULL_FACE);
    glEnable(GL_FOG);
    const GLint depth = ModelviewDepth();
    // Saved so that the later check can show that the old verdict was not touched.
    const int16_t inView = object->inView;

    EXPECT_EQ(DrawObject(object, 0), 0);
    EXPECT_EQ(DrawObject(object, 1), 0);
    EXPECT_EQ(DrawObjectPlain(object, 0, 0), 0);

    EXPECT_EQ(ModelviewDepth(), depth);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    // Starts as the opposite of the expected value, so a query that wrote nothing would fail.
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    GLint shade = 0;
    glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(shade, GL_FLAT);
    EXPECT_EQ(object->inView, inView) << "no frustum test for an inactive object";
    EXPECT_EQ(scene->trianglesDrawn, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTest, VisibleObjectDrawsAndRestoresRestingState) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    SetGroupDiffuse(object, 1.0f, 0.0f, 0.0f, 1.0f);
    // Alpha testing on and depth writing off make the draw change state that it then has to put
    // back.
    object->alphaTest = 1;
    object->depthWrite = 0;
    BeginView(scene);
    const GLint depth = ModelviewDepth();

    EXPECT_EQ(DrawObject(object, 0), 1);
    EXPECT_EQ(object->inView, 1);
    // The quad is two triangles.
    EXPECT_EQ(scene->trianglesDrawn, 2);
    ExpectPixelNear(CentrePixel(scene), 1.0f, 0.0f, 0.0f);

    EXPECT_EQ(ModelviewDepth(), depth);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    // If depth writes stayed off, later objects would not be stored in the depth buffer, and the
    // next glClear would not clear it either, since clearing obeys the mask.
    EXPECT_EQ(mask, GL_TRUE);
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderTest, LitObjectWithoutLightsKeepsTheLightingSwitch) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    object->unlit = 0;
    ASSERT_EQ(scene->lightCount, 0);
    // With no light in the scene the draw leaves GL_LIGHTING as the caller set it, so both
    // settings are tried.
    for (const bool lit : {true, false}) {
        BeginView(scene);
        if (lit) {
            glEnable(GL_LIGHTING);
        } else {
            glDisable(GL_LIGHTING);
        }
        EXPECT_EQ(DrawObject(object, 0), 1);
        EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, lit);
    }
    // An unlit object differs: it switches lighting off, and it stays off after the draw.
    object->unlit = 1;
    glEnable(GL_LIGHTING);
    EXPECT_EQ(DrawObject(object, 0), 1);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
}

TEST_F(RenderTest, ObjectBehindCameraIsRejectedByBothPasses) {
    // The camera looks down -z, so a quad at +500 is behind it.
    cObject* object = AddQuad(scene, 500.0f);
    ASSERT_NE(object, nullptr);
    object->surfaces[0].faceGroups[0].transparent = 1;
    object->transparent = 1;
    BeginView(scene);
    const GLint depth = ModelviewDepth();

    EXPECT_EQ(DrawObject(object, 0), 0);
    EXPECT_EQ(object->inView, 0);
    EXPECT_EQ(ModelviewDepth(), depth);

    // Moved into view: the transparent pass still uses the opaque pass's
    // verdict, since only the opaque pass tests.
    SetPosition(object, 0.0f, 0.0f, -500.0f);
    // DrawObject with 1 reads the stored inView and does not refresh it, so each frame must run
    // the opaque pass first.
    EXPECT_EQ(DrawObject(object, 1), 0);
    EXPECT_EQ(scene->trianglesDrawn, 0);
    // The centre still shows the grey that BeginView cleared to.
    ExpectPixelNear(CentrePixel(scene), 0.5f, 0.5f, 0.5f);

    EXPECT_EQ(DrawObject(object, 0), 1);  // tests again; no opaque group to draw
    EXPECT_EQ(scene->trianglesDrawn, 0);
    // The verdict was renewed by the call before, so the transparent pass now draws the two
    // triangles.
    EXPECT_EQ(DrawObject(object, 1), 1);
    EXPECT_EQ(scene->trianglesDrawn, 2);
    EXPECT_EQ(ModelviewDepth(), depth);
}

TEST_F(RenderTest, FrustumIsTestedOnlyWhenTheTransformChanged) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    BeginView(scene);
    EXPECT_EQ(DrawObject(object, 0), 1);
    // Cleared by hand here, as the frame loop does after its frames.
    object->transformChanged = 0;

    // Turn the camera round without dirtying anything: the old verdict holds.
    scene->cameraRotation[1] = 180.0f;
    // The camera is applied before the view is read back, since the read takes the matrices that
    // GL holds at that moment.
    ApplyCameraTransform();
    ReadBackView();
    EXPECT_EQ(DrawObject(object, 0), 1);
    EXPECT_EQ(object->inView, 1);

    // Needed after writing the camera fields directly: until the view is marked, objects that have
    // not moved keep their old verdict, and the one now behind the camera would still be drawn.
    scene->MarkViewDirty();
    EXPECT_EQ(DrawObject(object, 0), 0);
    EXPECT_EQ(object->inView, 0);

    // Without a frustum test the object is always in view.
    object->frustumTest = 0;
    // Marks the object for a new verdict, as the stored one is 0. The camera is still turned away,
    // so a result of 1 can only come from the switch.
    object->transformChanged = 1;
    EXPECT_EQ(DrawObject(object, 0), 1);
    EXPECT_EQ(object->surfaces[0].inView, 1);
}

// "active" and the frustum-test switch mark the object for a new view
// test: an object that was off while frames went by (and its transform
// flag was cleared) is drawn in the first frame after it is switched on.
TEST_F(RenderTest, ObjectSwitchedOnIsTestedAgainstTheViewAndDrawn) {
    scene->stereo = 0;
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    SetGroupDiffuse(object, 1.0f, 0.0f, 0.0f, 1.0f);
    object->active = 0;
    // RunLoopIteration answers 0 when it did not render, so it is repeated until a frame appears.
    // After 200 tries the lambda gives up and returns 0, which the callers assert against instead
    // of hanging.
    const auto frame = [] {
        int rendered = 0;
        for (int i = 0; i < 200 && !rendered; ++i) rendered = RunLoopIteration();
        return rendered;
    };
    const auto presentedCentre = [this] {
        // The frame has already been shown, so its picture is read from the presented buffer. The
        // read buffer goes back to GL_BACK afterwards because the other pixel checks read from
        // there.
        glReadBuffer(PlatformPresentedBuffer());
        const cPixel centre = CentrePixel(scene);
        glReadBuffer(GL_BACK);
        return centre;
    };
    // Rendering frames while the object is off clears its transformChanged flag without giving it
    // a view verdict, which is the state that the command has to recover from.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(frame(), 1);
    EXPECT_EQ(object->transformChanged, 0);
    EXPECT_EQ(object->inView, 0);
    int32_t result = -1;
    // The command has to mark the object as changed as well as active. With the flag left at 0,
    // the stored inView of 0 would keep it hidden until it next moved.
    ASSERT_EQ(ExecuteCommand(scene, 1, "active", 0, 1, 0, 0, 0, &result), 0);
    ASSERT_EQ(frame(), 1);
    EXPECT_EQ(object->inView, 1);
    ExpectPixelNear(presentedCentre(), 1.0f, 0.0f, 0.0f);

    // Behind the camera, then the frustum test switched off: drawn at once.
    SetPosition(object, 0.0f, 0.0f, 500.0f);
    // Moving the object marks it for a new test, and the frame then finds it behind the camera.
    ASSERT_EQ(frame(), 1);
    EXPECT_EQ(object->inView, 0);
    // Switching the test off must also ask for a new verdict; otherwise the 0 from the frame
    // before would stay and the object would remain hidden.
    ASSERT_EQ(ExecuteCommand(scene, 1, "test", 0, 0, 0, 0, 0, &result), 0);
    ASSERT_EQ(frame(), 1);
    EXPECT_EQ(object->inView, 1);
}

TEST_F(RenderTest, AlphaZeroGroupIsSkippedByFullDrawAndDrawnByPlainDraw) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    SetGroupDiffuse(object, 1.0f, 1.0f, 1.0f, 0.0f);

    BeginView(scene);
    // The result 1 says that the object is in view, not that something was drawn: its only group
    // is skipped and the triangle count stays 0.
    EXPECT_EQ(DrawObject(object, 0), 1);
    EXPECT_EQ(scene->trianglesDrawn, 0);
    ExpectPixelNear(CentrePixel(scene), 0.5f, 0.5f, 0.5f);

    // Silhouettes keep the caller's culling; the other modes cull with the
    // object's winding whatever the caller set.
    const struct {
        // Mode -1 is the silhouette. The quad is wound counter-clockwise, so a caller front face
        // of GL_CW makes it a back face and the silhouette vanishes, while the mode 0 row still
        // draws under the same setting.
        int mode, black;
        GLenum callerFront;
        float r, g, b;
        const char* what;
    } cases[] = {
        {0, 0, GL_CW, 0.0f, 0.0f, 0.0f, "no base texture: black with the group's alpha"},
        {-1, 0, GL_CCW, 1.0f, 1.0f, 1.0f, "silhouette in the diffuse colour"},
        {-1, 1, GL_CCW, 0.0f, 0.0f, 0.0f, "black silhouette"},
        {-1, 0, GL_CW, 0.5f, 0.5f, 0.5f, "silhouette culled as the caller asked"},
    };
    for (const auto& c : cases) {
        BeginView(scene);
        glFrontFace(c.callerFront);
        // The counter adds up over draws, so it is cleared for each case.
        scene->trianglesDrawn = 0;
        EXPECT_EQ(DrawObjectPlain(object, c.mode, c.black), 1) << c.what;
        // Counts triangles handed to GL, so it is 2 even in the last case, where culling removes
        // them all.
        EXPECT_EQ(scene->trianglesDrawn, 2) << c.what;
        ExpectPixelNear(CentrePixel(scene), c.r, c.g, c.b);
    }
}

TEST_F(RenderTest, PlainDrawUsesTheTextureOfItsModeAndEndsAtRest) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    SetGroupDiffuse(object, 0.0f, 1.0f, 0.0f, 1.0f);
    const int white = WhiteTexture();
    ASSERT_GT(white, 0);
    // Only the lightmap field is filled and the base texture stays empty, so the colour at the
    // centre tells which of the two the mode picked. White times the green diffuse colour gives
    // green.
    object->surfaces[0].faceGroups[0].lightmap = static_cast<int16_t>(white);

    BeginView(scene);
    EXPECT_EQ(DrawObjectPlain(object, 2, 0), 1);  // lightmap slot: textured, diffuse colour
    ExpectPixelNear(CentrePixel(scene), 0.0f, 1.0f, 0.0f);
    char leak[96];
    // On failure the buffer holds the text printed with the message, which names the state left
    // behind.
    EXPECT_TRUE(CheckRestingGLState(leak, sizeof leak)) << leak;

    BeginView(scene);
    EXPECT_EQ(DrawObjectPlain(object, 0, 0), 1);  // base slot empty: black
    ExpectPixelNear(CentrePixel(scene), 0.0f, 0.0f, 0.0f);
}

TEST_F(RenderTest, WindingTwoDrawsBothFaces) {
    // Each winding is tried with a quad of each direction: the first two draw only the face that
    // matches, and WINDING_NONE draws both.
    const struct {
        int32_t winding;
        bool counterClockwise;
        bool drawn;
    } cases[] = {
        {WINDING_CCW, true, true},  {WINDING_CCW, false, false}, {WINDING_CW, false, true},
        {WINDING_CW, true, false},  {WINDING_NONE, true, true},  {WINDING_NONE, false, true},
    };
    for (const auto& c : cases) {
        cObject* object = AddQuad(scene, -500.0f, 100.0f, c.counterClockwise);
        ASSERT_NE(object, nullptr);
        SetGroupDiffuse(object, 1.0f, 1.0f, 0.0f, 1.0f);
        object->winding = c.winding;
        BeginView(scene);
        glEnable(GL_CULL_FACE);  // whatever a previous pass left
        glCullFace(GL_BACK);
        EXPECT_EQ(DrawObject(object, 0), 1);
        const cPixel p = CentrePixel(scene);
        if (c.drawn) {
            ExpectPixelNear(p, 1.0f, 1.0f, 0.0f);
        } else {
            ExpectPixelNear(p, 0.5f, 0.5f, 0.5f);
        }
        // The culling switch is left as the object's winding needed it and is not reset after the
        // draw, so the next drawing code has to set its own.
        EXPECT_EQ(glIsEnabled(GL_CULL_FACE), c.winding != WINDING_NONE) << "winding " << c.winding;
        // The quad took slot 0. Deleting it gives the next round an empty scene, with no earlier
        // quad in front of the new one.
        DeleteObject(scene, 0);
    }
}

TEST_F(RenderTest, BlendModeSevenInBothDraws) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    const int white = WhiteTexture();
    ASSERT_GT(white, 0);
    // The texture is white, so the blended source is exactly the diffuse colour, which keeps the
    // sums below simple.
    object->surfaces[0].faceGroups[0].baseTexture = static_cast<int16_t>(white);
    object->surfaces[0].blendMode = 7;
    SetGroupDiffuse(object, 0.5f, 0.25f, 1.0f, 1.0f);

    // Full draw: source x source + destination x destination.
    BeginView(scene, 0.5f);
    EXPECT_EQ(DrawObject(object, 0), 1);
    // Over a background of 0.5, red is 0.5 * 0.5 + 0.5 * 0.5 = 0.5, green 0.25 * 0.25 + 0.25 =
    // 0.3125, and blue 1 + 0.25, which is clamped to 1.
    ExpectPixelNear(CentrePixel(scene), 0.5f, 0.3125f, 1.0f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Plain draw: ordinary alpha blending, opaque here.
    BeginView(scene, 0.5f);
    EXPECT_EQ(DrawObjectPlain(object, 0, 0), 1);
    // With alpha 1 the source simply replaces the background. Green tells the two draws apart:
    // 0.25 here against 0.3125 above.
    ExpectPixelNear(CentrePixel(scene), 0.5f, 0.25f, 1.0f);
}

TEST_F(RenderTest, TransparentGroupBlendsInTheTransparentPassOnly) {
    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    // SetAlpha moves the group to the transparent pass. The diffuse colour set next carries the
    // same alpha of 0.5, the value used for blending.
    SetAlpha(object, 0.5f);
    SetGroupDiffuse(object, 1.0f, 0.0f, 0.0f, 0.5f);
    BeginView(scene, 0.0f);
    // Returns 1 because the object is in view, although its group is left for the other pass and
    // the picture stays black.
    EXPECT_EQ(DrawObject(object, 0), 1);
    ExpectPixelNear(CentrePixel(scene), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(DrawObject(object, 1), 1);
    // Half of red over black: 1 * 0.5 + 0 * 0.5 = 0.5.
    ExpectPixelNear(CentrePixel(scene), 0.5f, 0.0f, 0.0f);
}

TEST_F(RenderTest, ObjectPassSkipsCsgMarkedAndOverlayObjects) {
    cObject* first = AddQuad(scene, -500.0f);
    cObject* second = AddQuad(scene, -500.0f);
    cObject* third = AddQuad(scene, -500.0f);
    ASSERT_TRUE(first && second && third);
    // A marked object is left out of the normal pass. The overlay count takes out one more, so of
    // three quads one remains and two triangles are counted.
    second->csgMark = 1;
    scene->overlayObjectCount = 1;
    BeginView(scene);
    DrawObjectPass(scene, 0);
    EXPECT_EQ(scene->trianglesDrawn, 2);
    scene->trianglesDrawn = 0;
    DrawObjectPass(scene, 1);
    EXPECT_EQ(scene->trianglesDrawn, 0) << "no object has transparent groups";
}

TEST_F(RenderTest, VertexProgramGetsTheLightInObjectAxes) {
    // The entry points are checked as well as the flag, since a driver may lack them and calling a
    // null pointer would crash the test.
    if (!scene->programsAvailable || !gExt.glGenProgramsARB || !gExt.glProgramStringARB) {
        GTEST_SKIP() << "driver without ARB vertex programs";
    }
    // Colour = local parameter 0 / 100.
    const char* source =
        "!!ARBvp1.0\n"
        "PARAM mvp[4] = { state.matrix.mvp };\n"
        "PARAM scale = { 0.01, 0.01, 0.01, 1 };\n"
        "PARAM base = { 0, 0, 0, 1 };\n"
        "DP4 result.position.x, mvp[0], vertex.position;\n"
        "DP4 result.position.y, mvp[1], vertex.position;\n"
        "DP4 result.position.z, mvp[2], vertex.position;\n"
        "DP4 result.position.w, mvp[3], vertex.position;\n"
        "MAD result.color, program.local[0], scale, base;\n"
        "END\n";
    GLuint program = 0;
    gExt.glGenProgramsARB(1, &program);
    gExt.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, program);
    gExt.glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                            static_cast<GLsizei>(std::strlen(source)), source);
    // GL reports a program text that it cannot parse as an error, so this also shows that the
    // source was accepted.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    cObject* object = AddQuad(scene, -500.0f);
    ASSERT_NE(object, nullptr);
    object->winding = WINDING_NONE;  // turned edge-on below; cull nothing
    SetRotation(object, 0.0f, 60.0f, 0.0f);
    // From here the program belongs to the object and is deleted with it, so the test must not
    // delete it too.
    SetPrograms(object, 1, static_cast<int32_t>(program));
    ASSERT_EQ(CreateLight(scene), 0);
    // Free-standing: z given reversed, so the light sits at world z -550.
    SetLightPosition(scene->lights[0], 30.0f, 20.0f, 550.0f);

    BeginView(scene);
    EXPECT_EQ(DrawObject(object, 0), 1);
    // The draw has to switch the program off again, or later fixed-function drawing would run
    // through it.
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_PROGRAM_ARB));
    // d = (30, 20, -50) in axes turned 60 degrees about y.
    const float angle = 60.0f * 3.14159265f / 180.0f;
    const float c = std::cos(angle), s = std::sin(angle);
    // With cos 0.5 and sin 0.866 this is about (58.3, 20, 0.98), so the pixel should be near
    // (0.58, 0.2, 0.01).
    const float expected[3] = {c * 30.0f + s * 50.0f, 20.0f, s * 30.0f - c * 50.0f};
    // The program divides by 100 to bring the vector into colour range. Blue is held at 0 or above
    // because GL clamps negative colours, so a negative z could not be seen in the picture.
    ExpectPixelNear(CentrePixel(scene), expected[0] / 100.0f, expected[1] / 100.0f,
                    std::fmax(expected[2], 0.0f) / 100.0f);
    // ReleaseObject deletes the program with the object.
}

// A lit scene of the shipped OBJ models: a floor, a wall and coloured
// cubes, one of them transparent, one unlit. With VANDREL_RENDER_PICTURE
// set to a path, the picture is saved there as PNG.
class RenderSceneTest : public EngineTest {
protected:
    // Starts from the base fixture's options and changes only the window size, so all other
    // settings stay as in the other GL tests.
    EngineOptions Options() const override {
        EngineOptions options = EngineTest::Options();
        options.width = 640;
        options.height = 400;
        return options;
    }
};

TEST_F(RenderSceneTest, ObjModelsWithLights) {
    const int floorIndex = CreateObject(scene, "floor");
    ASSERT_EQ(floorIndex, 0);
    cObject* floor = scene->objects[floorIndex];
    // A missing model still gives a valid index, so the surface count is what shows that the file
    // was found.
    ASSERT_GT(floor->surfaceCount, 0) << "shipped floor model missing from " << scene->dataFolder;
    SetColor(floor, 0.8f, 0.8f, 0.8f, 1.0f);
    SetAmbient(floor, 0.3f, 0.3f, 0.3f);
    floor->active = 1;
    floor->unlit = 0;

    const struct {
        float x, y, z, ry;
        float r, g, b, a;
        uint8_t unlit;
    } cubes[] = {
        {-400, 100, 0, 20, 1.0f, 0.2f, 0.2f, 1.0f, 0},
        {-100, 100, 300, 45, 0.2f, 1.0f, 0.2f, 1.0f, 0},
        {200, 100, -200, 10, 0.2f, 0.3f, 1.0f, 1.0f, 0},
        {450, 100, 250, 70, 1.0f, 1.0f, 0.2f, 1.0f, 1},
        {0, 300, 0, 30, 1.0f, 1.0f, 1.0f, 0.5f, 0},
    };
    int cubeTriangles = 0;
    for (const auto& c : cubes) {
        const int index = CreateObject(scene, "cube");
        ASSERT_GE(index, 0);
        cObject* cube = scene->objects[index];
        ASSERT_GT(cube->surfaceCount, 0);
        SetPosition(cube, c.x, c.y, c.z);
        SetRotation(cube, 0.0f, c.ry, 0.0f);
        SetColor(cube, c.r, c.g, c.b, 1.0f);
        // Called only for the transparent cube, because SetAlpha decides which pass draws it. The
        // colour above is set with alpha 1 for all of them.
        if (c.a < 1.0f) SetAlpha(cube, c.a);
        SetAmbient(cube, 0.3f, 0.3f, 0.3f);
        cube->active = 1;
        cube->unlit = c.unlit;
        for (int32_t s = 0; s < cube->surfaceCount; ++s) {
            for (int32_t g = 0; g < cube->surfaces[s].groupCount; ++g) {
                // Added up from the loaded models, so the expected total follows the shipped files
                // and is not a fixed number.
                cubeTriangles += cube->surfaces[s].faceGroups[g].faceCount;
            }
        }
    }

    ASSERT_EQ(CreateLight(scene), 0);
    cLight* light = scene->lights[0];
    SetLightAmbient(light, 0.2f, 0.2f, 0.2f);
    SetLightDiffuse(light, 1.0f, 1.0f, 1.0f);
    SetLightPosition(light, 600.0f, 800.0f, -400.0f);  // stored at world z 400
    // A new light starts switched off and would add nothing to the picture.
    SetLightEnabled(light, 1);

    // Camera above and in front, looking down at the origin.
    scene->cameraPosition[0] = 0.0f;
    scene->cameraPosition[1] = -900.0f;
    scene->cameraPosition[2] = -1600.0f;
    scene->cameraRotation[0] = 30.0f;
    scene->cameraRotation[1] = 0.0f;
    scene->cameraRotation[2] = 0.0f;
    // The camera fields were written directly, so the view has to be marked for the objects to be
    // tested against it.
    scene->MarkViewDirty();

    glClearColor(0.0f, 0.3f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glViewport(0, 0, scene->windowWidth, scene->windowHeight);
    ApplyCameraTransform();
    ReadBackView();
    // Sent after the camera is applied: GL multiplies a light position by the modelview matrix of
    // that moment, so an earlier call would fix the light relative to the wrong view.
    SendLightPositions(scene);
    // The test calls the object passes without the frame loop, so it enables the vertex arrays and
    // texturing that they draw with.
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // The opaque pass goes first: it makes the view verdicts that the transparent pass reuses, and
    // the transparent cube has to blend over finished pixels.
    DrawObjectPass(scene, 0);
    DrawObjectPass(scene, 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    int floorTriangles = 0;
    for (int32_t s = 0; s < floor->surfaceCount; ++s) {
        for (int32_t g = 0; g < floor->surfaces[s].groupCount; ++g) {
            floorTriangles += floor->surfaces[s].faceGroups[g].faceCount;
        }
    }
    // Holds only if all six objects are in view and each group is drawn in exactly one of the two
    // passes.
    EXPECT_EQ(scene->trianglesDrawn, floorTriangles + cubeTriangles);

    const int w = scene->windowWidth, h = scene->windowHeight;
    // The cast comes first, so the product is computed in size_t: 640 * 400 * 3 = 768000 bytes.
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
    // Rows must follow each other without padding, as the index sums below assume. GL's default
    // alignment of 4 would pad widths whose row size is not a multiple of 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // Background at the top corners, something drawn at the centre.
    const unsigned char* topLeft = &pixels[((h - 1) * w) * 3];
    // GL's first row is the bottom one, so the top left pixel is in row h - 1. The clear colour
    // gives 0.3 * 255 = 76.5 for green and 0.5 * 255 = 127.5 for blue, with 2 either way for
    // rounding.
    EXPECT_NEAR(topLeft[1], 77, 2);
    EXPECT_NEAR(topLeft[2], 128, 2);
    const unsigned char* centre = &pixels[((h / 2) * w + w / 2) * 3];
    // Fails only when green and blue both match the background, since a drawn surface may share
    // one of them by chance.
    EXPECT_FALSE(std::abs(centre[1] - 77) <= 2 && std::abs(centre[2] - 128) <= 2);

    // Without the variable no picture is written and the test ends with the checks above.
    if (const char* path = std::getenv("VANDREL_RENDER_PICTURE")) {
        FIBITMAP* bitmap = FreeImage_Allocate(w, h, 24);
        ASSERT_NE(bitmap, nullptr);
        for (int y = 0; y < h; ++y) {
            // FreeImage also stores the bottom row first, so row y goes to scan line y without a
            // flip. Asking for each line takes care of the padding in its rows.
            BYTE* row = FreeImage_GetScanLine(bitmap, y);
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &pixels[(y * w + x) * 3];
                // The order of the colour bytes in a FreeImage bitmap depends on the platform, so
                // the library's offsets are used instead of 0, 1 and 2.
                row[x * 3 + FI_RGBA_RED] = p[0];
                row[x * 3 + FI_RGBA_GREEN] = p[1];
                row[x * 3 + FI_RGBA_BLUE] = p[2];
            }
        }
        // Expected and not asserted, so that the bitmap is still released when saving fails.
        EXPECT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path, 0));
        FreeImage_Unload(bitmap);
    }
}

}  // namespace

// Scene objects: the transform and world boxes, the draw-time transform,
// scaling, winding and the material, texture, blend and program setters.
#include <GL/gl.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "assets/mesh.h"
#include "engine_fixture.h"
#include "mesh_test_util.h"
#include "physics/rigid_body.h"
#include "core/deform.h"
#include "scene/object.h"
#include "scene/render.h"
#include "registry/registry.h"
#include "scene_test_util.h"

namespace {

// Builds a small two-triangle object in a scene without a GL context, calls the object setters on
// it, and reads the results straight from the object, surface and face group fields. The matrix,
// the world boxes and the change flag are checked together, because moving, turning or scaling the
// object has to update all three. A second fixture runs on a live GL context: it compares the
// computed object matrix with what the GL matrix stack gives, and checks how the draw transform
// combines with the matrix the caller left loaded. gtest makes a new fixture for each test, so no
// test sees another's changes.
constexpr float TOLERANCE = 1e-5f;

// An object of the scene's table holding a hand-made box-like mesh.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        index = CreateObject(bare.scene, nullptr);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an object
        // pointer that was never set.
        ASSERT_EQ(index, 0);
        object = bare->objects[index];
        // Two surfaces: a textured triangle, and an untextured one.
        AddTestSurface(object, {-1, -2, -3, 1, -2, -3, 1, 2, 3}, {0, 1, 2}, {0, 0, 1, 0, 1, 1});
        AddTestSurface(object, {0, 0, 0, 2, 0, 0, 0, 2, 0}, {0, 1, 2});
        // BuildTransform goes last because world boxes are the local boxes put through the matrix.
        // The two triangles together span x -1 to 2, y -2 to 2 and z -3 to 3, and several expected
        // numbers below come from that box.
        BuildNormals(object);
        BuildBounds(object);
        BuildTransform(object);
    }

    // Reads three consecutive floats, so p can be a box corner or a matrix column such as matrix +
    // 12.
    void ExpectPoint(const float* p, float x, float y, float z) {
        EXPECT_NEAR(p[0], x, TOLERANCE);
        EXPECT_NEAR(p[1], y, TOLERANCE);
        EXPECT_NEAR(p[2], z, TOLERANCE);
    }

    // Looks the group up again on each call, so a check made after a setter reads the current
    // surface and group arrays rather than a reference taken earlier.
    const cFaceGroup& Group(int s) const { return object->surfaces[s].faceGroups[0]; }

    BareScene bare;
    int index = -1;
    // Points into the scene's table and is good only while that slot holds the object; after
    // DeleteObject it must not be read.
    cObject* object = nullptr;
};

TEST_F(ObjectTest, FreshObjectHasItsDefaults) {
    // Constructed directly, not through CreateObject, so these are the constructor's own values.
    cObject fresh;
    EXPECT_EQ(fresh.poseFixed, 1);
    EXPECT_EQ(fresh.active, 0);
    EXPECT_EQ(fresh.deformer, -1);
    EXPECT_EQ(fresh.vertexProgram, -1);
    EXPECT_EQ(fresh.fragmentProgram, -1);
    EXPECT_EQ(fresh.glslProgram, -1);
    EXPECT_EQ(fresh.frustumTest, 1);
    EXPECT_EQ(fresh.depthWrite, 1);
    EXPECT_EQ(fresh.unlit, 1);
    EXPECT_EQ(fresh.envMode, 1);
    EXPECT_EQ(fresh.lmMode, 0);
    EXPECT_EQ(fresh.fog, 1);
    EXPECT_EQ(fresh.smooth, 1);
    EXPECT_EQ(fresh.inView, 0);
    EXPECT_EQ(fresh.csgMark, 0);
    EXPECT_EQ(fresh.fixedMode, 0);
    EXPECT_EQ(fresh.winding, WINDING_CCW);
    EXPECT_EQ(fresh.transformChanged, 1);
    EXPECT_FLOAT_EQ(fresh.bumpLevel, 0.008f);
    EXPECT_FLOAT_EQ(fresh.specularThreshold[0], 0.75f);
    EXPECT_FLOAT_EQ(fresh.specularThreshold[3], 1.0f);
    // In a 16-element matrix the indices divisible by 5 are 0, 5, 10 and 15, the diagonal, so this
    // expects the identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(fresh.matrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    // These two come from the scene, so they are checked on the object CreateObject made, not on
    // the bare one.
    EXPECT_EQ(object->drawMode, bare->drawMode);
    EXPECT_EQ(object->scene, bare.scene);
}

TEST_F(ObjectTest, SetPositionMovesTheTranslationColumnAndTheWorldBoxes) {
    // Cleared first, since a new object starts with the flag at 1 and the check after the move
    // would pass without SetPosition doing anything.
    object->transformChanged = 0;
    SetPosition(object, 1, 2, 3);
    EXPECT_EQ(object->transformChanged, 1);
    ExpectPoint(object->matrix + 12, 1, 2, 3);
    EXPECT_FLOAT_EQ(object->matrix[15], 1.0f);
    for (int c = 0; c < 8; ++c) {
        const float* local = object->localBox[c];
        ExpectPoint(object->worldBox[c], local[0] + 1, local[1] + 2, local[2] + 3);
        for (int s = 0; s < object->surfaceCount; ++s) {
            const float* surfaceLocal = object->surfaces[s].localBox[c];
            ExpectPoint(object->surfaces[s].worldBox[c], surfaceLocal[0] + 1, surfaceLocal[1] + 2,
                        surfaceLocal[2] + 3);
        }
    }
}

// A surface with the object's own box shares the object's world box and
// view verdict; a surface with a box of its own is worked out alone.
TEST_F(ObjectTest, SurfaceWithTheObjectsBoxSharesItsWorldBoxAndVerdict) {
    // Gives the second triangle the object's whole box, though its own points span less, to reach
    // the shared case.
    std::memcpy(object->surfaces[1].localBox, object->localBox, sizeof object->localBox);
    SetPosition(object, 1, 0, 0);
    EXPECT_EQ(std::memcmp(object->surfaces[1].worldBox, object->worldBox, sizeof object->worldBox),
              0);
    for (int c = 0; c < 8; ++c) {
        const float* local = object->surfaces[0].localBox[c];
        ExpectPoint(object->surfaces[0].worldBox[c], local[0] + 1, local[1], local[2]);
    }
    // Only x > 2.5 is in view: the object's box reaches x = 3, the first
    // surface's only x = 2.
    for (auto& plane : bare->frustumPlanes) {
        // A plane is a, b, c, d and a point is in front when ax + by + cz + d is positive. With 0,
        // 0, 0, 1 the sum is 1 for any point, so these planes reject nothing.
        const float always[4] = {0, 0, 0, 1};
        std::memcpy(plane, always, sizeof always);
    }
    const float right[4] = {1, 0, 0, -2.5f};
    // The object's far corner gives 3 - 2.5 = 0.5, in view; the first surface's gives 2 - 2.5 =
    // -0.5, out. The second surface's own points also end at x = 3, but its verdict follows from
    // the box copied above.
    std::memcpy(bare->frustumPlanes[0], right, sizeof right);
    ObjectInFrustum(object);
    EXPECT_EQ(object->inView, 1);
    EXPECT_EQ(object->surfaces[0].inView, 0);
    EXPECT_EQ(object->surfaces[1].inView, 1);
}

// X then Z without a body, Z then X with one: the x axis ends up on +z in
// the first case and on +y in the second.
TEST_F(ObjectTest, RotationOrderDependsOnTheBody) {
    SetRotation(object, 90, 0, 90);
    // The first matrix column is where the local x axis goes. Turning about z takes it to +y, then
    // turning about x takes +y to +z.
    ExpectPoint(object->matrix + 0, 0, 0, 1);

    ASSERT_NE(bare->dynamicsWorld, nullptr);
    ASSERT_EQ(AddRigidBody(object, 1.0f, 0), 1);
    // The same angles again, now with a body: the turn about x leaves the x axis alone and the
    // turn about z takes it to +y.
    SetRotation(object, 90, 0, 90);
    ExpectPoint(object->matrix + 0, 0, 1, 0);
    EXPECT_EQ(object->transformChanged, 1);
    // World corners follow the matrix: local corner 1 (maxX, maxY, maxZ).
    const float* local = object->localBox[1];
    const float* m = object->matrix;
    for (int r = 0; r < 3; ++r) {
        // The matrix is stored by columns, so row r is elements r, 4 + r, 8 + r and 12 + r. Here
        // the local corner (2, 2, 3) lands on (3, 2, 2).
        const float expected = m[r] * local[0] + m[4 + r] * local[1] + m[8 + r] * local[2] + m[12 + r];
        EXPECT_NEAR(object->worldBox[1][r], expected, TOLERANCE);
    }
}

TEST_F(ObjectTest, WindingModes) {
    // Copied by value, as the rebuild overwrites the normals. The triangle is tilted, with a
    // normal z of about 0.55, so a flip shows as a change of sign.
    const float before = Group(0).faceNormals[2];
    // Asking for the order already in force turns culling off, and the object's frustum test goes
    // with it; the normals stay as they were.
    SetWinding(object, 0);  // already counter-clockwise: culling off
    EXPECT_EQ(object->winding, WINDING_NONE);
    EXPECT_EQ(object->frustumTest, 0);
    EXPECT_FLOAT_EQ(Group(0).faceNormals[2], before);

    SetWinding(object, 1);  // clockwise, normals rebuilt the other way
    EXPECT_EQ(object->winding, WINDING_CW);
    EXPECT_FLOAT_EQ(Group(0).faceNormals[2], -before);
    // This triangle lies in the xy plane and faces +z when counter-clockwise, so its vertex
    // normals must turn to -z along with the face normals.
    EXPECT_FLOAT_EQ(object->surfaces[1].vertexNormals[2], -1.0f);

    SetWinding(object, 1);  // again: culling off
    EXPECT_EQ(object->winding, WINDING_NONE);

    SetWinding(object, 0);
    EXPECT_EQ(object->winding, WINDING_CCW);
    EXPECT_FLOAT_EQ(Group(0).faceNormals[2], before);

    // A value other than 0 or 1 also ends with no culling, here starting from counter-clockwise.
    SetWinding(object, 7);
    EXPECT_EQ(object->winding, WINDING_NONE);
}

TEST_F(ObjectTest, ScalingTwiceCompounds) {
    SetPosition(object, 10, 0, 0);
    // Cleared after SetPosition, so the flag checked below can only have been raised by the
    // scaling.
    object->transformChanged = 0;
    ScaleGeometry(object, 2.0f);
    ScaleGeometry(object, 2.0f);
    // Each call multiplies the stored positions, so 2 and 2 give 4 times the original: the corner
    // (1, 2, 3) becomes (4, 8, 12).
    const float expected[9] = {-4, -8, -12, 4, -8, -12, 4, 8, 12};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(object->surfaces[0].positions[i], expected[i]);
    EXPECT_EQ(object->transformChanged, 1);
    ExpectPoint(object->localBox[BOX_MAXX_MAXY_MAXZ], 8, 8, 12);
    // The position is not scaled: the local maximum 2 * 4 = 8 is moved by 10, giving 18.
    ExpectPoint(object->worldBox[BOX_MAXX_MAXY_MAXZ], 18, 8, 12);
    // Normals stay unit after the rebuild.
    const float* n = Group(1).faceNormals;
    EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, TOLERANCE);

    // Factors per axis work on the already scaled corner (4, 8, 12): y becomes 8 * 0.5 = 4 and z
    // becomes -12. A negative factor is accepted and mirrors the mesh.
    ScaleGeometry(object, 1.0f, 0.5f, -1.0f);
    EXPECT_FLOAT_EQ(object->surfaces[0].positions[7], 4.0f);
    EXPECT_FLOAT_EQ(object->surfaces[0].positions[8], -12.0f);
}

TEST_F(ObjectTest, ScalingCarriesTheLinkedDeformersFrames) {
    const int d = CreateDeformer(bare.scene);
    ASSERT_EQ(d, 0);
    cDeform* deform = bare->deforms[d];
    deform->frameCount = 2;
    // Two frames of three vertices with three floats each, 18 in all. The test does not free the
    // block; it stays in the deformer's frames pointer.
    deform->frames = static_cast<float*>(std::malloc(sizeof(float) * 2 * 3 * 3));
    for (int i = 0; i < 18; ++i) deform->frames[i] = 1.0f;
    object->deformer = d;
    ScaleGeometry(object, 2.0f, 3.0f, 4.0f);
    // All floats start at 1, so each ends up as its axis factor: i % 3 of 0, 1, 2 gives 2, 3, 4
    // for x, y, z, in both frames.
    for (int i = 0; i < 18; ++i) EXPECT_FLOAT_EQ(deform->frames[i], 2.0f + (i % 3)) << i;
}

TEST_F(ObjectTest, MaterialSettersReachEveryGroup) {
    SetDiffuse(object, 0.1f, 0.2f, 0.3f);
    SetAmbient(object, 0.4f, 0.5f, 0.6f);
    SetSpecular(object, 0.7f, 0.8f, 0.9f);
    // The first number is the exponent stored in shininess; the other two go to the extra pair, in
    // order.
    SetShininess(object, 12, 3, 4);
    for (int s = 0; s < 2; ++s) {
        const cFaceGroup& g = Group(s);
        EXPECT_FLOAT_EQ(g.diffuse[2], 0.3f);
        EXPECT_FLOAT_EQ(g.diffuse[3], 1.0f);  // alpha untouched
        EXPECT_FLOAT_EQ(g.ambient[0], 0.4f);
        EXPECT_FLOAT_EQ(g.specular[1], 0.8f);
        EXPECT_FLOAT_EQ(g.shininess, 12.0f);
        EXPECT_FLOAT_EQ(g.shininessExtra[0], 3.0f);
        EXPECT_FLOAT_EQ(g.shininessExtra[1], 4.0f);
    }
    // Writes all four diffuse channels. An alpha below 1 marks nothing as transparent here, unlike
    // SetAlpha.
    SetColor(object, 1, 0, 0, 0.25f);
    EXPECT_FLOAT_EQ(Group(1).diffuse[3], 0.25f);
    EXPECT_EQ(object->transparent, 0);  // SetColor leaves the flags alone
}

TEST_F(ObjectTest, AlphaBelowOneMakesEverythingTransparent) {
    SetAlpha(object, 1.0f);
    EXPECT_EQ(object->transparent, 0);
    SetAlpha(object, 0.5f);
    EXPECT_EQ(object->transparent, 1);
    EXPECT_EQ(Group(0).transparent, 1);
    EXPECT_EQ(Group(1).transparent, 1);
    // The flags are sticky: going back to full alpha restores the diffuse value but leaves the
    // object and its groups marked.
    SetAlpha(object, 1.0f);  // clears nothing
    EXPECT_EQ(object->transparent, 1);
    EXPECT_FLOAT_EQ(Group(0).diffuse[3], 1.0f);
}

TEST_F(ObjectTest, GroupColourWithMinusOneChangesOnlyTheOtherChannels) {
    // The arguments after the object are surface, group, then the four channels. An alpha below 1
    // marks this group and the object, and leaves the other group unmarked.
    SetGroupColor(object, 0, 0, -1, -1, -1, 0.5f);
    EXPECT_FLOAT_EQ(Group(0).diffuse[0], 1.0f);
    EXPECT_FLOAT_EQ(Group(0).diffuse[1], 1.0f);
    EXPECT_FLOAT_EQ(Group(0).diffuse[2], 1.0f);
    EXPECT_FLOAT_EQ(Group(0).diffuse[3], 0.5f);
    EXPECT_EQ(Group(0).transparent, 1);
    EXPECT_EQ(Group(1).transparent, 0);
    EXPECT_EQ(object->transparent, 1);

    SetGroupColor(object, 1, 0, 0.2f, -1, -1, -1);
    EXPECT_FLOAT_EQ(Group(1).diffuse[0], 0.2f);
    EXPECT_FLOAT_EQ(Group(1).diffuse[3], 1.0f);
    // The -1 for alpha is less than 1 too, but it means "keep", so it must not count as a
    // transparent value.
    EXPECT_EQ(Group(1).transparent, 0);

    // Indices outside the mesh change nothing.
    SetGroupColor(object, 2, 0, 0, 0, 0, 0);
    SetGroupColor(object, 0, 1, 0, 0, 0, 0);
    SetGroupColor(object, -1, 0, 0, 0, 0, 0);
    // The refused calls all carried zeros, so one that reached this group would have turned the 1
    // into 0.
    EXPECT_FLOAT_EQ(Group(0).diffuse[0], 1.0f);
}

TEST_F(ObjectTest, TextureIdsOutsideTheTableOrNotInUseAreIgnored) {
    bare->textures[5].inUse = 1;
    // Slot 5 is the one marked in use; its neighbour 6 must be refused just like the negative and
    // too large ids. Both setters have to check, since both write the same field.
    for (int id : {300, 255, -1, 6}) {
        SetTexture(object, id, 0);
        SetGroupTexture(object, 0, 0, id);
        EXPECT_EQ(Group(0).baseTexture, 0) << id;
    }
    SetTexture(object, 5, 0);
    EXPECT_EQ(Group(0).baseTexture, 5);
    EXPECT_EQ(Group(1).baseTexture, 0);  // no texture coordinates: skipped
}

TEST_F(ObjectTest, TextureSlotSelectors) {
    bare->textures[9].inUse = 1;
    struct Case {
        int slot;
        // A pointer to member lets one loop check a different field for each slot number.
        int16_t cFaceGroup::*field;
    };
    const Case cases[] = {{1, &cFaceGroup::environmentMap}, {2, &cFaceGroup::lightmap},
                          {3, &cFaceGroup::bumpTexture},    {4, &cFaceGroup::normalMap},
                          {0, &cFaceGroup::baseTexture},    {7, &cFaceGroup::baseTexture}};
    for (const Case& c : cases) {
        cFaceGroup& group = object->surfaces[0].faceGroups[0];
        // Needed because the last two cases share baseTexture: without the reset, slot 7 would
        // pass on the 9 that slot 0 left behind.
        group.*c.field = 0;
        SetTexture(object, 9, c.slot);
        EXPECT_EQ(group.*c.field, 9) << c.slot;
    }
    EXPECT_EQ(Group(0).invertedBumpTexture, 0);
}

TEST_F(ObjectTest, NormalMapBuildsTangentsWhenNormalMappingIsOn) {
    bare->textures[9].inUse = 1;
    // The same call is made twice and only this switch differs, so the tangents come from the
    // switch being on when the texture is set; turning it on later builds nothing until the next
    // SetTexture.
    bare->normalMaps = 0;
    SetTexture(object, 9, 4);
    EXPECT_EQ(object->tangentsWanted, 0);
    EXPECT_EQ(Group(0).tangents, nullptr);
    bare->normalMaps = 1;
    SetTexture(object, 9, 4);
    EXPECT_EQ(object->tangentsWanted, 1);
    EXPECT_NE(Group(0).tangents, nullptr);
    EXPECT_EQ(Group(1).tangents, nullptr);  // untextured surface skipped
}

TEST_F(ObjectTest, GroupTextureNamesOneGroup) {
    bare->textures[4].inUse = 1;
    SetGroupTexture(object, 1, 0, 4);
    EXPECT_EQ(Group(1).baseTexture, 4);
    EXPECT_EQ(Group(0).baseTexture, 0);
    // Surface 5 and group 3 do not exist, and the calls must leave the real groups as they were.
    SetGroupTexture(object, 5, 0, 4);
    SetGroupTexture(object, 0, 3, 4);
    EXPECT_EQ(Group(0).baseTexture, 0);
}

TEST_F(ObjectTest, BlendModes) {
    // Surface -1 stands for the whole object; an index of 0 or more names one surface.
    SetBlendMode(object, -1, 3);
    EXPECT_EQ(object->surfaces[0].blendMode, 3);
    EXPECT_EQ(object->surfaces[1].blendMode, 3);
    SetBlendMode(object, 1, 5);
    EXPECT_EQ(object->surfaces[0].blendMode, 3);
    EXPECT_EQ(object->surfaces[1].blendMode, 5);
    // A mode outside the accepted range is dropped, not clamped, so the second surface keeps its
    // 5.
    SetBlendMode(object, -1, 9);
    EXPECT_EQ(object->surfaces[1].blendMode, 5);
}

TEST_F(ObjectTest, ProgramsNeedTheSwitchAndANonNegativeId) {
    bare->programsAvailable = 0;
    SetPrograms(object, 1, 3);
    EXPECT_EQ(object->vertexProgram, -1);
    bare->programsAvailable = 1;
    // The second argument picks the kind: 1 sets the vertex program, 0 the fragment program. The
    // -2 below is ignored, so the fragment program stays 4.
    SetPrograms(object, 1, 3);
    SetPrograms(object, 0, 4);
    SetPrograms(object, 0, -2);
    EXPECT_EQ(object->vertexProgram, 3);
    EXPECT_EQ(object->fragmentProgram, 4);
    // No GL context here: keep the release from deleting programs.
    object->vertexProgram = object->fragmentProgram = -1;
}

TEST_F(ObjectTest, ReleaseFreesTheMesh) {
    // Release empties the object but leaves the object itself in place, so its fields can still be
    // read; DeleteObject in the next test also clears the table slot.
    ReleaseObject(object);
    EXPECT_EQ(object->surfaceCount, 0);
    EXPECT_EQ(object->surfaces, nullptr);
}

// Deleting an object takes its body out of the world before the object goes.
TEST_F(ObjectTest, DeleteTakesTheBodyOutOfTheWorld) {
    ASSERT_EQ(AddRigidBody(object, 1.0f, 0), 1);
    // Makes sure the body really was in the world, or the zero after the delete would prove
    // nothing.
    ASSERT_EQ(bare->dynamicsWorld->getNumCollisionObjects(), 1);
    DeleteObject(bare.scene, index);
    EXPECT_EQ(bare->dynamicsWorld->getNumCollisionObjects(), 0);
    EXPECT_EQ(bare->objects[index], nullptr);
}

// The matrix built without GL is the one glTranslatef and glRotatef give.
class ObjectGlTest : public EngineTest {
protected:
    void ReadModelview(float out[16]) { glGetFloatv(GL_MODELVIEW_MATRIX, out); }
};

TEST_F(ObjectGlTest, ObjectMatrixMatchesTheGlProduct) {
    // Three translations, then three angles in degrees. The mixed poses include negative angles
    // and one beyond 180.
    const float poses[][6] = {{0, 0, 0, 0, 0, 0},    {1, 2, 3, 0, 0, 0},    {0, 0, 0, 90, 0, 90},
                              {5, -4, 2, 30, 45, 60}, {-7, 8, 9, -120, 200, 15}};
    glMatrixMode(GL_MODELVIEW);
    for (const auto& pose : poses) {
        for (int zyx = 0; zyx < 2; ++zyx) {
            glPushMatrix();
            glLoadIdentity();
            glTranslatef(pose[0], pose[1], pose[2]);
            for (int step = 0; step < 3; ++step) {
                // With zyx set, steps 0, 1, 2 turn about axes 2, 1, 0. GL multiplies on the right,
                // so the last rotation called acts first on a point.
                const int axis = zyx ? 2 - step : step;
                // The comparisons become 1 or 0 and so form the unit vector of the chosen axis.
                glRotatef(pose[3 + axis], axis == 0, axis == 1, axis == 2);
            }
            float gl[16];
            ReadModelview(gl);
            glPopMatrix();
            float mine[16];
            ComputeObjectMatrix(pose, pose + 3, zyx != 0, mine);
            for (int i = 0; i < 16; ++i) EXPECT_NEAR(mine[i], gl[i], 1e-5f) << i << " zyx " << zyx;
        }
    }
}

TEST_F(ObjectGlTest, DrawTransformModes) {
    const int index = CreateObject(scene, nullptr);
    // The engine's scene may already hold objects, so any slot will do, not just the first.
    ASSERT_GE(index, 0);
    cObject* object = scene->objects[index];
    scene->cameraPosition[0] = 10;
    scene->cameraPosition[1] = 20;
    scene->cameraPosition[2] = 30;
    SetPosition(object, 1, 2, 3);
    SetRotation(object, 0, 90, 0);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(100, 0, 0);  // stands for a camera transform
    struct Case {
        int16_t fixedMode;
        float translation[3];
    };
    // Mode 0 adds to the caller's matrix: 100 + 1 = 101. Modes 1 and -3 also subtract the camera
    // position: 100 + 1 - 10 = 91, 2 - 20 = -18, 3 - 30 = -27. Modes 2 and 5 drop the caller's
    // matrix and leave the object's own position.
    const Case cases[] = {{0, {101, 2, 3}}, {1, {91, -18, -27}}, {-3, {91, -18, -27}}, {2, {1, 2, 3}},
                          {5, {1, 2, 3}}};
    for (const Case& c : cases) {
        object->fixedMode = c.fixedMode;
        ApplyDrawTransform(object);
        float m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        // ApplyDrawTransform pushes the matrix and leaves the pop to its caller. Without this pop
        // the next case would start from the previous one's matrix.
        glPopMatrix();
        EXPECT_NEAR(m[12], c.translation[0], 1e-4f) << c.fixedMode;
        EXPECT_NEAR(m[13], c.translation[1], 1e-4f) << c.fixedMode;
        EXPECT_NEAR(m[14], c.translation[2], 1e-4f) << c.fixedMode;
        EXPECT_NEAR(m[2], -1.0f, 1e-5f) << c.fixedMode;  // 90 degrees about y: x goes to -z
    }
    // The caller's matrix is back.
    float after[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_FLOAT_EQ(after[12], 100.0f);
    // Scale never enters the draw transform here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

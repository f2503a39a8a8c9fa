// Mesh operations: face and vertex normals with the winding rule, bounds
// from truncated coordinates, tangent frames, lightmap reset and freeing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "core/scene.h"
#include "assets/mesh.h"
#include "mesh_test_util.h"
#include "scene/object.h"
#include "scene_test_util.h"

namespace {

// Builds tiny meshes by hand, runs one mesh function on them and compares the result with values
// that can be worked out on paper. Most tests hold their object in this wrapper, so its arrays are
// freed even when a failed ASSERT leaves the test early. AddTestSurface supplies the geometry; the
// winding, the scene and the switches have to be set before the build call, because the build
// functions read them from the object and its scene. Normals and frames are compared within a
// small tolerance, corner boxes mostly exactly.
struct MeshObject {
    cObject object;
    ~MeshObject() { FreeMesh(&object); }
};

// The tolerance is absolute and meant for unit-sized values. Near 65535 adjacent floats are about
// 0.004 apart, so there the check amounts to equality.
void ExpectVector(const float* actual, float x, float y, float z) {
    EXPECT_NEAR(actual[0], x, 1e-6f);
    EXPECT_NEAR(actual[1], y, 1e-6f);
    EXPECT_NEAR(actual[2], z, 1e-6f);
}

// Triangle in the xy plane, counter-clockwise seen from +z.
const std::vector<float> TRIANGLE = {0, 0, 0, 2, 0, 0, 0, 3, 0};

TEST(MeshNormals, FaceNormalIsUnitAndFollowsTheWinding) {
    struct Case {
        int32_t winding;
        float z;
    };
    // The edges (2,0,0) and (0,3,0) have the cross product (0,0,6), which shows that the result is
    // scaled to length 1. WINDING_NONE is expected to act like WINDING_CCW.
    for (const Case& c : {Case{WINDING_CCW, 1.0f}, Case{WINDING_CW, -1.0f}, Case{WINDING_NONE, 1.0f}}) {
        SCOPED_TRACE(c.winding);
        MeshObject m;
        m.object.winding = c.winding;
        AddTestSurface(&m.object, TRIANGLE, {0, 1, 2});
        BuildNormals(&m.object);
        ExpectVector(m.object.surfaces[0].faceGroups[0].faceNormals, 0, 0, c.z);
        // Each vertex belongs to this one face only, so its mean equals the face normal.
        for (int v = 0; v < 3; ++v) ExpectVector(m.object.surfaces[0].vertexNormals + v * 3, 0, 0, c.z);
    }
}

TEST(MeshNormals, SwitchingTheWindingBackRestoresTheNormals) {
    MeshObject m;
    AddTestSurface(&m.object, TRIANGLE, {0, 1, 2});
    m.object.winding = WINDING_CW;
    BuildNormals(&m.object);
    m.object.winding = WINDING_CCW;
    // The second build has to start afresh. Adding to the stored -1 would give 0 here instead of
    // 1.
    BuildNormals(&m.object);
    ExpectVector(m.object.surfaces[0].vertexNormals, 0, 0, 1);
}

// A degenerate face has a zero normal but still counts in the mean of
// each of its vertices; the mean is not normalised again.
TEST(MeshNormals, DegenerateFaceCountsInTheMean) {
    MeshObject m;
    // The second face names vertex 0 twice, so one of its edges has no length and its cross
    // product is zero. Vertex 0 gets (1 + 0) / 2 = 0.5; counting it once per corner would give
    // 1/3.
    AddTestSurface(&m.object, {0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 2, 0, 0, 3});
    BuildNormals(&m.object);
    const cSurface& surface = m.object.surfaces[0];
    ExpectVector(surface.faceGroups[0].faceNormals + 3, 0, 0, 0);
    ExpectVector(surface.vertexNormals + 0, 0, 0, 0.5f);   // two faces, vertex named twice counts once
    ExpectVector(surface.vertexNormals + 3, 0, 0, 1);      // only the good face
    ExpectVector(surface.vertexNormals + 9, 0, 0, 0);      // only the degenerate face
}

TEST(MeshNormals, VertexNormalIsTheMeanOverEveryGroupOfItsSurface) {
    MeshObject m;
    // Edges (0,1,0) and (-1,0,0) give a normal of +z. Vertex 3 is named by no face.
    AddTestSurface(&m.object, {0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0, -1}, {0, 1, 2});
    BuildNormals(&m.object);
    ExpectVector(m.object.surfaces[0].vertexNormals, 0, 0, 1);
    // A second surface does not contribute to the first one's vertices.
    AddTestSurface(&m.object, {0, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 2});
    BuildNormals(&m.object);
    // Vertex 0 sits at the origin in both surfaces. If vertices were matched by position or index
    // across surfaces, the mean would be (-0.5, 0, 0.5).
    ExpectVector(m.object.surfaces[0].vertexNormals, 0, 0, 1);
    ExpectVector(m.object.surfaces[1].vertexNormals, -1, 0, 0);
    // Unused vertex 3 of the first surface stays at zero.
    ExpectVector(m.object.surfaces[0].vertexNormals + 9, 0, 0, 0);
}

TEST(MeshNormals, OutOfRangeIndicesAreSkipped) {
    MeshObject m;
    // Index 7 fits the 16-bit index type but lies beyond the three vertices, so only a check
    // against the vertex count can catch it.
    AddTestSurface(&m.object, TRIANGLE, {0, 1, 2, 0, 1, 7});
    BuildNormals(&m.object);
    ExpectVector(m.object.surfaces[0].faceGroups[0].faceNormals + 3, 0, 0, 0);
    // Unlike a degenerate face, a skipped face does not count in the mean: vertex 0 is named by
    // both faces and still gets 1, not 0.5.
    ExpectVector(m.object.surfaces[0].vertexNormals, 0, 0, 1);
}

// The positions are x, y, z triples; min and max are the box expected after truncation, with the
// start values of 65535 and -65535 already taken into account.
struct BoundsCase {
    const char* name;
    std::vector<float> positions;
    float min[3];
    float max[3];
};

TEST(MeshBounds, CoordinatesAreTruncatedTowardZero) {
    // Truncation turns -2.7 into -2, where rounding down would give -3, and -0.9 into 0. The box
    // can therefore be slightly smaller than the mesh.
    const BoundsCase cases[] = {
        {"PlusMinus2.7", {2.7f, 0.5f, -0.9f, -2.7f, 1.99f, 3.0f}, {-2, 0, 0}, {2, 1, 3}},
        {"Negative", {-5.5f, -1.2f, -7.9f}, {-5, -1, -7}, {-5, -1, -7}},
        // The start values take part: one vertex beyond them widens one side only.
        {"BeyondTheStartBox", {70000.0f, -70000.0f, 0.0f}, {65535, -70000, 0}, {70000, -65535, 0}},
    };
    for (const BoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeshObject m;
        // No faces are needed, because the bounds come from the vertices alone.
        AddTestSurface(&m.object, c.positions, {});
        BuildBounds(&m.object);
        float expected[8][3];
        WriteBoxCorners(expected, c.min, c.max);
        for (int k = 0; k < 8; ++k) {
            for (int a = 0; a < 3; ++a) {
                // Exact comparison works because the expected values are whole numbers that a
                // float holds without rounding. With a single surface the object's box equals the
                // surface's.
                EXPECT_EQ(m.object.surfaces[0].localBox[k][a], expected[k][a]);
                EXPECT_EQ(m.object.localBox[k][a], expected[k][a]);
            }
        }
    }
}

TEST(MeshBounds, CornersStandInTheFixedOrder) {
    float box[8][3];
    const float lo[3] = {-1, -2, -3};
    const float hi[3] = {1, 2, 3};
    // Each axis has its own magnitude, so swapped axes show up. The first four corners lie at the
    // largest z and the last four at the smallest, both rings starting at smallest x and largest
    // y.
    WriteBoxCorners(box, lo, hi);
    const float expected[8][3] = {{-1, 2, 3},  {1, 2, 3},  {1, -2, 3},  {-1, -2, 3},
                                  {-1, 2, -3}, {1, 2, -3}, {1, -2, -3}, {-1, -2, -3}};
    for (int k = 0; k < 8; ++k)
        for (int a = 0; a < 3; ++a) EXPECT_EQ(box[k][a], expected[k][a]);
}

TEST(MeshBounds, ObjectBoxCoversEverySurface) {
    MeshObject m;
    AddTestSurface(&m.object, {1, 1, 1, 2, 2, 2}, {});
    AddTestSurface(&m.object, {-4, 0, 9}, {});
    AddTestSurface(&m.object, {}, {});  // no vertices: inverted box, object unchanged
    BuildBounds(&m.object);
    // The smallest x and y come from the second surface and the smallest z from the first, so the
    // object's corner is no vertex of either.
    ExpectVector(m.object.localBox[BOX_MINX_MINY_MINZ], -4, 0, 1);
    ExpectVector(m.object.localBox[BOX_MAXX_MAXY_MAXZ], 2, 2, 9);
    ExpectVector(m.object.surfaces[2].localBox[BOX_MINX_MINY_MINZ], 65535, 65535, 65535);
    ExpectVector(m.object.surfaces[2].localBox[BOX_MAXX_MAXY_MAXZ], -65535, -65535, -65535);
}

TEST(MeshBounds, NoSurfacesKeepsTheInvertedBox) {
    MeshObject m;
    BuildBounds(&m.object);
    // A minimum above the maximum marks a box that no vertex has touched; code reading the box has
    // to expect it.
    ExpectVector(m.object.localBox[BOX_MINX_MINY_MINZ], 65535, 65535, 65535);
    ExpectVector(m.object.localBox[BOX_MAXX_MAXY_MAXZ], -65535, -65535, -65535);
}

// Tangent frames depend on a scene switch, so these tests need a scene for the object to point to.
class MeshTangents : public ::testing::Test {
protected:
    BareScene scene;
};

TEST_F(MeshTangents, FollowTextureAxesAndTheNormal) {
    struct Case {
        int32_t winding;
        std::vector<float> texCoords;
        float t[3];
        float b[3];
    };
    // The winding flips the vertex normal, and the final sign test follows
    // it, so both windings give the same frame; a mirrored v turns B.
    const Case cases[] = {{WINDING_CCW, {0, 0, 1, 0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                          {WINDING_CW, {0, 0, 1, 0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
                          {WINDING_CCW, {0, 0, 1, 0, 0, -1}, {1, 0, 0}, {0, -1, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winding);
        MeshObject m;
        m.object.scene = scene.scene;
        m.object.winding = c.winding;
        // In the first two cases u and v equal x and y, so T runs along +x and B along +y. In the
        // third, v falls as y grows, which turns B to -y.
        AddTestSurface(&m.object, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, c.texCoords);
        scene->normalMaps = 1;
        m.object.tangentsWanted = 1;
        // BuildNormals also builds the tangent frames when both switches are on, so they have to
        // be set before this call.
        BuildNormals(&m.object);
        const cFaceGroup& group = m.object.surfaces[0].faceGroups[0];
        ASSERT_NE(group.tangents, nullptr);
        ASSERT_NE(group.binormals, nullptr);
        // Frames are stored per face corner, three floats each, not per vertex.
        for (int corner = 0; corner < 3; ++corner) {
            ExpectVector(group.tangents + corner * 3, c.t[0], c.t[1], c.t[2]);
            ExpectVector(group.binormals + corner * 3, c.b[0], c.b[1], c.b[2]);
        }
    }
}

TEST_F(MeshTangents, NeedBothSwitches) {
    for (int normalMaps = 0; normalMaps < 2; ++normalMaps) {
        for (int wanted = 0; wanted < 2; ++wanted) {
            MeshObject m;
            m.object.scene = scene.scene;
            AddTestSurface(&m.object, TRIANGLE, {0, 1, 2}, {0, 0, 1, 0, 0, 1});
            scene->normalMaps = static_cast<uint8_t>(normalMaps);
            m.object.tangentsWanted = static_cast<uint8_t>(wanted);
            // Called directly, without BuildNormals, since only the presence of the array is
            // checked here.
            BuildTangentFrames(&m.object);
            EXPECT_EQ(m.object.surfaces[0].faceGroups[0].tangents != nullptr, normalMaps && wanted);
        }
    }
}

TEST(MeshLightmaps, ResetFreesCornersAndKeepsTheTextureId) {
    MeshObject m;
    AddTestSurface(&m.object, TRIANGLE, {0, 1, 2});
    cFaceGroup& group = m.object.surfaces[0].faceGroups[0];
    group.lightmap = 7;
    // The array comes from the C heap because ResetLightmaps releases it.
    group.lightmapCorners = static_cast<cLightmapCorner*>(std::calloc(3, sizeof(cLightmapCorner)));
    ResetLightmaps(&m.object);
    EXPECT_EQ(group.lightmapCorners, nullptr);
    EXPECT_EQ(group.lightmap, 7);
    ResetLightmaps(&m.object);  // nothing left: no change
    EXPECT_EQ(group.lightmapCorners, nullptr);
}

TEST(MeshFree, FreesEveryArrayAndEmptiesTheObject) {
    // A plain object is used instead of the wrapper because the test calls FreeMesh itself.
    cObject object;
    AddTestSurface(&object, TRIANGLE, {0, 1, 2}, {0, 0, 1, 0, 0, 1});
    cFaceGroup& group = object.surfaces[0].faceGroups[0];
    group.lightmapCorners = static_cast<cLightmapCorner*>(std::calloc(3, sizeof(cLightmapCorner)));
    group.tangents = static_cast<float*>(std::calloc(9, sizeof(float)));
    group.binormals = static_cast<float*>(std::calloc(9, sizeof(float)));
    group.shadowData = static_cast<cShadowFace*>(std::calloc(1, sizeof(cShadowFace)));
    FreeMesh(&object);
    // Clearing the count and the pointer is what makes the second call below find nothing to free.
    EXPECT_EQ(object.surfaceCount, 0);
    EXPECT_EQ(object.surfaces, nullptr);
    FreeMesh(&object);  // twice is harmless
}

}  // namespace

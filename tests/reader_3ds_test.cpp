// The 3DS reader: the two-object fixture, material rules (colours seen or
// not, transparency), which faces become groups, damaged files, and the
// textures it assigns in a running engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "assets/reader_3ds.h"
#include "assets/texture.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "model_test_util.h"
#include "texture_test_images.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- a small chunk writer for cases the fixtures do not cover

void Put16(Bytes* out, uint16_t v) {
    // Low byte first whatever the host's byte order: 0x4130 is written as 30 41.
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}
void PutFloat(Bytes* out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// The closing zero is part of the data, so an empty string still takes one byte.
Bytes Text(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}
// The length counts the six header bytes as well as the body, so a chunk without parts has length
// 6. Parts are finished bytes, either plain data or whole chunks. Nested calls therefore build
// from the inside out, and each parent's length covers its children without any patching
// afterwards.
Bytes Chunk(uint16_t id, const std::vector<Bytes>& parts = {}) {
    Bytes body;
    for (const Bytes& part : parts) body.insert(body.end(), part.begin(), part.end());
    Bytes out;
    Put16(&out, id);
    const uint32_t length = static_cast<uint32_t>(body.size() + 6);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}
// The id says which colour of the material is meant; the three bytes sit one level down in a
// 0x0011 child. That makes the child 9 bytes long and the whole chunk 15.
Bytes Colour(uint16_t id, uint8_t r, uint8_t g, uint8_t b) {
    return Chunk(id, {Chunk(0x0011, {Bytes{r, g, b}})});
}
// The cast keeps the bit pattern, so a negative percentage can be written too.
Bytes Percent(int16_t p) {
    Bytes value;
    Put16(&value, static_cast<uint16_t>(p));
    return Chunk(0xA050, {Chunk(0x0030, {value})});
}
// The name chunk goes first and the given parts follow in their order; FaceList refers to the
// material by this same name.
Bytes Material(const std::string& name, const std::vector<Bytes>& parts) {
    std::vector<Bytes> all = {Chunk(0xA000, {Text(name)})};
    all.insert(all.end(), parts.begin(), parts.end());
    return Chunk(0xAFFF, all);
}
// The faces are indices into the mesh's own face list, not vertex indices. The name is not checked
// against any material and the indices not against the mesh, so tests can name a material that
// does not exist. An empty list is written with a count of 0.
Bytes FaceList(const std::string& material, const std::vector<uint16_t>& faces) {
    Bytes body = Text(material);
    Put16(&body, static_cast<uint16_t>(faces.size()));
    for (uint16_t f : faces) Put16(&body, f);
    return Chunk(0x4130, {body});
}
// A triangle mesh of n triangles over 3 n vertices, with the given lists.
Bytes Triangles(const std::string& name, int n, const std::vector<Bytes>& lists) {
    Bytes vertices;
    Put16(&vertices, static_cast<uint16_t>(n * 3));
    // Vertex i lies at (i, i % 3, 0). The three corners of a triangle are on one line, so these
    // meshes suit checks of indices, groups and colours; a check of normals needs other vertices.
    for (int i = 0; i < n * 3; ++i) {
        PutFloat(&vertices, static_cast<float>(i));
        PutFloat(&vertices, static_cast<float>(i % 3));
        PutFloat(&vertices, 0.0f);
    }
    Bytes faces;
    Put16(&faces, static_cast<uint16_t>(n));
    for (int i = 0; i < n; ++i) {
        // Triangle i uses vertices 3i to 3i + 2 and shares none, so a group's indices show which
        // faces it took: face 3 gives 9, 10, 11. A fourth 16-bit word ends each face record.
        for (int c = 0; c < 3; ++c) Put16(&faces, static_cast<uint16_t>(i * 3 + c));
        Put16(&faces, 7);
    }
    // The face-material lists belong inside the 0x4120 chunk, directly after the face records, so
    // they are joined to its parts and not placed beside it.
    std::vector<Bytes> faceParts = {faces};
    faceParts.insert(faceParts.end(), lists.begin(), lists.end());
    return Chunk(
        0x4000, {Text(name), Chunk(0x4100, {Chunk(0x4110, {vertices}), Chunk(0x4120, faceParts)})});
}
// The version chunk takes bytes 6 to 15, so the editor chunk starts at byte 16 and its first child
// at byte 22.
Bytes File3ds(const std::vector<Bytes>& editor) {
    return Chunk(0x4D4D, {Chunk(0x0002, {Bytes{3, 0, 0, 0}}), Chunk(0x3D3D, editor)});
}

// Owns the mesh that a test reads. The destructor also frees it when a failed ASSERT leaves the
// test early, and copying is off so that one mesh has one owner.
struct Model {
    cObject object;
    std::vector<std::string> textures;
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model() { FreeMesh(&object); }
    int Read(const Bytes& bytes) {
        return Load3dsBytes(&object, bytes.data(), bytes.size(), "test.3ds", &textures);
    }
};

// Copies the four floats into a vector, so that EXPECT_EQ compares them by value and prints all of
// them on a failure.
std::vector<float> Rgba(const float* v) { return std::vector<float>(v, v + 4); }

TEST(Reader3ds, TwoObjectsWithATexturedAndAColouredMaterial) {
    Model model;
    ASSERT_EQ(Load3dsFile(&model.object, ModelFixture("two_objects.3ds").c_str(), &model.textures),
              1);
    const cObject& o = model.object;
    ASSERT_EQ(o.surfaceCount, 2);
    // Names cut to 7 characters; texture file names lose their extension.
    EXPECT_STREQ(o.surfaces[0].name, "BOX_LEF");
    EXPECT_STREQ(o.surfaces[1].name, "CHAIR_L");
    EXPECT_EQ(model.textures, (std::vector<std::string>{"brick", ""}));

    const cSurface& box = o.surfaces[0];
    EXPECT_EQ(box.vertexCount, 4);
    EXPECT_EQ(Values(box.positions, 12),
              (std::vector<float>{0, 0, 0, 2, 0, 0, 2, 1.5f, 0, 0, 1.5f, -1}));
    EXPECT_EQ(box.texCoordCount, 4);
    EXPECT_EQ(Values(box.texCoords, 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    ASSERT_EQ(box.groupCount, 1);
    const cFaceGroup& brick = box.faceGroups[0];
    // The four corners make two triangles that share the edge from 0 to 2.
    EXPECT_EQ(Values(brick.indices, 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(Rgba(brick.ambient), (std::vector<float>{0, 0, 0, 1}));
    // The comparison is exact, so the reader's result must equal the single-precision quotient of
    // the byte and 255.
    EXPECT_EQ(Rgba(brick.diffuse),
              (std::vector<float>{200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1}));
    EXPECT_EQ(Rgba(brick.specular), (std::vector<float>{1, 1, 1, 1}));
    // Only the first triangle's normal is checked. Its edges from vertex 0 are (2, 0, 0) and (2,
    // 1.5, 0); their cross product (0, 0, 3) scales to (0, 0, 1). The second triangle is tilted
    // and has another normal.
    EXPECT_EQ(Values(brick.faceNormals, 3), (std::vector<float>{0, 0, 1}));

    const cSurface& leg = o.surfaces[1];
    EXPECT_EQ(leg.vertexCount, 3);
    EXPECT_EQ(leg.texCoordCount, 3);  // no mapping: zero pairs
    EXPECT_EQ(Values(leg.texCoords, 6), std::vector<float>(6, 0.0f));
    ASSERT_EQ(leg.groupCount, 1);
    const cFaceGroup& paint = leg.faceGroups[0];
    EXPECT_EQ(Values(paint.indices, 3), (std::vector<uint16_t>{0, 1, 2}));
    // 50 percent transparency is an alpha of 0.5 on every colour.
    EXPECT_EQ(Rgba(paint.ambient), (std::vector<float>{0, 0, 0, 0.5f}));
    EXPECT_EQ(Rgba(paint.diffuse), (std::vector<float>{1, 0, 0, 0.5f}));
    EXPECT_EQ(Rgba(paint.specular), (std::vector<float>{0, 0, 1, 0.5f}));
    // 0 stands for no texture; a loaded one has an index above 0, as the engine test below checks.
    EXPECT_EQ(paint.baseTexture, 0);
}

// One row of the table below. The name also becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct MaterialCase {
    const char* name;
    std::vector<Bytes> materialParts;
    std::vector<float> diffuse;  // RGBA of the one group
};

// GoogleTest finds this by argument lookup. Without it a failure would print the struct as raw
// bytes.
void PrintTo(const MaterialCase& c, std::ostream* os) { *os << c.name; }

class Reader3dsMaterials : public ::testing::TestWithParam<MaterialCase> {};

TEST_P(Reader3dsMaterials, GroupColours) {
    const MaterialCase& c = GetParam();
    Model model;
    // The single face is listed under M, so there is exactly one group and its colours come from
    // the parts under test.
    ASSERT_EQ(model.Read(File3ds(
                  {Material("M", c.materialParts), Triangles("T", 1, {FaceList("M", {0})})})),
              1);
    ASSERT_EQ(model.object.surfaces[0].groupCount, 1);
    EXPECT_EQ(Rgba(model.object.surfaces[0].faceGroups[0].diffuse), c.diffuse);
}

// Alpha is one minus the transparency: 50 percent gives 0.5 and 0 percent gives 1. A transparency
// chunk without a value inside is not taken as 0; its alpha is 0.1. A black diffuse with no other
// colour counts as no colour and gives white, while 51 of 255 gives 0.2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Reader3dsMaterials,
    ::testing::Values(
        MaterialCase{"NoColourChunkIsWhite", {}, {1, 1, 1, 1}},
        MaterialCase{"OnlyBlackColoursAreWhite", {Colour(0xA020, 0, 0, 0)}, {1, 1, 1, 1}},
        MaterialCase{"ColourBytesOver255", {Colour(0xA020, 255, 51, 0)}, {1, 0.2f, 0, 1}},
        MaterialCase{"ZeroPercentIsOpaque", {Percent(0)}, {1, 1, 1, 1}},
        MaterialCase{"FiftyPercentIsHalf", {Percent(50)}, {1, 1, 1, 0.5f}},
        MaterialCase{"NoPercentChildIsTenPercent", {Chunk(0xA050)}, {1, 1, 1, 0.1f}}),
    [](const ::testing::TestParamInfo<MaterialCase>& info) {
        return std::string(info.param.name);
    });

// Groups come from face-material lists in entry order; faces no list names
// are left out, a face in two lists is in both, unknown materials give none.
TEST(Reader3ds, FaceMaterialListsMakeTheGroups) {
    Model model;
    // Four lists leave two groups: the one for Nope has no material and the first one for A has no
    // faces. Face 1 is in a list of B and a list of A, so its vertices 3, 4, 5 appear in both
    // groups. B keeps its list order, face 3 before face 1.
    const Bytes file = File3ds({Material("A", {}), Material("B", {}),
                                Triangles("T", 4,
                                          {FaceList("B", {3, 1}), FaceList("Nope", {0}),
                                           FaceList("A", {}), FaceList("A", {1})}),
                                Triangles("BARE", 2, {})});
    ASSERT_EQ(model.Read(file), 1);
    ASSERT_EQ(model.object.surfaceCount, 2);
    const cSurface& t = model.object.surfaces[0];
    ASSERT_EQ(t.groupCount, 2);
    EXPECT_EQ(Values(t.faceGroups[0].indices, 6), (std::vector<uint16_t>{9, 10, 11, 3, 4, 5}));
    EXPECT_EQ(Values(t.faceGroups[1].indices, 3), (std::vector<uint16_t>{3, 4, 5}));
    // A mesh without any face-material list has vertices and no groups.
    EXPECT_EQ(model.object.surfaces[1].vertexCount, 6);
    EXPECT_EQ(model.object.surfaces[1].groupCount, 0);
}

// Each reason is matched as text, so a changed message needs a change here. The positions can be
// worked out: byte 22 is the first child of the editor chunk, and a length of 491 there would end
// at byte 513. Indices count from 0, so "vertex 4 of 4" is one past the last.
TEST(Reader3ds, DamagedFilesAreRejectedOnceWithTheMeshUntouched) {
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"bad_chunk_past_parent.3ds", "chunk 0xAFFF at byte 22 has length 491, beyond its parent"},
        {"bad_vertex_count.3ds", "vertex list: count 60000 is larger than the data that follows"},
        {"bad_face_index.3ds", "face 1 names vertex 4 of 4"},
        {"bad_face_material_index.3ds", "a face-material list names face 2 of 2"},
        {"bad_texture_absolute.3ds", "texture file name \"/etc/brick.bmp\" leaves the data folder"},
        {"bad_texture_parent.3ds", "\"maps/../../brick.bmp\" leaves the data folder"},
        {"bad_object_name.3ds", "object name is not terminated inside its chunk"},
        {"bad_not_3ds.3ds", "not a 3DS file"},
        {"bad_nan_vertex.3ds", "vertices hold a value that is not a number"},
        {"bad_nesting.3ds", "chunks nested too deeply"},
    };
    Model model;
    ASSERT_EQ(Load3dsFile(&model.object, ModelFixture("two_objects.3ds").c_str(), nullptr), 1);
    // The address is kept as well as the count: a refused file must leave the very same array in
    // place, not an equal copy.
    const cSurface* surfaces = model.object.surfaces;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = ModelFixture(c.file);
        LogCapture log;
        // The second attempt fails like the first but must add nothing to the log, which is why
        // the size below is 1 and not 2.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Opened anew for each attempt, since Read3ds closes the handle it is given even when
            // it refuses the file.
            FILE* file = std::fopen(path.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(Read3ds(&model.object, file, path.c_str()), 0);  // closes the file
            EXPECT_EQ(model.object.surfaces, surfaces);
            EXPECT_EQ(model.object.surfaceCount, 2);
        }
        EXPECT_EQ(log.Size(), 1u);
        EXPECT_EQ(log.Count("3DS file " + path + " not read: "), 1);
        EXPECT_EQ(log.Count(c.reason), 1);
    }
}

// Damage outside anything the reader takes is read past, as skipping by
// length would, and said once: the mesh is the intact file's. A face that
// no face-material list takes is left out before its vertices are read.
TEST(Reader3ds, DamagedButReadableFilesGiveTheIntactMesh) {
    const struct {
        const char* file;
        const char* said;
    } cases[] = {
        {"main_chunk_past_file.3ds",
         "damaged: the main chunk has length 1491, beyond the file's 491 bytes; it is read to "
         "the end of the file"},
        {"keyframer_cut.3ds",
         "damaged: chunk 0xB000 at byte 471 has length 20, 10 bytes beyond its parent; it is not "
         "used and is skipped"},
        {"unused_face_bad_vertex.3ds",
         "faces left out: 1 face in no material group is not drawn; vandrel-model convert keeps "
         "them"},
    };
    Model intact;
    ASSERT_EQ(Load3dsFile(&intact.object, ModelFixture("two_objects.3ds").c_str(), nullptr), 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = ModelFixture(c.file);
        LogCapture log;
        // Declared outside the attempt loop, so the second load replaces a mesh that is already
        // there; the comparison then sees the result of that reload.
        Model model;
        for (int attempt = 0; attempt < 2; ++attempt)
            ASSERT_EQ(Load3dsFile(&model.object, path.c_str(), nullptr), 1);
        ExpectSameMesh(model.object, intact.object);
        EXPECT_EQ(log.Size(), 1u);
        EXPECT_EQ(log.Count("3DS file " + path + " " + c.said), 1);
    }
}

// Faces in no material group are said once per model with how many, since
// a model whose faces are all left out is invisible.
TEST(Reader3ds, FacesInNoMaterialGroupAreSaidOnce) {
    // Six faces are left out: three of the four in T, as only face 1 has a known material, and all
    // three of BARE.
    const Bytes file =
        File3ds({Material("A", {}), Triangles("T", 4, {FaceList("A", {1}), FaceList("Nope", {0})}),
                 Triangles("BARE", 3, {})});
    LogCapture log;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A new model for each attempt shows that the message is held back even when the object is
        // a different one.
        Model model;
        ASSERT_EQ(Load3dsBytes(&model.object, file.data(), file.size(), "cube.3ds", nullptr), 1);
    }
    EXPECT_EQ(log.Size(), 1u);
    EXPECT_EQ(log.Count("3DS file cube.3ds faces left out: 6 faces in no material group are not "
                        "drawn; vandrel-model convert keeps them"),
              1);
    // Every face in a group: nothing to say.
    const Bytes whole = File3ds({Material("A", {}), Triangles("T", 2, {FaceList("A", {0, 1})})});
    Model model;
    ASSERT_EQ(Load3dsBytes(&model.object, whole.data(), whole.size(), "whole.3ds", nullptr), 1);
    // Still the one message about cube.3ds.
    EXPECT_EQ(log.Size(), 1u);
}

// Names of 16 characters or more are read whole and cut to 15 (said once);
// the rest of the object is read as usual.
TEST(Reader3ds, LongObjectNameIsCutAndTheObjectKept) {
    LogCapture log;
    Model model;
    const std::string path = ModelFixture("long_name.3ds");
    ASSERT_EQ(Load3dsFile(&model.object, path.c_str(), nullptr), 1);
    ASSERT_EQ(model.object.surfaceCount, 2);
    // The surface name is cut further than the object name, to 7 characters.
    EXPECT_STREQ(model.object.surfaces[1].name, "A_VERY_");
    // The group shows that reading went on at the right byte after the long name.
    EXPECT_EQ(model.object.surfaces[1].groupCount, 1);
    EXPECT_EQ(log.Count("3DS file " + path + " object name cut: \"A_VERY_LONG_OBJECT_NAME\""), 1);
}

TEST(Reader3ds, EveryCutAndEveryChangedByteIsReadSafely) {
    const Bytes good = FileBytes(ModelFixture("two_objects.3ds"));
    LogCapture log;
    Model model;
    // A cut file is read to its end when the cut falls between the main
    // chunk's children or inside a skipped one after its header: the
    // version chunk (bytes 6 to 15; no objects yet) or the trailing
    // keyframer chunk. Every other cut is refused.
    const size_t keyframer = good.size() - 20;
    // Ids are stored low byte first, so the high byte of 0xB000 is the second one. Should the
    // fixture no longer end in a 20-byte keyframer chunk, the test stops here and not with a
    // puzzling size in the loop.
    ASSERT_EQ(good[keyframer + 1], 0xB0);
    for (size_t size = 0; size < good.size(); ++size) {
        // A cut exactly before the keyframer chunk leaves a complete file. One to five bytes more
        // leave a broken header and are refused; from six on the header is whole and the chunk can
        // be skipped.
        const bool whole = size == keyframer || size >= keyframer + 6;
        // Size 6 is the main header alone, 12 is where the version chunk's header is complete and
        // 16 where that chunk ends. Sizes 7 to 11 cut its header, and from 17 on the editor chunk
        // is cut.
        const bool empty = size == 6 || (size >= 12 && size <= 16);
        const int read = Load3dsBytes(&model.object, good.data(), size, "cut", nullptr);
        ASSERT_EQ(read, whole || empty ? 1 : 0) << size;
        // The same model is used for every size, and a refused cut leaves the previous mesh in it,
        // so the count says something only after a successful read.
        if (read) {
            ASSERT_EQ(model.object.surfaceCount, whole ? 2 : 0) << size;
        }
    }
    // Both ends of the byte range, both sides of the top bit, and small values including 6, the
    // length of a chunk that is only a header.
    const uint8_t values[] = {0x00, 0x01, 0x06, 0x7F, 0x80, 0xFF};
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t value : values) {
            // Starts from the intact bytes each time, so exactly one position is altered per load.
            Bytes changed = good;
            changed[at] = value;
            if (!Load3dsBytes(&model.object, changed.data(), changed.size(), "changed", nullptr))
                continue;
            // Either result is allowed, as a changed byte may be a mere coordinate or a length.
            // What is accepted must be consistent: each index is below vertexCount, and
            // texCoordCount is no smaller, so the index also fits the texture coordinates.
            for (int32_t s = 0; s < model.object.surfaceCount; ++s) {
                const cSurface& surface = model.object.surfaces[s];
                ASSERT_GE(surface.texCoordCount, surface.vertexCount);
                for (int32_t g = 0; g < surface.groupCount; ++g) {
                    const cFaceGroup& group = surface.faceGroups[g];
                    for (int32_t i = 0; i < group.faceCount * 3; ++i)
                        ASSERT_LT(group.indices[i], surface.vertexCount) << at;
                }
            }
        }
    }
}

// In a running engine the material's texture is loaded by its cut name.
class Reader3dsInEngine : public EngineTest {
protected:
    void TearDown() override {
        // Checked before the base class's TearDown, so that the GL state is seen as the test left
        // it.
        char what[128] = "";
        EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
        EngineTest::TearDown();
    }
};

TEST_F(Reader3dsInEngine, MaterialTextureIsLoadedWithoutItsExtension) {
    cTempDataFolder folder;
    // Must be set before the read, since the texture is looked up in this folder while the mesh is
    // being read.
    std::snprintf(scene->dataFolder, sizeof(scene->dataFolder), "%s", folder.path().c_str());
    const auto red = [](int, int, uint8_t rgba[4]) { rgba[0] = 255; };
    ASSERT_TRUE(WriteTestImage(folder.File("brick.png"), 8, 8, 24, red));
    cObject object;
    // The scene is what makes this read load textures; the tests above read without setting one.
    object.scene = scene;
    FILE* file = std::fopen(ModelFixture("two_objects.3ds").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(Read3ds(&object, file, "two_objects.3ds"), 1);
    const int16_t brick = object.surfaces[0].faceGroups[0].baseTexture;
    EXPECT_GT(brick, 0);
    // The index must be the one registered under the bare name, although the file on disk is
    // brick.png.
    EXPECT_EQ(brick, FindTexture(scene, "brick"));
    EXPECT_EQ(object.surfaces[1].faceGroups[0].baseTexture, 0);
    FreeMesh(&object);
}

}  // namespace

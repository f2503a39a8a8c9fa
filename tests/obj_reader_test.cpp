// The OBJ reader: blocks into surfaces, index rebasing, the line-piece
// scanner, texture coordinates and what malformed faces become.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "assets/model.h"
#include "assets/obj_reader.h"
#include "scene/object.h"
#include "registry/registry.h"
#include "scene_test_util.h"

namespace {

// The process id keeps parallel runs apart and the counter keeps files of one run apart. Binary
// mode and an explicit size pass the text on byte for byte, so "\r\n" reaches the reader
// unchanged. After a failed open the path is returned all the same, and the read that follows
// fails too.
std::string WriteTempFile(const std::string& text) {
    static int counter = 0;
    const std::string path = testing::TempDir() + "obj_reader_" + std::to_string(::getpid()) + "_" +
                              std::to_string(counter++) + ".obj";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        ADD_FAILURE() << "cannot write " << path;
        return path;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return path;
}

// An object read from OBJ text; freed at the end of the scope.
struct ReadModel {
    cObject object;
    bool ok = false;
    // The file is gone as soon as ReadObj returns, so whatever a test looks at later has to live
    // in the object itself. Tests assert ok before they use Surface or Group, since a failed read
    // leaves no surfaces to index.
    explicit ReadModel(const std::string& text) {
        const std::string path = WriteTempFile(text);
        ok = ReadObj(&object, path.c_str());
        std::remove(path.c_str());
    }
    ~ReadModel() { FreeMesh(&object); }
    const cSurface& Surface(int s) const { return object.surfaces[s]; }
    const cFaceGroup& Group(int s) const { return object.surfaces[s].faceGroups[0]; }
    // Copies the indices out as ints, three to a face, so that they compare directly with an
    // expected list; a group with no faces gives an empty list.
    std::vector<int> Indices(int s) const {
        const cFaceGroup& group = Group(s);
        return std::vector<int>(group.indices, group.indices + group.faceCount * 3);
    }
};

// Vertices(3) gives (0,0,0), (1,2,0) and (2,4,0). All the points lie on the line y = 2x, so their
// triangles have no area: good enough for index checks, while tests of normals need positions of
// their own.
std::string Vertices(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "v " + std::to_string(i) + " " + std::to_string(i * 2) + " 0\n";
    return text;
}

// The path is well formed but names no file, so the reader must answer false without having given
// the object a surface.
TEST(ObjReader, MissingFileAnswersFalseAndLeavesTheMeshEmpty) {
    cObject object;
    EXPECT_FALSE(ReadObj(&object, (testing::TempDir() + "no_such_model.obj").c_str()));
    EXPECT_EQ(object.surfaceCount, 0);
    EXPECT_EQ(object.surfaces, nullptr);
}

// One text and the surfaces it should become. The outer vectors need one entry per surface,
// because the test indexes them with the surface number; each inner index list is flat, three
// numbers to a face.
struct ShapeCase {
    const char* name;
    std::string text;
    int surfaces;
    std::vector<int> vertexCounts;            // per surface
    std::vector<std::vector<int>> indices;    // per surface, rebased
};

// GoogleTest finds PrintTo through the type's namespace and prints the case by its name; otherwise
// it would dump the struct's bytes, pointers included.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ObjReaderShapes : public ::testing::TestWithParam<ShapeCase> {};

// The surface count is asserted first because the loop indexes both the model and the expected
// lists with it. The last check also guards the table itself: an expected index past the vertex
// count fails even when the reader agrees with it.
TEST_P(ObjReaderShapes, SurfacesVerticesAndIndices) {
    const ShapeCase& c = GetParam();
    ReadModel model(c.text);
    ASSERT_TRUE(model.ok);
    ASSERT_EQ(model.object.surfaceCount, c.surfaces);
    for (int s = 0; s < c.surfaces; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(model.Surface(s).vertexCount, c.vertexCounts[s]);
        ASSERT_EQ(model.Surface(s).groupCount, 1);
        EXPECT_EQ(model.Indices(s), c.indices[s]);
        for (int index : model.Indices(s)) EXPECT_LT(index, model.Surface(s).vertexCount);
    }
}

// A "v" line after a face opens a new surface; names, materials, comments and normals do not. File
// indices run on across blocks, and the first index of a block's first face is taken off: in
// SecondBlockIsRebased that is 9, so 9 10 11 becomes 0 1 2 and 16 15 14 becomes 7 6 5. The case
// names become test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Obj, ObjReaderShapes,
    ::testing::Values(
        ShapeCase{"TwoBlocksGiveTwoSurfaces",
                  "# two blocks\nmtllib a.mtl\no first\n" + Vertices(3) +
                      "g one\nusemtl red\ns 1\nf 1 2 3\n# between\no second\ng two\n" +
                      "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl blue\ns off\nf 4 5 6\n",
                  2, {3, 3}, {{0, 1, 2}, {0, 1, 2}}},
        ShapeCase{"QuadKeepsItsFirstTriangle", Vertices(4) + "f 1 2 3 4\n", 1, {4}, {{0, 1, 2}}},
        ShapeCase{"SecondBlockIsRebased",
                  Vertices(8) + "f 1 2 3\nf 5 6 7\n" + Vertices(8) + "f 9 10 11\nf 16 15 14\n", 2,
                  {8, 8}, {{0, 1, 2, 4, 5, 6}, {0, 1, 2, 7, 6, 5}}},
        ShapeCase{"EmptyFileGivesOneEmptySurface", "", 1, {0}, {{}}},
        ShapeCase{"CommentsAndNormalsDoNotSplit",
                  Vertices(3) + "vn 0 0 1\n# note\nvp 1\nf 1 2 3\n", 1, {3}, {{0, 1, 2}}},
        ShapeCase{"FacesWithTextureIndices",
                  Vertices(3) + "vt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n", 1, {3}, {{0, 1, 2}}},
        ShapeCase{"CrLfLineEnds", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", 1, {3},
                  {{0, 1, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each text here must stay a single block, with no vertex line after a face, as the test asserts
// exactly one surface.
struct MalformedCase {
    const char* name;
    std::string text;
    std::vector<int> indices;  // of the one surface, rebased
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

class ObjReaderMalformed : public ::testing::TestWithParam<MalformedCase> {};

// Faces that do not parse to three numbers, or whose vertices fall outside
// their block, are dropped; the faces around them stay.
TEST_P(ObjReaderMalformed, BadFacesAreDroppedAndTheRestKept) {
    // Even a text with no usable face has to read successfully: bad faces cost their own line, not
    // the file.
    const MalformedCase& c = GetParam();
    ReadModel model(c.text);
    ASSERT_TRUE(model.ok);
    ASSERT_EQ(model.object.surfaceCount, 1);
    EXPECT_EQ(model.Indices(0), c.indices);
    EXPECT_EQ(model.Group(0).faceCount * 3, static_cast<int>(c.indices.size()));
    for (int index : model.Indices(0)) EXPECT_LT(index, model.Surface(0).vertexCount);
}

// With three vertices and base 1, index 4 becomes 3 and 0 becomes -1, both outside 0 to 2, so the
// whole face goes. Negative numbers are not counted back from the last vertex. Faces in the 1/1
// form need texture coordinates in the file, and the forms with a normal index are dropped even
// then. In the last case the base is 2: 2 3 1 becomes 0 1 -1, and 1 2 3 becomes -1 0 1.
INSTANTIATE_TEST_SUITE_P(
    Obj, ObjReaderMalformed,
    ::testing::Values(
        MalformedCase{"TooFewNumbers", Vertices(3) + "f 1 2\nf 1 2 3\nf\nf 3\n", {0, 1, 2}},
        MalformedCase{"IndexPastTheBlock", Vertices(3) + "f 1 2 3\nf 1 2 4\nf 3 2 1\n",
                      {0, 1, 2, 2, 1, 0}},
        MalformedCase{"NegativeIndices", Vertices(3) + "f 1 2 3\nf -1 -2 -3\n", {0, 1, 2}},
        MalformedCase{"ZeroIndex", Vertices(3) + "f 1 2 3\nf 0 1 2\n", {0, 1, 2}},
        MalformedCase{"FacesWithoutVertices", "f 1 2 3\nf 4 5 6\n", {}},
        MalformedCase{"SlashesWithoutTextureCoordinates", Vertices(3) + "f 1/1 2/2 3/3\nf 1 2 3\n",
                      {0, 1, 2}},
        MalformedCase{"NormalIndicesAreNotRead",
                      Vertices(3) + "vt 0 0\nf 1//1 2//2 3//3\nf 1/1/1 2/1/1 3/1/1\nf 1/1 2/1 3/1\n",
                      {0, 1, 2}},
        MalformedCase{"HugeNumbers",
                      Vertices(3) + "f 1 2 3\nf 1 2 99999999999999999999\nf 1 -99999999999 2\n",
                      {0, 1, 2}},
        MalformedCase{"Garbage", Vertices(3) + "f a b c\nf 1 2 3\nf 1 x 3\n", {0, 1, 2}},
        // The first face sets the block's base even when the others then
        // fall outside it.
        MalformedCase{"FirstFaceNotStartingAtOne", Vertices(3) + "f 2 3 1\nf 1 2 3\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObjReader, PositionsTextureCoordinatesAndGroupDefaults) {
    // Each vertex has a pair of its own here, so nothing is padded and the pair count is exactly
    // three.
    ReadModel model("v 1.5 -2 3\nv 4 5 6\nv 7 8 9.25\nvt 0.5 0.25\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n");
    ASSERT_TRUE(model.ok);
    const cSurface& surface = model.Surface(0);
    const float positions[] = {1.5f, -2, 3, 4, 5, 6, 7, 8, 9.25f};
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(surface.positions[i], positions[i]);
    ASSERT_EQ(surface.texCoordCount, 3);
    EXPECT_FLOAT_EQ(surface.texCoords[0], 0.5f);
    EXPECT_FLOAT_EQ(surface.texCoords[1], 0.25f);
    // Pairs lie flat in the array: element 5 is the second number of the third pair, 2 * 2 + 1,
    // from "vt 0 1".
    EXPECT_FLOAT_EQ(surface.texCoords[5], 1.0f);
    EXPECT_NE(surface.vertexNormals, nullptr);
    EXPECT_EQ(surface.name[0], '\0');
    EXPECT_EQ(surface.blendMode, 0);
    EXPECT_EQ(surface.inView, 0);
    const cFaceGroup& group = model.Group(0);
    // An OBJ file read here sets no material: ambient is white, diffuse and specular are black,
    // and their alpha is 1. The face and vertex normals exist although the text has no "vn" line.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(group.ambient[i], 1.0f);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(group.diffuse[i], 0.0f);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(group.specular[i], 0.0f);
    EXPECT_FLOAT_EQ(group.diffuse[3], 1.0f);
    EXPECT_FLOAT_EQ(group.specular[3], 1.0f);
    EXPECT_FLOAT_EQ(group.shininess, 0.0f);
    EXPECT_EQ(group.baseTexture, 0);
    EXPECT_EQ(group.lightmap, 0);
    EXPECT_EQ(group.shadowData, nullptr);
    EXPECT_EQ(group.lightmapCorners, nullptr);
    EXPECT_NE(group.faceNormals, nullptr);
}

// Four vertices need four pairs, eight floats, although the face uses just three of them. The
// count follows the vertices because pairs are looked up by vertex index.
TEST(ObjReader, WithoutTextureCoordinatesEveryVertexGetsAZeroPair) {
    ReadModel model(Vertices(4) + "f 1 2 3\n");
    ASSERT_TRUE(model.ok);
    const cSurface& surface = model.Surface(0);
    ASSERT_EQ(surface.texCoordCount, 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(surface.texCoords[i], 0.0f);
}

// Pairs are looked up with the vertex index, so a block with fewer pairs
// than vertices is padded with zero pairs.
TEST(ObjReader, FewerTextureCoordinatesThanVerticesArePadded) {
    ReadModel model(Vertices(4) + "vt 0.5 0.5\nf 1/1 2/1 4/1\n");
    ASSERT_TRUE(model.ok);
    const cSurface& surface = model.Surface(0);
    ASSERT_EQ(surface.texCoordCount, 4);
    // The lone pair goes to vertex 0. Elements 6 and 7 belong to the fourth vertex and stay zero
    // even though the face asks for pair 1 there: the texture index of a face does not move pairs
    // around.
    EXPECT_FLOAT_EQ(surface.texCoords[0], 0.5f);
    EXPECT_FLOAT_EQ(surface.texCoords[6], 0.0f);
    EXPECT_FLOAT_EQ(surface.texCoords[7], 0.0f);
}

// A missing number reads as zero, for positions and pairs alike, as long as the line has at least
// one.
TEST(ObjReader, ShortVertexLinesFillWithZero) {
    ReadModel model("v 1\nv\nvt 0.5\n");
    ASSERT_TRUE(model.ok);
    const cSurface& surface = model.Surface(0);
    ASSERT_EQ(surface.vertexCount, 1);  // "v" alone is not a position line
    EXPECT_FLOAT_EQ(surface.positions[0], 1.0f);
    EXPECT_FLOAT_EQ(surface.positions[1], 0.0f);
    EXPECT_FLOAT_EQ(surface.positions[2], 0.0f);
    EXPECT_FLOAT_EQ(surface.texCoords[0], 0.5f);
    EXPECT_FLOAT_EQ(surface.texCoords[1], 0.0f);
}

// A line is read in pieces of 99 characters: the rest of a 150-character
// comment begins with its 100th character and is read as a line of its own.
TEST(ObjReader, LongCommentLineIsReadInTwoPieces) {
    // The head fills the first piece exactly: "#" and 98 letters make 99 characters. The tail
    // therefore starts the second piece, and 44 blanks after its 7 characters bring the line to
    // 150.
    const std::string head = "#" + std::string(98, 'x');  // characters 1..99
    std::string tail = "v 7 8 9";
    tail += std::string(150 - head.size() - tail.size(), ' ');
    ASSERT_EQ((head + tail).size(), 150u);
    ReadModel model(head + tail + "\n");
    ASSERT_TRUE(model.ok);
    ASSERT_EQ(model.Surface(0).vertexCount, 1);
    EXPECT_FLOAT_EQ(model.Surface(0).positions[0], 7.0f);
    EXPECT_FLOAT_EQ(model.Surface(0).positions[2], 9.0f);

    // One character shorter before the "v": it stays inside the first piece.
    ReadModel shorter("#" + std::string(97, 'x') + "v 7 8 9\n");
    // Here "v" is character 99 and ends the first piece, so the second begins with a blank and the
    // numbers, which is no position line. The surface still exists, as for an empty file, so it
    // can be asked for its count.
    EXPECT_EQ(shorter.Surface(0).vertexCount, 0);
}

// The text padded with blanks to `column` characters.
std::string PadTo(std::string text, size_t column) {
    // Longer text is left as it is, never cut. What a caller appends next starts at character
    // column + 1, so PadTo(text, 96) puts it at character 97.
    if (text.size() < column) text.append(column - text.size(), ' ');
    return text;
}

// Positions are flat, three to a vertex, and must list every vertex of the file, since the vertex
// count is derived from their number.
struct LongLineCase {
    const char* name;
    std::string text;
    std::vector<float> positions;
    std::vector<float> texCoords;  // the first pairs
};

void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }

class ObjReaderLongLines : public ::testing::TestWithParam<LongLineCase> {};

// The numbers of a "v" or "vt" line are read whole wherever they cross the
// 99-character piece; what follows them on the line is skipped as before.
TEST_P(ObjReaderLongLines, NumbersAreReadWhole) {
    const LongLineCase& c = GetParam();
    ReadModel model(c.text);
    ASSERT_TRUE(model.ok);
    ASSERT_EQ(model.object.surfaceCount, 1);
    const cSurface& surface = model.Surface(0);
    ASSERT_EQ(surface.vertexCount, static_cast<int>(c.positions.size() / 3));
    for (size_t i = 0; i < c.positions.size(); ++i)
        EXPECT_FLOAT_EQ(surface.positions[i], c.positions[i]) << i;
    // At least, not exactly: the reader pads the pairs up to the vertex count, so a case may list
    // fewer than the surface holds.
    ASSERT_GE(surface.texCoordCount * 2, static_cast<int>(c.texCoords.size()));
    for (size_t i = 0; i < c.texCoords.size(); ++i)
        EXPECT_FLOAT_EQ(surface.texCoords[i], c.texCoords[i]) << i;
}

// The columns are chosen so that a cut after character 99 would change the value. In
// ExponentAcrossColumn99 the number takes characters 96 to 100, so a cut would leave "1.5e" and
// lose the 2; in TextureCoordinateAcrossColumn99 "0.125" takes 98 to 102 and would shrink to "0.".
// When changing a text before PadTo, keep it shorter than the column or the crossing moves.
INSTANTIATE_TEST_SUITE_P(
    Obj, ObjReaderLongLines,
    ::testing::Values(
        // "12345.0" takes characters 97 to 103.
        LongLineCase{"NumberAcrossColumn99", PadTo("v 1 2", 96) + "12345.0\n", {1, 2, 12345}, {}},
        LongLineCase{"ExponentAcrossColumn99", PadTo("v 1 2", 95) + "1.5e2\n", {1, 2, 150}, {}},
        LongLineCase{"LeadingZerosAcrossColumn99", "v " + std::string(150, '0') + "1.5 -2 3\n",
                     {1.5f, -2, 3}, {}},
        LongLineCase{"BlanksAcrossColumn99", "v 1 2" + std::string(120, ' ') + "3\n", {1, 2, 3},
                     {}},
        LongLineCase{"TextureCoordinateAcrossColumn99",
                     "v 0 0 0\n" + PadTo("vt 0.5", 97) + "0.125\n", {0, 0, 0}, {0.5f, 0.125f}},
        // The rest of the line after numbers that end past column 99 is
        // skipped; the lines after it are read as usual.
        LongLineCase{"LinesAfterALongLine",
                     PadTo("v 1 2", 97) + "3.25 9 9 9 # tail\nv 4 5 6\nvt 1 0\n",
                     {1, 2, 3.25f, 4, 5, 6}, {1, 0}},
        // Numbers that end before column 99 leave the line's rest to the
        // piece rule, as any other line: characters from the 100th on are
        // read as a line of their own.
        LongLineCase{"RestFromColumn100IsALine", PadTo("v 1 2 3", 99) + "v 7 8 9\n",
                     {1, 2, 3, 7, 8, 9}, {}},
        // Lines of any length cost no more than a bounded buffer: a number of
        // 100000 digits is taken from its first characters, blank runs and
        // long words are read through.
        LongLineCase{"VeryLongNumber", "v 1." + std::string(100000, '5') + " 2 3\nv 4 5 6\n",
                     {1.5555556f, 2, 3, 4, 5, 6}, {}},
        LongLineCase{"VeryLongBlankRuns",
                     "v 1" + std::string(100000, ' ') + "2 3" + std::string(1000000, ' ') +
                         "\nvt" + std::string(100000, '\t') + "0.5 0.25\nv 4 5 6\n",
                     {1, 2, 3, 4, 5, 6}, {0.5f, 0.25f}},
        LongLineCase{"VeryLongWordAfterTheNumbers",
                     "v 1 2 3" + std::string(1000000, 'x') + "\nv 4 5 6\n", {1, 2, 3, 4, 5, 6},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Indices are kept in sixteen bits: 65538 less the base 1 is 65537, and 65537 - 65536 leaves 1.
// The face is kept, because 65537 is a valid vertex of the 65540, and the vertex count itself does
// not wrap.
TEST(ObjReader, IndicesAboveSixteenBitsWrap) {
    std::string text;
    // Each vertex line is 8 characters, so 65540 of them and the face line fit without the string
    // growing.
    text.reserve(70000 * 8);
    for (int i = 0; i < 65540; ++i) text += "v 0 0 0\n";
    text += "f 1 2 65538\n";
    ReadModel model(text);
    ASSERT_TRUE(model.ok);
    EXPECT_EQ(model.Surface(0).vertexCount, 65540);
    EXPECT_EQ(model.Indices(0), (std::vector<int>{0, 1, 1}));
}

// The edges (1,0,0) and (0,1,0) have the cross product (0,0,1), so the normal points along +z.
// Element 5 of the vertex normals is z of the second vertex, 1 * 3 + 2. Another order of the
// face's vertices would flip the sign.
TEST(ObjReader, FaceNormalsAndVertexNormalsAreBuilt) {
    ReadModel model("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(model.ok);
    const float* n = model.Group(0).faceNormals;
    EXPECT_FLOAT_EQ(n[2], 1.0f);
    EXPECT_FLOAT_EQ(model.Surface(0).vertexNormals[5], 1.0f);
}

// Whatever the bytes, the reader ends and every kept index stays inside
// its surface.
TEST(ObjReader, ArbitraryBytesNeverIndexPastTheVertices) {
    // Whole lines such as "f 1 2 3" and "v 1 1 1\n" are mixed in with the fragments, so that some
    // rounds get real vertices and faces and not just noise.
    const char* tokens[] = {"v", "vt", "f", " ", "1", "-3", "2", "/", "//", "\n", "#",
                            "9999", "0", "x", "3", "\t", "\r", "f 1 2 3", "v 1 1 1\n", "."};
    unsigned seed = 12345;
    for (int round = 0; round < 200; ++round) {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            // A fixed seed and unsigned arithmetic, which wraps by definition, give the same texts
            // on every run, so a failing round can be repeated. The token is picked from the upper
            // bits because the low bits of such a generator repeat after a short cycle.
            seed = seed * 1103515245u + 12345u;
            text += tokens[(seed >> 16) % (sizeof(tokens) / sizeof(tokens[0]))];
        }
        ReadModel model(text);
        ASSERT_TRUE(model.ok);
        for (int s = 0; s < model.object.surfaceCount; ++s) {
            for (int index : model.Indices(s)) ASSERT_LT(index, model.Surface(s).vertexCount);
        }
    }
}

// Model lookup and the asset probe over a data folder of the test's own.
class ObjModelLookup : public ::testing::Test {
protected:
    // The data folder is nested in a root of the test's own, so that a test can put a file just
    // outside it. LoadModel is handed the object and a name but no folder, so the object's scene
    // has to be set before a load.
    void SetUp() override {
        root = testing::TempDir() + "obj_lookup_" + std::to_string(::getpid()) + "/";
        folder = root + "Data/";
        ::mkdir(root.c_str(), 0755);
        ::mkdir(folder.c_str(), 0755);
        std::snprintf(bare->dataFolder, sizeof(bare->dataFolder), "%s", folder.c_str());
        object.scene = bare.scene;
    }
    void TearDown() override {
        FreeMesh(&object);
        // Files go first, then the inner folder, then the root: rmdir removes only an empty
        // folder.
        for (const std::string& path : written) std::remove(path.c_str());
        ::rmdir(folder.c_str());
        ::rmdir(root.c_str());
    }
    // Each path is noted for TearDown once it is written; a file made some other way would keep
    // its folder from being removed.
    void Write(const std::string& path, const std::string& text) {
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        written.push_back(path);
    }
    BareScene bare;
    cObject object;
    std::string root, folder;
    std::vector<std::string> written;
};

TEST_F(ObjModelLookup, FinishesTheObjectAfterARead) {
    // The file is "Tri.OBJ" and the load asks for "tri", so both the name and the extension must
    // match without regard to case.
    Write(folder + "Tri.OBJ", "v 0 0 0\nv 2.5 0 0\nv 0 3 -1.5\nf 1 2 3\n");
    // Values a load must overwrite: without them the zero checks below would pass on an untouched
    // object.
    object.position[0] = 4;
    object.rotation[1] = 30;
    object.transformChanged = 0;
    ASSERT_EQ(LoadModel(&object, "tri"), 1);
    EXPECT_STREQ(object.modelName, "tri");
    EXPECT_EQ(object.surfaceCount, 1);
    EXPECT_EQ(object.position[0], 0.0f);
    EXPECT_EQ(object.rotation[1], 0.0f);
    EXPECT_EQ(object.transformChanged, 1);
    EXPECT_EQ(object.cubeMap, 0);  // no "tri_CUBEMAP" faces
    EXPECT_EQ(object.matrix[12], 0.0f);
    // Box corners are cut to whole numbers toward zero: 2.5 becomes 2 and -1.5 becomes -1, where
    // rounding down would give -2.
    EXPECT_EQ(object.localBox[BOX_MAXX_MAXY_MAXZ][0], 2.0f);
    EXPECT_EQ(object.localBox[BOX_MINX_MINY_MINZ][2], -1.0f);
    EXPECT_EQ(object.worldBox[BOX_MAXX_MAXY_MAXZ][1], 3.0f);
}

// The name is stored even when no file is found, so modelName alone doesn't tell whether a mesh
// was loaded.
TEST_F(ObjModelLookup, MissingModelAnswersZeroWithAnEmptyMesh) {
    EXPECT_EQ(LoadModel(&object, "nothing"), 0);
    EXPECT_EQ(object.surfaceCount, 0);
    EXPECT_STREQ(object.modelName, "nothing");
}

// A cache file the lookup cannot use falls through to the next format.
TEST_F(ObjModelLookup, UnreadableCacheFileFallsThroughToObj) {
    // The cache file comes before the OBJ file in the lookup, so it is tried and rejected first;
    // three vertices show that the mesh came from the OBJ text.
    Write(folder + "both.gfx", "not a cache file");
    Write(folder + "both.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(LoadModel(&object, "both"), 1);
    EXPECT_EQ(object.surfaces[0].vertexCount, 3);
}

// Model names are asset names: they never reach outside the data folder.
TEST_F(ObjModelLookup, NamesLeavingTheDataFolderFindNothing) {
    // The file really exists and would load, so an answer of 0 means that the name was refused and
    // not that the file was missing. The three names cover a climb, a full path and a climb behind
    // "./".
    Write(root + "outside.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string absolute = root + "outside";
    for (const std::string& name : {std::string("../outside"), absolute, std::string("./../outside")}) {
        EXPECT_EQ(LoadModel(&object, name.c_str()), 0) << name;
        EXPECT_EQ(object.surfaceCount, 0);
        EXPECT_EQ(ProbeAssetKind(folder.c_str(), name.c_str()), ASSET_NONE) << name;
    }
}

TEST_F(ObjModelLookup, ProbeAnswersTheFirstKindFound) {
    struct Case {
        const char* file;
        int kind;
    };
    const Case cases[] = {{"a.gfx", ASSET_MODEL},          {"b.3ds", ASSET_MODEL},
                          {"c.obj", ASSET_MODEL},          {"d.png", ASSET_TEXTURE},
                          {"e.JPG", ASSET_TEXTURE},        {"f.vp", ASSET_VERTEX_PROGRAM},
                          {"g.fp", ASSET_FRAGMENT_PROGRAM}, {"h.vert", ASSET_GLSL_VERTEX},
                          {"i.frag", ASSET_GLSL_FRAGMENT}};
    for (const Case& c : cases) {
        // The contents are no valid model, image or program: the probe judges by name and
        // extension alone. The first letter of each file is its whole base name, so every case
        // asks for a name with one match.
        Write(folder + c.file, "x");
        const std::string name = std::string(c.file).substr(0, 1);
        EXPECT_EQ(ProbeAssetKind(folder.c_str(), name.c_str()), c.kind) << c.file;
    }
    EXPECT_EQ(ProbeAssetKind(folder.c_str(), "z"), ASSET_NONE);
    // Models come before textures and programs.
    Write(folder + "mixed.frag", "x");
    // Every file is added after the folder has been probed, so the probe must notice new files and
    // not answer from an old listing. The program file is written first, which shows that the
    // order of kinds decides and not the order of writing.
    Write(folder + "mixed.png", "x");
    EXPECT_EQ(ProbeAssetKind(folder.c_str(), "mixed"), ASSET_TEXTURE);
    Write(folder + "mixed.obj", "x");
    EXPECT_EQ(ProbeAssetKind(folder.c_str(), "mixed"), ASSET_MODEL);
}

}  // namespace

// The model cache file: round trips, the committed fixtures, the in-place
// upgrade of old files, writes that fail, damaged files, and the model
// lookup and "load" command that prefer it.
#include <GL/gl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/mesh.h"
#include "assets/model.h"
#include "assets/model_cache.h"
#include "assets/obj_reader.h"
#include "assets/texture.h"
#include "command/execute.h"
#include "engine_fixture.h"
#include "gl/gl_state.h"
#include "model_test_util.h"
#include "scene_test_util.h"
#include "texture_test_images.h"

namespace {

namespace fs = std::filesystem;

// A model read by the test; its mesh is freed at the end of the scope.
struct Model {
    cObject object;
    cCacheFileInfo info;
    Model() = default;
    // Copying is ruled out because two copies would free the same arrays twice.
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model() { FreeMesh(&object); }
};

// Lists a folder so that a test can show a write left no extra file behind. The names are sorted
// because directory iteration has no fixed order.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Invariants every mesh a reader answers must keep, whatever the input.
void ExpectUsableMesh(const cObject& object) {
    for (int32_t s = 0; s < object.surfaceCount; ++s) {
        const cSurface& surface = object.surfaces[s];
        // A vertex index also selects a texture coordinate pair, so there must be at least one
        // pair per vertex. A failed ASSERT leaves only this helper, not the calling test.
        ASSERT_GE(surface.texCoordCount, surface.vertexCount);
        for (int32_t g = 0; g < surface.groupCount; ++g) {
            const cFaceGroup& group = surface.faceGroups[g];
            // Indices are unsigned, so checking the upper bound is enough.
            for (int32_t i = 0; i < group.faceCount * 3; ++i)
                ASSERT_LT(group.indices[i], surface.vertexCount);
        }
    }
}

TEST(CacheFile, ObjWrittenAndReadBackIsTheSameMesh) {
    cTempDataFolder folder;
    Model source;
    ASSERT_TRUE(ReadObj(&source.object, ModelFixture("two_blocks.obj").c_str()));
    // Lightmap corners of a computation travel with the file.
    cFaceGroup& lit = source.object.surfaces[1].faceGroups[0];
    lit.lightmapCorners = static_cast<cLightmapCorner*>(std::calloc(3, sizeof(cLightmapCorner)));
    // Each corner gets its own values, for example {14, 38, 0, 128} for corner 2, so that swapped
    // corners or fields show up in the comparison.
    for (int c = 0; c < 3; ++c) lit.lightmapCorners[c] = {c * 7, 40 - c, 0, 128};

    const std::string path = folder.File("blocks.gfx");
    ASSERT_EQ(WriteCacheFile(&source.object, path.c_str()), 1);
    // Both readers must give the same mesh; only LoadCacheFile also fills in the file info.
    for (bool engineRead : {false, true}) {
        SCOPED_TRACE(engineRead ? "ReadCacheFile" : "LoadCacheFile");
        Model back;
        ASSERT_EQ(engineRead ? ReadCacheFile(&back.object, path.c_str())
                             : LoadCacheFile(&back.object, path.c_str(), &back.info),
                  1);
        ExpectSameMesh(source.object, back.object);
        // OBJ surfaces have no name; a nameless surface reads back as "unknow".
        EXPECT_STREQ(back.object.surfaces[0].name, "unknow");
    }
    // The finished file must be the only one in the folder, with no temporary file left beside it.
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"blocks.gfx"});
}

TEST(CacheFile, FixtureReadsAsLaidOutInBothByteOrders) {
    Model little, big;
    ASSERT_EQ(LoadCacheFile(&little.object, ModelFixture("panel.gfx").c_str(), &little.info), 1);
    ASSERT_EQ(LoadCacheFile(&big.object, ModelFixture("panel_big_endian.gfx").c_str(), &big.info),
              1);
    EXPECT_FALSE(little.info.bigEndian);
    EXPECT_TRUE(big.info.bigEndian);
    // Apart from the byte order flag, both files must give the same result, so the checks below
    // need to look at only one of them.
    ExpectSameMesh(little.object, big.object);
    EXPECT_EQ(big.info.textureNames, little.info.textureNames);

    const cObject& o = little.object;
    ASSERT_EQ(o.surfaceCount, 2);
    EXPECT_STREQ(o.surfaces[0].name, "panel");
    EXPECT_STREQ(o.surfaces[1].name, "unknow");
    EXPECT_EQ(little.info.textureNames, (std::vector<std::string>{"stone", ""}));
    const cSurface& panel = o.surfaces[0];
    ASSERT_EQ(panel.groupCount, 2);
    EXPECT_EQ(Values(panel.positions, 12),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
    EXPECT_EQ(Values(panel.texCoords, 8), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(Values(panel.faceGroups[0].indices, 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(Values(panel.faceGroups[0].diffuse, 4), (std::vector<float>{0.8f, 0.5f, 0.25f, 1}));
    EXPECT_EQ(Values(panel.faceGroups[1].diffuse, 4), (std::vector<float>{0, 0, 1, 0.5f}));
    ASSERT_NE(panel.faceGroups[0].lightmapCorners, nullptr);
    // Column and row grow by different steps, so corner 5 holds 15 and 25. Reading the corners out
    // of order or swapping the two fields would fail.
    for (int c = 0; c < 6; ++c) {
        const cLightmapCorner& corner = panel.faceGroups[0].lightmapCorners[c];
        EXPECT_EQ(corner.column, c * 3);
        EXPECT_EQ(corner.row, c * 5);
        EXPECT_EQ(corner.zero, 0);
        EXPECT_EQ(corner.side, 64);
    }
    EXPECT_EQ(panel.faceGroups[1].lightmapCorners, nullptr);
    // A texcoord count of 0 gives one zero pair per vertex.
    const cSurface& plain = o.surfaces[1];
    // The count reports the filled-in pairs, not the 0 in the file: 3 vertices give 3 pairs, or 6
    // zero floats.
    EXPECT_EQ(plain.texCoordCount, 3);
    EXPECT_EQ(Values(plain.texCoords, 6), std::vector<float>(6, 0.0f));
}

TEST(CacheFile, SurfaceNamesKeepTheirFirstEightCharacters) {
    cTempDataFolder folder;
    Model source;
    ASSERT_TRUE(ReadObj(&source.object, ModelFixture("two_blocks.obj").c_str()));
    // One name is longer than the eight characters the file keeps and one is shorter, so both the
    // cut and the end of a short name are tested.
    std::snprintf(source.object.surfaces[0].name, sizeof(cSurface::name), "ABCDEFGHIJK");
    std::snprintf(source.object.surfaces[1].name, sizeof(cSurface::name), "wall");
    // The last three characters of the path become "gfx".
    ASSERT_EQ(WriteCacheFile(&source.object, folder.File("named.3ds").c_str()), 1);
    Model back;
    // The info pointer may be null when the caller does not need it.
    ASSERT_EQ(LoadCacheFile(&back.object, folder.File("named.gfx").c_str(), nullptr), 1);
    EXPECT_STREQ(back.object.surfaces[0].name, "ABCDEFGH");
    EXPECT_STREQ(back.object.surfaces[1].name, "wall");
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"named.gfx"});
}

TEST(CacheFile, OldVersionIsUpgradedInPlaceAndReadsTheSame) {
    cTempDataFolder folder;
    // The file read is the file rewritten, whatever the case of its name.
    const std::string path = folder.File("Panel.GFX");
    // The test works on a copy because reading an old file rewrites it, which would change the
    // committed fixture.
    WriteBytes(path, FileBytes(ModelFixture("panel_v1.gfx")));
    LogCapture log;
    Model first;
    ASSERT_EQ(ReadCacheFile(&first.object, path.c_str()), 1);
    EXPECT_EQ(log.Count("*** warning " + path + " will be updated ***"), 1);
    // Normals were built: the quad faces +z.
    const cFaceGroup& quad = first.object.surfaces[0].faceGroups[0];
    // Two triangles make up the quad, so there are two face normals of three floats each.
    EXPECT_EQ(Values(quad.faceNormals, 6), (std::vector<float>{0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(Values(first.object.surfaces[0].vertexNormals, 3), (std::vector<float>{0, 0, 1}));

    const std::vector<uint8_t> upgraded = FileBytes(path);
    // The size is checked first so that reading byte 35, which holds the version, stays inside the
    // vector.
    ASSERT_GT(upgraded.size(), 36u);
    EXPECT_EQ(upgraded[35], CACHE_FILE_VERSION);
    // The upgrade must keep the exact name; a second file called panel.gfx beside it would fail
    // here.
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"Panel.GFX"});

    Model second;
    ASSERT_EQ(ReadCacheFile(&second.object, path.c_str()), 1);
    ExpectSameMesh(first.object, second.object);
    EXPECT_EQ(log.Count("will be updated"), 1);  // a version 2 file is left alone
    // Equal bytes show that the second read did not write the file again.
    EXPECT_EQ(FileBytes(path), upgraded);
}

// A disk that fills up part way: the child process may write 64 bytes.
// A child process with a file size limit makes the write fail (POSIX only).
#ifndef _WIN32
TEST(CacheFile, FailedWriteLeavesTheOldFileWhole) {
    cTempDataFolder folder;
    const std::string path = folder.File("panel.gfx");
    const std::vector<uint8_t> old = FileBytes(ModelFixture("panel.gfx"));
    WriteBytes(path, old);
    Model model;
    ASSERT_TRUE(ReadObj(&model.object, ModelFixture("two_blocks.obj").c_str()));

    // The file size limit applies to a whole process, so it is set in a child and the parent can
    // go on writing files.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write call returns an error instead, and that is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        SetLogSink([](int, const char*) {});
        // The exit status is turned round: 0 means that the write failed as expected. _exit skips
        // the exit handlers and does not flush output buffers copied from the parent, which would
        // otherwise be printed twice.
        _exit(WriteCacheFile(&model.object, path.c_str()) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit status has a meaning only if the child ended normally, so this is checked before it
    // is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write should have failed";
    // The old bytes must survive a write that broke off part way, and the next check allows no
    // partial file beside them.
    EXPECT_EQ(FileBytes(path), old);
    EXPECT_EQ(FilesIn(folder.path()), std::vector<std::string>{"panel.gfx"});

    LogCapture log;
    // WriteCacheFile does not create missing folders; it returns 0 and logs the path.
    const std::string nowhere = folder.File("no/such/folder/model.gfx");
    EXPECT_EQ(WriteCacheFile(&model.object, nowhere.c_str()), 0);
    EXPECT_EQ(log.Count("cannot write model cache file " + nowhere), 1);
}
#endif

// The reason is a part of the expected log message, not its whole text.
struct DamageCase {
    const char* file;
    const char* reason;
};

TEST(CacheFile, DamagedFilesAreRejectedOnceWithTheMeshUntouched) {
    const DamageCase cases[] = {
        {"bad_truncated.gfx", "larger than the data that follows"},
        {"bad_surface_count.gfx", "surface count 1000000 is larger than the data that follows"},
        {"bad_negative_count.gfx", "surface count is negative"},
        {"bad_vertex_count.gfx", "vertex count 2147483647 is larger than the data that follows"},
        {"bad_after_version.gfx", "the byte after the version is not 0"},
        {"bad_face_index.gfx", "face 1 names vertex 9 of 4"},
        {"bad_texture_absolute.gfx", "texture name \"/etc/stone\" leaves the data folder"},
        {"bad_texture_parent.gfx", "texture name \"../stone\" leaves the data folder"},
        {"bad_nan_position.gfx", "positions holds a value that is not a number"},
    };
    Model model;
    ASSERT_EQ(LoadCacheFile(&model.object, ModelFixture("panel.gfx").c_str(), nullptr), 1);
    // A refused file must neither free nor replace the mesh already loaded, so the array's address
    // is kept for comparison.
    const cSurface* surfaces = model.object.surfaces;
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = ModelFixture(c.file);
        LogCapture log;
        // The second attempt must fail as well but add no message, since a damaged file is
        // reported once per path.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_EQ(ReadCacheFile(&model.object, path.c_str()), 0);
            EXPECT_EQ(model.object.surfaces, surfaces);
            EXPECT_EQ(model.object.surfaceCount, 2);
        }
        // The capture is new for each case, so this size counts the messages of this one file.
        EXPECT_EQ(log.Size(), 1u);
        EXPECT_EQ(log.Count("model cache file " + path + " not read: "), 1);
        EXPECT_EQ(log.Count(c.reason), 1);
    }
}

// Every cut of a good file is refused; every single-byte change either is
// refused or gives a mesh whose indices and pairs stay in range.
TEST(CacheFile, EveryCutAndEveryChangedByteIsReadSafely) {
    const std::vector<uint8_t> good = FileBytes(ModelFixture("panel.gfx"));
    LogCapture log;
    Model model;
    // The size stops one short of the whole file, so even a file that lacks only its last byte has
    // to be refused.
    for (size_t size = 0; size < good.size(); ++size)
        ASSERT_EQ(LoadCacheBytes(&model.object, good.data(), size, "cut", nullptr), 0) << size;
    // These values reach the edges of a number: in the top byte of a signed count 0x7F makes it
    // huge and 0x80 makes it negative, while 0x00 and 0x01 give small values.
    const uint8_t values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    int accepted = 0;
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t value : values) {
            std::vector<uint8_t> changed = good;
            changed[at] = value;
            if (LoadCacheBytes(&model.object, changed.data(), changed.size(), "changed", nullptr)) {
                ++accepted;
                // The same object takes each accepted load in turn, so the check always sees the
                // mesh of the latest one.
                ExpectUsableMesh(model.object);
            }
        }
    }
    // Without at least one accepted file the mesh check above would never have run.
    EXPECT_GT(accepted, 0);     // colours and coordinates may change freely
    // The many refusals share just two names, "cut" and "changed", and each name is logged a
    // single time.
    EXPECT_EQ(log.Size(), 2u);  // once per file name
}

// The lookup tries gfx, then 3DS, then OBJ; a damaged file falls through.
class CacheFileLookup : public ::testing::Test {
protected:
    // The lookup finds its folder through the object's scene, so both are set before a test calls
    // LoadModel.
    void SetUp() override {
        std::snprintf(bare->dataFolder, sizeof(bare->dataFolder), "%s", folder.path().c_str());
        object.scene = bare.scene;
    }
    void TearDown() override { FreeMesh(&object); }
    BareScene bare;
    cTempDataFolder folder;
    cObject object;
};

TEST_F(CacheFileLookup, CacheFileWinsAndDamageFallsThrough) {
    Model blocks;
    ASSERT_TRUE(ReadObj(&blocks.object, ModelFixture("two_blocks.obj").c_str()));
    ASSERT_EQ(WriteCacheFile(&blocks.object, folder.File("thing.gfx").c_str()), 1);
    WriteBytes(folder.File("thing.3ds"), FileBytes(ModelFixture("two_objects.3ds")));
    WriteBytes(folder.File("thing.obj"), FileBytes(ModelFixture("other_tools.obj")));
    struct Step {
        const char* damage;  // file replaced by a damaged one first, or null
        const char* damagedBy;
        const char* firstSurface;
        int vertices;
    };
    // The damage adds up: in the third step thing.gfx is still broken from the second, so the
    // lookup passes two bad files before it reaches the OBJ.
    const Step steps[] = {
        {nullptr, nullptr, "unknow", 4},
        {"thing.gfx", "bad_face_index.gfx", "BOX_LEF", 4},
        {"thing.3ds", "bad_face_material_index.3ds", "", 5},
    };
    LogCapture log;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.firstSurface);
        if (step.damage)
            WriteBytes(folder.File(step.damage), FileBytes(ModelFixture(step.damagedBy)));
        ASSERT_EQ(LoadModel(&object, "thing"), 1);
        // The first surface tells which file was read: "unknow" comes from the cache file,
        // "BOX_LEF" from the 3DS and an empty name from the OBJ.
        EXPECT_STREQ(object.surfaces[0].name, step.firstSurface);
        EXPECT_EQ(object.surfaces[0].vertexCount, step.vertices);
        if (step.damage) {
            // The name of the replaced file must appear in the log, which shows that it was tried
            // and refused rather than passed over.
            EXPECT_EQ(log.Count(folder.File(step.damage) + " not read"), 1);
        }
    }
}

// With a user's folder (--data) every format there comes before any shipped
// one, a damaged file there falls through to the shipped folder, and an
// old shipped cache file is upgraded into the user's folder, not in place.
TEST_F(CacheFileLookup, UserFolderComesFirstAndTakesTheUpgrade) {
    cTempDataFolder user;
    std::snprintf(bare->userFolder, sizeof(bare->userFolder), "%s", user.path().c_str());
    Model blocks;
    ASSERT_TRUE(ReadObj(&blocks.object, ModelFixture("two_blocks.obj").c_str()));
    ASSERT_EQ(WriteCacheFile(&blocks.object, folder.File("thing.gfx").c_str()), 1);
    // The user's folder holds only the OBJ, the last format tried, and it must still win over the
    // shipped cache file.
    WriteBytes(user.File("thing.obj"), FileBytes(ModelFixture("other_tools.obj")));
    LogCapture log;
    ASSERT_EQ(LoadModel(&object, "thing"), 1);
    EXPECT_STREQ(object.surfaces[0].name, "");  // the user's OBJ
    EXPECT_EQ(object.surfaces[0].vertexCount, 5);
    std::remove(user.File("thing.obj").c_str());
    // Now the user's folder holds nothing but a damaged cache file, so the load has to go on to
    // the shipped folder.
    WriteBytes(user.File("thing.gfx"), FileBytes(ModelFixture("bad_face_index.gfx")));
    ASSERT_EQ(LoadModel(&object, "thing"), 1);
    EXPECT_STREQ(object.surfaces[0].name, "unknow");  // the shipped cache file
    EXPECT_EQ(log.Count(user.File("thing.gfx") + " not read"), 1);

    const std::vector<uint8_t> old = FileBytes(ModelFixture("panel_v1.gfx"));
    WriteBytes(folder.File("panel.gfx"), old);
    ASSERT_EQ(LoadModel(&object, "panel"), 1);
    EXPECT_EQ(log.Count("will be updated as " + user.File("panel.gfx")), 1);
    // The shipped file must keep its old bytes; the new version is written to the user's folder
    // only.
    EXPECT_EQ(FileBytes(folder.File("panel.gfx")), old);
    const std::vector<uint8_t> upgraded = FileBytes(user.File("panel.gfx"));
    ASSERT_GT(upgraded.size(), 36u);
    EXPECT_EQ(upgraded[35], CACHE_FILE_VERSION);
    // The next load reads the upgrade.
    ASSERT_EQ(LoadModel(&object, "panel"), 1);
    // The count stays at 1 because the second load finds the user's copy first, and that one
    // already has the current version.
    EXPECT_EQ(log.Count("will be updated"), 1);
}

// The "load" command in a running engine, textures and lightmaps included.
class CacheFileInEngine : public EngineTest {
protected:
    // The GL state is checked before the base class takes the engine down, and the text in the
    // buffer names what differed.
    void TearDown() override {
        char what[128] = "";
        EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
        EngineTest::TearDown();
    }
};

TEST_F(CacheFileInEngine, LoadCommandCreatesAnObjectWithItsTexturesAndLightmap) {
    cTempDataFolder folder;
    std::snprintf(scene->dataFolder, sizeof(scene->dataFolder), "%s", folder.path().c_str());
    // Lightmaps are switched on before the load, as the command looks for the lightmap image while
    // it creates the object.
    scene->lightmaps = 1;
    WriteBytes(folder.File("panel.gfx"), FileBytes(ModelFixture("panel.gfx")));
    // Only three channels are set because the images are written with 24 bits per pixel and hold
    // no alpha.
    const auto grey = [](int, int, uint8_t rgba[4]) { rgba[0] = rgba[1] = rgba[2] = 128; };
    ASSERT_TRUE(WriteTestImage(folder.File("stone.png"), 8, 8, 24, grey));
    // The lightmap is found by its name, built from the model's name and a suffix; nothing else in
    // this test connects the two.
    ASSERT_TRUE(WriteTestImage(folder.File("panel_00_LITE.png"), 8, 8, 24, grey));

    // Starting at -1 makes the check below fail if the command never stores an object index.
    int32_t result = -1;
    ASSERT_EQ(ExecuteCommand(scene, 50, "panel", 0, 0, 0, 0, 0, &result), 0);
    ASSERT_GE(result, 0);
    const cObject* object = scene->objects[result];
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->surfaceCount, 2);
    const cFaceGroup& group = object->surfaces[0].faceGroups[0];
    EXPECT_EQ(group.baseTexture, FindTexture(scene, "stone"));
    // Comparing with FindTexture is not enough, since both sides could be 0; a loaded texture has
    // an id above 0.
    EXPECT_GT(group.baseTexture, 0);
    EXPECT_EQ(group.lightmap, FindTexture(scene, "panel_00_LITE"));
    EXPECT_GT(group.lightmap, 0);
    // The second group has an empty texture name, which leaves its texture id at 0.
    EXPECT_EQ(object->surfaces[0].faceGroups[1].baseTexture, 0);
    // The load also builds the bounds, so the object's box is ready without a separate call.
    EXPECT_EQ(object->localBox[BOX_MAXX_MAXY_MAXZ][2], 2.0f);

    // Written again, the texture's name comes from the texture table.
    const std::string copy = folder.File("copy.gfx");
    ASSERT_EQ(WriteCacheFile(scene->objects[result], copy.c_str()), 1);
    Model back;
    ASSERT_EQ(LoadCacheFile(&back.object, copy.c_str(), &back.info), 1);
    EXPECT_EQ(back.info.textureNames, (std::vector<std::string>{"stone", ""}));
}

}  // namespace

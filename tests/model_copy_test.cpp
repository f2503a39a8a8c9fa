// Objects that load the same OBJ model: the file is read once and every
// other object gets a copy of its own, equal to what a fresh read gives; a
// changed or newly written model file is read again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "assets/mesh.h"
#include "assets/model.h"
#include "assets/model_cache.h"
#include "core/object.h"
#include "model_test_util.h"
#include "platform/platform.h"
#include "scene_test_util.h"

namespace {

// Two blocks, texture coordinates and a winding that matters for normals.
const char MODEL_TEXT[] =
    "v 0 0 0\nv 30 0 0\nv 0 30 0\nv 30 30 5\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
    "f 1/1 2/2 3/3\nf 2/2 4/4 3/3\n"
    "v 0 0 40\nv 10 0 40\nv 0 10 45\nf 5 6 7\n";
const char CHANGED_TEXT[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";

// The lookup remembers only files whose time stamps are a few seconds old;
// the fixture writes its model once and waits that long.
class ModelCopy : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root = testing::TempDir() + "model_copy_" + std::to_string(::getpid()) + "/";
        ::mkdir(root.c_str(), 0755);
        Write("Box.obj", MODEL_TEXT);
        std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    }
    static void TearDownTestSuite() {
        for (const char* name : {"Box.obj", "box.gfx", "Other.obj"})
            std::remove((root + name).c_str());
        ::rmdir(root.c_str());
    }
    static void Write(const char* name, const char* text) {
        FILE* file = std::fopen((root + name).c_str(), "wb");
        ASSERT_NE(file, nullptr) << name;
        std::fputs(text, file);
        std::fclose(file);
    }
    void SetUp() override {
        std::snprintf(bare->dataFolder, sizeof(bare->dataFolder), "%s", root.c_str());
        ForgetLoadedModels();
        PlatformForgetFolder(nullptr);
    }
    void TearDown() override {
        for (cObject& object : objects) FreeMesh(&object);
        ForgetLoadedModels();
    }
    cObject* Load(int i, const char* name = "box") {
        objects[i].scene = bare.scene;
        EXPECT_EQ(LoadModel(&objects[i], name), 1) << name;
        return &objects[i];
    }
    static std::string root;
    BareScene bare;
    cObject objects[4];
};

std::string ModelCopy::root;

// Surfaces, groups and every array are the object's own.
void ExpectOwnArrays(const cObject& a, const cObject& b) {
    ASSERT_EQ(a.surfaceCount, b.surfaceCount);
    EXPECT_NE(a.surfaces, b.surfaces);
    for (int s = 0; s < a.surfaceCount; ++s) {
        EXPECT_NE(a.surfaces[s].positions, b.surfaces[s].positions);
        EXPECT_NE(a.surfaces[s].texCoords, b.surfaces[s].texCoords);
        EXPECT_NE(a.surfaces[s].vertexNormals, b.surfaces[s].vertexNormals);
        EXPECT_NE(a.surfaces[s].faceGroups, b.surfaces[s].faceGroups);
        EXPECT_NE(a.surfaces[s].faceGroups[0].indices, b.surfaces[s].faceGroups[0].indices);
        EXPECT_NE(a.surfaces[s].faceGroups[0].faceNormals, b.surfaces[s].faceGroups[0].faceNormals);
    }
}

void ExpectSameObject(const cObject& a, const cObject& b) {
    ExpectSameMesh(a, b);
    EXPECT_EQ(0, std::memcmp(a.localBox, b.localBox, sizeof a.localBox));
    EXPECT_EQ(0, std::memcmp(a.worldBox, b.worldBox, sizeof a.worldBox));
    EXPECT_EQ(0, std::memcmp(a.matrix, b.matrix, sizeof a.matrix));
    EXPECT_STREQ(a.modelName, b.modelName);
    EXPECT_EQ(a.cubeMap, b.cubeMap);
}

TEST_F(ModelCopy, LaterObjectsGetAnEqualCopyOfTheirOwn) {
    const int64_t reads = ModelFileReads();
    cObject* first = Load(0);
    cObject* second = Load(1, "BOX");  // names match without regard to case
    cObject* third = Load(2);
    EXPECT_EQ(ModelFileReads(), reads + 1);
    ForgetLoadedModels();
    cObject* fresh = Load(3);
    EXPECT_EQ(ModelFileReads(), reads + 2);
    ASSERT_EQ(fresh->surfaceCount, 2);
    EXPECT_EQ(fresh->surfaces[0].vertexCount, 4);
    ExpectSameObject(*first, *fresh);
    for (const cObject* copy : {second, third}) {
        ExpectSameMesh(*copy, *fresh);
        ExpectOwnArrays(*copy, *first);
    }
    ExpectOwnArrays(*second, *third);
    // Changing one object's geometry leaves the others and later loads alone.
    first->surfaces[0].positions[0] = 99.0f;
    FreeMesh(second);
    cObject* later = Load(1);
    EXPECT_EQ(later->surfaces[0].positions[0], 0.0f);
    ExpectSameMesh(*later, *fresh);
}

// Normals depend on the winding the object has when it loads.
TEST_F(ModelCopy, AnObjectWithAnotherWindingReadsTheFile) {
    Load(0);
    const int64_t reads = ModelFileReads();
    objects[1].winding = WINDING_CW;
    Load(1);
    EXPECT_EQ(ModelFileReads(), reads + 1);
    EXPECT_EQ(objects[1].surfaces[0].faceGroups[0].faceNormals[2],
              -objects[0].surfaces[0].faceGroups[0].faceNormals[2]);
}

// A cache file written beside the model wins at the next load, as it does
// for a fresh read.
TEST_F(ModelCopy, ACacheFileWrittenLaterIsFound) {
    Load(0);
    Load(1);
    objects[0].surfaces[0].positions[0] = 7.0f;
    ASSERT_EQ(WriteCacheFile(&objects[0], (root + "box.gfx").c_str()), 1);
    Load(2);
    EXPECT_EQ(objects[2].surfaces[0].positions[0], 7.0f);
    std::remove((root + "box.gfx").c_str());
    PlatformForgetFolder(root.c_str());
    Load(3);
    EXPECT_EQ(objects[3].surfaces[0].positions[0], 0.0f);
}

// A model file changed after it was read is read again, and the copy of the
// new file is what later objects get.
TEST_F(ModelCopy, AChangedFileIsReadAgain) {
    Write("Other.obj", MODEL_TEXT);
    Load(0, "other");
    Write("Other.obj", CHANGED_TEXT);
    const int64_t reads = ModelFileReads();
    Load(1, "other");
    EXPECT_EQ(ModelFileReads(), reads + 1);
    ASSERT_EQ(objects[1].surfaceCount, 1);
    EXPECT_EQ(objects[1].surfaces[0].vertexCount, 4);
    EXPECT_EQ(objects[1].surfaces[0].faceGroups[0].faceCount, 2);
}

}  // namespace

// What the OBJ reader says about face lines it cannot read: once per file,
// with how many of how many, and nothing for a file it reads whole.
#include <gtest/gtest.h>

#include <string>

#include "assets/mesh.h"
#include "assets/obj_reader.h"
#include "model_test_util.h"
#include "texture_test_images.h"

namespace {

TEST(ObjReaderLog, UnreadFaceLinesAreCountedOncePerFile) {
    cTempDataFolder folder;
    struct Case {
        const char* text;
        const char* said;  // null: nothing is said
    };
    const Case cases[] = {
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", nullptr},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1 2 3\n", ": 1 of 2 face lines"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1/1 2/1/1 3/1/1\n", ": 1 of 1 face lines"},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\nf 1 2\n", ": 2 of 3 face lines"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string path = folder.File("model" + std::to_string(n++) + ".obj");
        SCOPED_TRACE(path);
        WriteBytes(path, std::vector<uint8_t>(c.text, c.text + std::strlen(c.text)));
        LogCapture log;
        for (int attempt = 0; attempt < 2; ++attempt) {
            cObject object;
            ASSERT_TRUE(ReadObj(&object, path.c_str()));
            FreeMesh(&object);
        }
        if (c.said) {
            EXPECT_EQ(log.Size(), 1u);
            EXPECT_EQ(log.Count("OBJ file " + path + std::string(c.said) + " not read"), 1);
            EXPECT_EQ(log.Count("vandrel-model convert"), 1);
        } else {
            EXPECT_EQ(log.Size(), 0u);
        }
    }
}

}  // namespace

// Case-insensitive data-file lookup with remembered folder listings: what a
// remembered listing finds, and when it is listed again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

// A data folder of its own whose time stamp the test can set back, so that
// its listing counts as settled and is remembered.
struct LookupFolder : testing::Test {
    void SetUp() override {
        root = testing::TempDir() + "lookup_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        ::mkdir(root.c_str(), 0755);
        ::mkdir((root + "Sub").c_str(), 0755);
        PlatformForgetFolder(nullptr);
    }
    void TearDown() override {
        for (const std::string& path : written) std::remove(path.c_str());
        ::rmdir((root + "Sub").c_str());
        ::rmdir(root.c_str());
        PlatformForgetFolder(nullptr);
    }
    void Write(const std::string& name) {
        FILE* file = std::fopen((root + name).c_str(), "wb");
        ASSERT_NE(file, nullptr) << name;
        std::fputs("x", file);
        std::fclose(file);
        written.push_back(root + name);
    }
    // Puts the folder's time stamp a minute back (or back to what it was).
    timespec Settle(const std::string& folder, const timespec* to = nullptr) {
        struct stat info;
        EXPECT_EQ(::stat(folder.c_str(), &info), 0);
        timespec stamp = info.st_mtim;
        stamp.tv_sec -= 60;
        if (to) stamp = *to;
        const timespec times[2] = {stamp, stamp};
        EXPECT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
        return stamp;
    }
    std::string Find(const char* name) {
        char path[4096];
        return PlatformFindDataFile(root.c_str(), name, path, sizeof path) ? path : "";
    }
    std::string root;
    std::vector<std::string> written;
};

TEST_F(LookupFolder, RememberedListingMatchesLikeAFreshOne) {
    Write("Cube.OBJ");
    Write("plain");
    Write("Sub/Tile.png");
    Settle(root);
    Settle(root + "Sub");
    struct Case {
        const char* name;
        const char* found;  // "" when nothing may be found
    };
    const Case cases[] = {
        {"cube.obj", "Cube.OBJ"},
        {"CUBE.obj", "Cube.OBJ"},
        {"Cube.OBJ", "Cube.OBJ"},
        {"plain", "plain"},
        {"PLAIN", "plain"},
        {"sub/tile.PNG", "Sub/Tile.png"},
        {"cube.3ds", ""},
        {"sub", ""},  // a folder is not a file
        {"../x", ""},
    };
    // Twice: the first pass lists the folders, the second uses the listings.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Case& c : cases) {
            const std::string expected = c.found[0] ? root + c.found : "";
            EXPECT_EQ(Find(c.name), expected) << c.name << " pass " << pass;
        }
    }
}

TEST_F(LookupFolder, ExactSpellingWinsOverACaseVariant) {
    Write("font.fnt");
    Write("FONT.fnt");
    Settle(root);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(Find("FONT.fnt"), root + "FONT.fnt");
        EXPECT_EQ(Find("font.fnt"), root + "font.fnt");
    }
}

// A file made behind the lookup's back with the folder's time stamp put back
// where it was is not seen until the folder is forgotten: the listing was
// remembered. Forgetting it shows the file.
TEST_F(LookupFolder, ForgettingTheFolderShowsAFileTheListingMissed) {
    Write("first.png");
    const timespec stamp = Settle(root);
    EXPECT_NE(Find("first.png"), "");
    Write("second.png");
    Settle(root, &stamp);
    EXPECT_EQ(Find("second.png"), "");
    PlatformForgetFolder(root.c_str());
    EXPECT_EQ(Find("SECOND.png"), root + "second.png");
}

// Forgetting a folder forgets the folders below it too.
TEST_F(LookupFolder, ForgettingAFolderForgetsItsSubfolders) {
    Write("Sub/a.png");
    const timespec stamp = Settle(root + "Sub");
    Settle(root);
    EXPECT_EQ(Find("sub/a.png"), root + "Sub/a.png");
    Write("Sub/b.png");
    Settle(root + "Sub", &stamp);
    EXPECT_EQ(Find("sub/b.png"), "");
    PlatformForgetFolder(root.c_str());
    EXPECT_EQ(Find("sub/b.png"), root + "Sub/b.png");
}

// Files written through the lookup make it list the folder again, and a
// folder whose time stamp moves is listed again without being told.
TEST_F(LookupFolder, WritesAndChangedFoldersAreSeenWithoutForgetting) {
    Write("old.png");
    Settle(root);
    EXPECT_NE(Find("old.png"), "");
    PlatformFileWrite write;
    ASSERT_TRUE(PlatformBeginDataWrite(root.c_str(), "New.png", &write));
    ASSERT_TRUE(PlatformFinishWrite(&write, 0));
    written.push_back(root + "New.png");
    EXPECT_EQ(Find("new.PNG"), root + "New.png");

    Settle(root);
    EXPECT_NE(Find("old.png"), "");
    Write("other.png");  // moves the folder's time stamp to now
    EXPECT_EQ(Find("OTHER.png"), root + "other.png");
    ASSERT_EQ(std::remove((root + "old.png").c_str()), 0);
    EXPECT_EQ(Find("old.png"), "");
}

}  // namespace

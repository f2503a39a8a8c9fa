// Files the engine writes go to a new file renamed into place: never
// through a symbolic or hard link, never into a FIFO, with mode 0644 less
// the umask whatever was there before. Links inside the data folder that
// lead out of it are not read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/image_writer.h"
#include "assets/mesh.h"
#include "assets/model_cache.h"
#include "assets/obj_reader.h"
#include "core/object.h"
#include "model_test_util.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// A model read by the test; its mesh is freed at the end of the scope.
struct Model {
    cObject object;
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model() { FreeMesh(&object); }
};

// A data folder and a folder outside it, side by side in a fresh folder.
class LinkFolders : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vandrel_links_XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root = std::string(made) + "/";
        data = root + "Data/";
        outside = root + "outside/";
        ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
        PlatformForgetFolder(nullptr);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
        PlatformForgetFolder(nullptr);
    }
    static void Put(const std::string& path, const std::string& text) {
        WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    }
    static std::string Text(const std::string& path) {
        const std::vector<uint8_t> bytes = FileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    }
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static struct stat Lstat(const std::string& path) {
        struct stat info = {};
        EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
        return info;
    }
    // Writes text as folder + name through the engine's writer.
    static int WriteData(const std::string& folder, const char* name, const char* text,
                         std::string* why = nullptr) {
        PlatformFileWrite write;
        if (!PlatformBeginDataWrite(folder.c_str(), name, &write)) {
            if (why) *why = write.why;
            return 0;
        }
        std::fputs(text, write.file);
        const int done = PlatformFinishWrite(&write, 0);
        if (why) *why = write.why;
        return done;
    }

    std::string root, data, outside;
};

// What stands at the target before the write, and the entry replaced.
struct LinkCase {
    const char* what;
    const char* entry;  // the name in the data folder
    int kind;           // 0 symbolic link to the victim, 1 dangling link, 2 hard link
};

TEST_F(LinkFolders, LinksAtTheTargetAreReplacedNeverWrittenThrough) {
    const LinkCase cases[] = {
        {"a link to a file outside", "out.txt", 0},
        {"a dangling link", "out.txt", 1},
        {"a hard link to a file outside", "out.txt", 2},
        {"a link whose name differs in case", "OUT.TXT", 0},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string victim = outside + "victim.txt";
        const std::string entry = data + c.entry;
        if (c.kind != 1) Put(victim, "old");
        if (c.kind == 2) {
            ASSERT_EQ(link(victim.c_str(), entry.c_str()), 0);
        } else {
            ASSERT_EQ(symlink(victim.c_str(), entry.c_str()), 0);
        }
        PlatformForgetFolder(nullptr);
        ASSERT_EQ(WriteData(data, "out.txt", "new"), 1);
        // The link itself was replaced: a plain file of its own, and the
        // file it led to is as it was (or still not there).
        const struct stat info = Lstat(entry);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_nlink, 1u);
        EXPECT_EQ(Text(entry), "new");
        if (c.kind == 1) {
            EXPECT_FALSE(fs::exists(victim));
        } else {
            EXPECT_EQ(Text(victim), "old");
        }
        EXPECT_EQ(Names(data), std::vector<std::string>{c.entry});  // no new file left beside
        fs::remove(entry);
        fs::remove(victim);
    }
}

// A FIFO named like the output would hold the writer until someone reads
// it (and a reader would get the bytes): it is left alone, like a folder.
TEST_F(LinkFolders, AFifoOrAFolderAtTheTargetIsLeftAlone) {
    const std::string fifo = data + "lm_00_lite.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // A reader, so that a writer opening the FIFO would not block.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(mkdir((data + "folder.png").c_str(), 0755), 0);
    for (const char* name : {"lm_00_lite.png", "LM_00_LITE.PNG", "folder.png"}) {
        SCOPED_TRACE(name);
        std::string why;
        EXPECT_EQ(WriteData(data, name, "bytes", &why), 0);
        EXPECT_FALSE(why.empty());
    }
    for (const char* name : {"lm_00_lite.png", "folder.png"}) {
        PlatformFileWrite write;
        EXPECT_EQ(PlatformBeginWrite((data + name).c_str(), &write), 0) << name;
    }
    char buffer[16];
    EXPECT_LE(read(reader, buffer, sizeof buffer), 0);  // nothing was written into it
    close(reader);
    EXPECT_TRUE(S_ISFIFO(Lstat(fifo).st_mode));
    EXPECT_EQ(Names(data), (std::vector<std::string>{"folder.png", "lm_00_lite.png"}));
}

// 0644 less the umask, never the mode of what a link at the target led to
// (a set-uid file made a set-uid copy).
TEST_F(LinkFolders, NewFilesTakeMode0644LessTheUmask) {
    const std::string victim = outside + "setuid";
    Put(victim, "old");
    ASSERT_EQ(chmod(victim.c_str(), 04755), 0);
    const mode_t saved = umask(022);
    for (const mode_t mask : {022, 077, 002}) {
        umask(mask);
        const std::string target = data + "room.gfx";
        ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
        PlatformFileWrite write;
        EXPECT_EQ(PlatformWriteWholeFile(target.c_str(), "gfx", 3, PLATFORM_WRITE_SYNC, &write), 1)
            << write.why;
        EXPECT_EQ(Lstat(target).st_mode & 07777, 0644u & ~mask) << std::oct << mask;
        EXPECT_EQ(Lstat(victim).st_mode & 07777, 04755u);
        EXPECT_EQ(Text(victim), "old");
        fs::remove(target);
    }
    umask(saved);
}

TEST_F(LinkFolders, AnAbandonedOrFailedWriteLeavesTheOldFile) {
    Put(data + "keep.txt", "old");
    PlatformFileWrite write;
    ASSERT_EQ(PlatformBeginDataWrite(data.c_str(), "keep.txt", &write), 1);
    std::fputs("half", write.file);
    PlatformAbandonWrite(&write);
    EXPECT_EQ(Text(data + "keep.txt"), "old");
    EXPECT_EQ(Names(data), std::vector<std::string>{"keep.txt"});

    EXPECT_EQ(PlatformWriteWholeFile((data + "no/such/x.txt").c_str(), "x", 1, 0, &write), 0);
    EXPECT_NE(std::string(write.why).find("No such file"), std::string::npos) << write.why;
    for (const char* refused : {"../escape.txt", "/tmp/escape.txt", "", "a/../../escape.txt"}) {
        std::string why;
        EXPECT_EQ(WriteData(data, refused, "x", &why), 0) << refused;
    }
    EXPECT_FALSE(fs::exists(root + "escape.txt"));
}

// Reading: a link inside the data folder may lead anywhere inside it, not
// out of it; the folder itself may be reached through a link.
TEST_F(LinkFolders, LinksLeadingOutOfTheDataFolderAreNotRead) {
    Put(outside + "secret.txt", "secret");
    Put(data + "real.txt", "real");
    ASSERT_EQ(mkdir((data + "sub").c_str(), 0755), 0);
    Put(data + "sub/deep.txt", "deep");
    const struct {
        const char* link;
        std::string to;
    } links[] = {
        {"in.txt", "real.txt"},
        {"in_abs.txt", data + "sub/deep.txt"},
        {"out.txt", outside + "secret.txt"},
        {"out_rel.txt", "../outside/secret.txt"},
        {"subin", "sub"},
        {"subout", "../outside"},
        {"loop.txt", "loop.txt"},
    };
    for (const auto& l : links) ASSERT_EQ(symlink(l.to.c_str(), (data + l.link).c_str()), 0);
    ASSERT_EQ(symlink(data.c_str(), (root + "DataLink").c_str()), 0);
    PlatformForgetFolder(nullptr);

    const struct {
        const char* name;
        const char* text;  // null: not found
    } cases[] = {
        {"real.txt", "real"},           {"in.txt", "real"},    {"IN_ABS.txt", "deep"},
        {"subin/deep.txt", "deep"},     {"out.txt", nullptr},  {"out_rel.txt", nullptr},
        {"subout/secret.txt", nullptr}, {"loop.txt", nullptr},
    };
    LogCapture log;
    for (const std::string& folder : {data, root + "DataLink/"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(folder + c.name);
            char path[4096];
            EXPECT_EQ(PlatformFindDataFile(folder.c_str(), c.name, path, sizeof path) != 0,
                      c.text != nullptr);
            FILE* file = PlatformOpenDataFile(folder.c_str(), c.name, "rb");
            EXPECT_EQ(file != nullptr, c.text != nullptr);
            if (!file) continue;
            char text[16] = {};
            EXPECT_GT(std::fread(text, 1, sizeof text - 1, file), 0u);
            std::fclose(file);
            EXPECT_STREQ(text, c.text);
        }
    }
    // Said once for each refused file, however often it is asked for.
    EXPECT_EQ(log.Count("out.txt is a link leading out of the data folder: not read"), 2);
    EXPECT_EQ(log.Count("secret.txt is a link leading out of the data folder"), 2);
    // Writing into a linked folder that leads out is refused the same way.
    std::string why;
    EXPECT_EQ(WriteData(data, "subout/new.txt", "x", &why), 0);
    EXPECT_NE(why.find("leading out of the data folder"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(outside + "new.txt"));
    EXPECT_EQ(WriteData(data, "subin/new.txt", "x"), 1);
    EXPECT_EQ(Text(data + "sub/new.txt"), "x");
}

// ---- the engine's own writers on the same ground

TEST_F(LinkFolders, LightmapImagesReplaceLinksAndSkipFifos) {
    const uint8_t texels[4 * 4 * 3] = {255, 0, 0};
    for (const char* entry : {"room_00_lite.png", "ROOM_00_LITE.png"}) {
        SCOPED_TRACE(entry);
        Put(outside + "victim.png", "old");
        ASSERT_EQ(symlink((outside + "victim.png").c_str(), (data + entry).c_str()), 0);
        PlatformForgetFolder(nullptr);
        ASSERT_EQ(SaveRgbPng(data.c_str(), "room_00_lite.png", texels, 4, 4), 1);
        EXPECT_EQ(Text(outside + "victim.png"), "old");
        EXPECT_TRUE(S_ISREG(Lstat(data + entry).st_mode));
        EXPECT_EQ(Text(data + entry).substr(1, 3), "PNG");
        EXPECT_EQ(Names(data), std::vector<std::string>{entry});
        fs::remove(data + entry);
    }
    const std::string fifo = data + "room_10_lite.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PlatformForgetFolder(nullptr);
    LogCapture log;
    EXPECT_EQ(SaveRgbPng(data.c_str(), "room_10_lite.png", texels, 4, 4), 0);
    EXPECT_EQ(log.Count("cannot write image " + data +
                        "room_10_lite.png: it exists and is not a "
                        "plain file"),
              1);
    char buffer[16];
    EXPECT_LE(read(reader, buffer, sizeof buffer), 0);
    close(reader);
}

TEST_F(LinkFolders, CacheFilesReplaceLinksWithTheirOwnMode) {
    Model model;
    ASSERT_TRUE(ReadObj(&model.object, ModelFixture("two_blocks.obj").c_str()));
    const std::string victim = outside + "victim.gfx";
    Put(victim, "old");
    ASSERT_EQ(chmod(victim.c_str(), 04755), 0);
    const std::string target = data + "room.gfx";
    ASSERT_EQ(symlink(victim.c_str(), target.c_str()), 0);
    const mode_t saved = umask(022);
    EXPECT_EQ(WriteCacheFile(&model.object, target.c_str()), 1);
    umask(saved);
    EXPECT_EQ(Text(victim), "old");
    EXPECT_EQ(Lstat(victim).st_mode & 07777, 04755u);
    EXPECT_TRUE(S_ISREG(Lstat(target).st_mode));
    EXPECT_EQ(Lstat(target).st_mode & 07777, 0644u);
    Model back;
    EXPECT_EQ(LoadCacheFile(&back.object, target.c_str(), nullptr), 1);
    EXPECT_EQ(Names(data), std::vector<std::string>{"room.gfx"});
}

}  // namespace

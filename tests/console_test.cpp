// What the command client asks of the system about its input and its clock:
// a file is a file, a pipe tells when a line waits in it, time moves on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/console.h"
#include "platform/platform.h"

namespace {

TEST(Console, AFileIsAFileAndAPipeSaysWhenInputWaits) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "vandrel_console_test.txt").string();
    FILE* file = std::fopen(path.c_str(), "w+");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(PlatformStreamKind(file), STREAM_FILE);
    std::fclose(file);
    std::remove(path.c_str());

    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    FILE* reading = fdopen(ends[0], "rb");
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(PlatformStreamKind(reading), STREAM_OTHER);
    EXPECT_EQ(PlatformInputWaiting(reading), 0);
    ASSERT_EQ(write(ends[1], "scene fog 1\n", 12), 12);
    EXPECT_EQ(PlatformInputWaiting(reading), 1);
    close(ends[1]);
    std::fclose(reading);
    EXPECT_EQ(PlatformStreamKind(nullptr), 0);
}

TEST(Console, SecondsMoveOn) {
    const double before = PlatformSeconds();
    PlatformSleep(20);
    const double after = PlatformSeconds();
    EXPECT_GT(after, before);
    EXPECT_LT(after - before, 60.0);
}

}  // namespace

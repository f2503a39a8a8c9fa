// Screenshots: numbering, row padding and the saved picture itself.
#include <FreeImage.h>
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "assets/image_reader.h"
#include "assets/screenshot.h"
#include "engine_fixture.h"
#include "model_test_util.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// A fresh empty folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/vandrel_shots_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "";
        folder = path + "/";
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    void Touch(const char* name) const {
        FILE* f = std::fopen((folder + name).c_str(), "w");
        if (f) std::fclose(f);
    }
    std::string path;
    std::string folder;  // with the trailing separator, as dataFolder has it
};

TEST(ScreenshotNumber, FirstFreeNumberFromOne) {
    struct Case {
        std::vector<const char*> present;
        int expected;
    };
    const Case cases[] = {
        {{}, 1},
        {{"screen1.png", "screen2.png"}, 3},
        {{"screen2.png"}, 1},
        {{"screen1.png", "screen3.png"}, 2},
        {{"SCREEN1.PNG"}, 2},                // names match without regard to case
        {{"screen1.jpg", "screen01.png"}, 1},  // other names do not count
    };
    for (const Case& c : cases) {
        TempFolder temp;
        ASSERT_FALSE(temp.path.empty());
        for (const char* name : c.present) temp.Touch(name);
        EXPECT_EQ(FindFreeScreenshotNumber(temp.folder.c_str()), c.expected)
            << c.present.size() << " files present";
    }
}

// Whatever holds a number's name holds the number: a link (even one that
// leads nowhere or out of the folder), a FIFO, a folder. None is replaced.
// Links and FIFOs are made the POSIX way, as in the two link cases below.
#ifndef _WIN32
TEST(ScreenshotNumber, AnyEntryTakesItsNumber) {
    TempFolder temp;
    ASSERT_FALSE(temp.path.empty());
    ASSERT_EQ(symlink("/nonexistent/elsewhere.png", (temp.folder + "screen1.png").c_str()), 0);
    ASSERT_EQ(symlink("/etc/hostname", (temp.folder + "screen2.png").c_str()), 0);
    ASSERT_EQ(mkfifo((temp.folder + "Screen3.png").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((temp.folder + "screen4.PNG").c_str(), 0755), 0);
    EXPECT_EQ(FindFreeScreenshotNumber(temp.folder.c_str()), 5);
}
#endif

TEST(ScreenshotRowPitch, RowsArePaddedToFourBytes) {
    const int cases[][2] = {{1, 4}, {4, 12}, {100, 300}, {101, 304}, {102, 308}, {103, 312}, {1200, 3600}};
    for (const auto& c : cases) EXPECT_EQ(ScreenshotRowPitch(c[0]), c[1]) << "width " << c[0];
}

// An odd-width window, so every row of the picture carries padding.
class ScreenshotTest : public EngineTest {
protected:
    EngineOptions Options() const override {
        EngineOptions options = EngineTest::Options();
        options.width = 101;
        options.height = 60;
        return options;
    }
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(temp.path.empty());
        std::snprintf(scene->dataFolder, sizeof scene->dataFolder, "%s", temp.folder.c_str());
        InitImageLibrary();
    }
    void TearDown() override {
        ReleaseImageLibrary();
        EngineTest::TearDown();
    }

    // Background colour everywhere, a red block of 10 x 5 pixels in the
    // window's lower-left corner and a green one in its upper-right corner;
    // then shown.
    void PresentTestPicture() {
        glViewport(0, 0, scene->windowWidth, scene->windowHeight);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.3f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 10, 5);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(scene->windowWidth - 10, scene->windowHeight - 5, 10, 5);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        PlatformSwapBuffers(scene->deviceContext);
    }

    FIBITMAP* LoadShot(int n) const {
        const std::string file = temp.folder + "screen" + std::to_string(n) + ".png";
        return FreeImage_Load(FIF_PNG, file.c_str(), 0);
    }

    static void ExpectPixel(FIBITMAP* image, int x, int y, int r, int g, int b) {
        RGBQUAD c;
        ASSERT_TRUE(FreeImage_GetPixelColor(image, x, y, &c)) << x << "," << y;
        EXPECT_NEAR(c.rgbRed, r, 2) << "red at " << x << "," << y;
        EXPECT_NEAR(c.rgbGreen, g, 2) << "green at " << x << "," << y;
        EXPECT_NEAR(c.rgbBlue, b, 2) << "blue at " << x << "," << y;
    }

    TempFolder temp;
};

TEST_F(ScreenshotTest, SavesTheShownPictureUnderTheNextNumber) {
    ASSERT_EQ(scene->windowWidth, 101);
    PresentTestPicture();
    temp.Touch("screen1.png");
    EXPECT_EQ(SaveScreenshot(scene), 2);
    FIBITMAP* image = LoadShot(2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(image), 101u);
    EXPECT_EQ(FreeImage_GetHeight(image), 60u);
    EXPECT_EQ(FreeImage_GetBPP(image), 24u);
    // FreeImage rows count from the bottom, as GL's do.
    ExpectPixel(image, 0, 0, 255, 0, 0);
    ExpectPixel(image, 9, 4, 255, 0, 0);
    ExpectPixel(image, 100, 59, 0, 255, 0);
    ExpectPixel(image, 91, 55, 0, 255, 0);
    ExpectPixel(image, 50, 30, 0, 77, 128);
    ExpectPixel(image, 100, 0, 0, 77, 128);
    ExpectPixel(image, 0, 59, 0, 77, 128);
    FreeImage_Unload(image);
    EXPECT_EQ(SaveScreenshot(scene), 3);
}

TEST_F(ScreenshotTest, ReadStartsAtTheWindowCornerWhateverTheViewport) {
    PresentTestPicture();
    glViewport(40, 20, 31, 30);
    EXPECT_EQ(SaveScreenshot(scene), 1);
    glViewport(0, 0, scene->windowWidth, scene->windowHeight);
    FIBITMAP* image = LoadShot(1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(image), 31u);
    EXPECT_EQ(FreeImage_GetHeight(image), 30u);
    ExpectPixel(image, 0, 0, 255, 0, 0);
    ExpectPixel(image, 30, 29, 0, 77, 128);
    FreeImage_Unload(image);
}

TEST_F(ScreenshotTest, UnwritableFolderSavesNothingAndSaysSo) {
    const std::string missing = temp.folder + "no/such/folder/";
    std::snprintf(scene->dataFolder, sizeof scene->dataFolder, "%s", missing.c_str());
    PresentTestPicture();
    EXPECT_EQ(SaveScreenshot(scene), 0);
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
    GLint readBuffer = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    EXPECT_EQ(readBuffer, GL_BACK);
}

#ifndef _WIN32
// A dangling link named like the first screenshot once made the picture
// land wherever it pointed; its number is taken now and the link stays.
TEST_F(ScreenshotTest, ALinkIsNeverWrittenThroughAndThePathIsLogged) {
    const std::string elsewhere = temp.folder + "elsewhere.png";
    ASSERT_EQ(symlink(elsewhere.c_str(), (temp.folder + "screen1.png").c_str()), 0);
    PresentTestPicture();
    LogCapture log;
    EXPECT_EQ(SaveScreenshot(scene), 2);
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_TRUE(fs::is_symlink(temp.folder + "screen1.png"));
    EXPECT_EQ(log.Count("screenshot written to " + temp.folder + "screen2.png"), 1);
}

// A file the user names is replaced, a link there included (not what it
// led to); a folder that is not there is said once and answers 0.
TEST_F(ScreenshotTest, ANamedFileIsWrittenWholeInPlace) {
    const std::string victim = temp.folder + "victim.txt";
    WriteBytes(victim, {'o', 'l', 'd'});
    const std::string named = temp.folder + "shot.png";
    ASSERT_EQ(symlink(victim.c_str(), named.c_str()), 0);
    PresentTestPicture();
    LogCapture log;
    EXPECT_EQ(SaveScreenshotAs(scene, named.c_str()), 1);
    EXPECT_EQ(FileBytes(victim), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(fs::is_symlink(named));
    FIBITMAP* image = FreeImage_Load(FIF_PNG, named.c_str(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(FreeImage_GetWidth(image), 101u);
    ExpectPixel(image, 0, 0, 255, 0, 0);
    FreeImage_Unload(image);
    EXPECT_EQ(log.Count("screenshot written to " + named), 1);

    const std::string missing = temp.folder + "no/such/shot.png";
    EXPECT_EQ(SaveScreenshotAs(scene, missing.c_str()), 0);
    EXPECT_EQ(log.Count("cannot write screenshot " + missing + ": cannot create a file in its "
                        "folder: No such file or directory"),
              1);
    // Without a name: the next number in the data folder.
    EXPECT_EQ(SaveScreenshotAs(scene, nullptr), 1);
    EXPECT_TRUE(fs::exists(temp.folder + "screen1.png"));
}
#endif

}  // namespace

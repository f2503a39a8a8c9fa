// A screenshot holds what the window shows: a viewport set far beyond the
// window by the "size" command does not make it read (and allocate) more.
#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "command/execute.h"
#include "engine_fixture.h"
#include "texture_test_images.h"

namespace {

class ScreenshotWindowTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(data.path().empty());
        std::snprintf(scene->dataFolder, sizeof scene->dataFolder, "%s", data.path().c_str());
    }

    int32_t Run(const char* name, float a0 = 0, float a1 = 0) {
        int32_t result = -2;
        EXPECT_EQ(ExecuteCommand(scene, 0, name, a0, a1, 0, 0, 0, &result), 0) << name;
        return result;
    }

    cTempDataFolder data;
};

TEST_F(ScreenshotWindowTest, SavedSizeIsTheViewportWithinTheWindow) {
    const struct {
        float width, height;
        unsigned expectWidth, expectHeight;
    } cases[] = {
        {200, 120, 200, 120},      // a viewport inside the window is kept
        {30000, 30000, 320, 200},  // the driver would clamp to 16384 a side
        {20000, 150, 320, 150},
        {100, 1e9f, 100, 200},
    };
    int n = 0;
    for (const auto& c : cases) {
        Run("size", c.width, c.height);
        Run("save");
        const std::string file = data.File("screen" + std::to_string(++n) + ".png");
        FIBITMAP* image = FreeImage_Load(FIF_PNG, file.c_str(), 0);
        ASSERT_NE(image, nullptr) << file;
        EXPECT_EQ(FreeImage_GetWidth(image), c.expectWidth) << c.width << " x " << c.height;
        EXPECT_EQ(FreeImage_GetHeight(image), c.expectHeight) << c.width << " x " << c.height;
        FreeImage_Unload(image);
    }
    Run("size", 320, 200);
}

}  // namespace

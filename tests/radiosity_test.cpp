// Lightmaps and radiosity: the face layout, names and sample rule, the
// commands of the run, and computations in a real context: a face facing
// a bright unlit panel against one turned away, dark level and light
// power, a second computation, a small window without an offscreen target,
// a closed window, and stored lightmaps read back after a restart.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/image_reader.h"
#include "assets/texture.h"
#include "command/execute.h"
#include "core/object.h"
#include "core/radio.h"
#include "engine_fixture.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "assets/image_writer.h"
#include "lightmap/radiosity.h"
#include "model_test_util.h"
#include "platform/platform.h"
#include "registry/registry.h"
#include "scene/face_group_passes.h"
#include "scene/object.h"
#include "texture_test_images.h"

namespace {

// ---- pure parts

struct cCornerCase {
    int32_t column, row;
};

TEST(RadiosityLayout, SevenFacesInA256Lightmap) {
    // s = sqrt(4) = 2, whole half: two cells a row of side 128; the one
    // texel step of each pair leaves a single cell a row.
    std::vector<cLightmapCorner> c(7 * 3);
    LayoutLightmapFaces(7, 256, c.data());
    const cCornerCase expected[] = {
        {0, 129},   {129, 129}, {0, 0},      // face 0, even
        {129, 1},   {1, 1},     {129, 129},  // face 1, odd: then the next row
        {0, 257},   {129, 257}, {0, 128},    // face 2
        {129, 129}, {1, 129},   {129, 257},  // face 3
        {0, 385},   {129, 385}, {0, 256},    // face 4, beyond the edge
    };
    for (size_t k = 0; k < std::size(expected); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(c[k].column, expected[k].column);
        EXPECT_EQ(c[k].row, expected[k].row);
        EXPECT_EQ(c[k].zero, 0);
        EXPECT_EQ(c[k].side, 256);
    }
}

TEST(RadiosityLayout, OneFaceTakesHalfTheSide) {
    // s = 1, half 0.5 has a fraction: s = 2, cell A = S / 2.
    for (int side : {256, 64, 100}) {
        cLightmapCorner c[3];
        LayoutLightmapFaces(1, side, c);
        const int a = side / 2;
        EXPECT_EQ(c[0].column, 0);
        EXPECT_EQ(c[0].row, a + 1);
        EXPECT_EQ(c[1].column, a + 1);
        EXPECT_EQ(c[1].row, a + 1);
        EXPECT_EQ(c[2].column, 0);
        EXPECT_EQ(c[2].row, 0);
    }
}

TEST(RadiosityLayout, FinishPullsEveryCornerOneTexelIn) {
    std::vector<cLightmapCorner> c(2 * 3), pulled;
    LayoutLightmapFaces(2, 64, c.data());
    pulled = c;
    PullCornersInward(2, pulled.data());
    const int steps[6][2] = {{1, -1}, {-2, -1}, {1, 2}, {-1, 1}, {1, 1}, {-1, -1}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(pulled[k].column - c[k].column, steps[k][0]) << k;
        EXPECT_EQ(pulled[k].row - c[k].row, steps[k][1]) << k;
    }
}

TEST(RadiosityNames, ModelSurfaceGroupAndBoundedLength) {
    char name[LIGHTMAP_NAME_CHARS];
    ASSERT_EQ(LightmapName("room", 1, 2, name, sizeof name), 1);
    EXPECT_STREQ(name, "room_12_lite");
    // A 255-character model name cannot take the suffix: refused, nothing
    // written past the buffer.
    const std::string longName(255, 'm');
    char guarded[LIGHTMAP_NAME_CHARS + 8];
    std::memset(guarded, '#', sizeof guarded);
    EXPECT_EQ(LightmapName(longName.c_str(), 0, 0, guarded, LIGHTMAP_NAME_CHARS), 0);
    EXPECT_EQ(guarded[0], '\0');
    for (size_t k = LIGHTMAP_NAME_CHARS; k < sizeof guarded; ++k) EXPECT_EQ(guarded[k], '#');
}

TEST(RadiositySamples, DarkLevelAndLightPower) {
    struct Case {
        uint8_t pixel[3];
        int32_t darkLevel;
        float power;
        uint8_t expected[3];
    };
    const Case cases[] = {
        {{1, 1, 0}, 1, 4.0f, {1, 1, 0}},         // at the dark level: unscaled
        {{2, 1, 0}, 1, 4.0f, {8, 4, 0}},         // one channel above: all scaled
        {{100, 10, 0}, 1, 4.0f, {255, 40, 0}},   // clamped to 255
        {{40, 40, 40}, 40, 4.0f, {40, 40, 40}},  // "lowshadow" 40 = "darklevel" 40
        {{41, 0, 0}, 40, 4.0f, {164, 0, 0}},
        {{50, 50, 50}, 1, -1.0f, {0, 0, 0}},  // below 0 gives 0
        {{50, 50, 50}, 255, 4.0f, {50, 50, 50}},
    };
    for (const Case& c : cases) {
        // A view of four pixels of the same colour.
        uint8_t view[12];
        for (int p = 0; p < 4; ++p) std::memcpy(view + p * 3, c.pixel, 3);
        uint8_t out[3];
        AverageSample(view, 4, c.darkLevel, c.power, out);
        EXPECT_EQ(out[0], c.expected[0]);
        EXPECT_EQ(out[1], c.expected[1]);
        EXPECT_EQ(out[2], c.expected[2]);
    }
    // The average is over all pixels.
    const uint8_t mixed[6] = {0, 0, 0, 200, 100, 2};
    uint8_t out[3];
    AverageSample(mixed, 2, 255, 4.0f, out);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[1], 50);
    EXPECT_EQ(out[2], 1);
}

TEST(RadiositySamples, DepthGivesFourToTheDepthLessOneViews) {
    EXPECT_EQ(SamplesPerFace(GatherDepth(1)), 3);
    EXPECT_EQ(SamplesPerFace(GatherDepth(2)), 15);
    EXPECT_EQ(SamplesPerFace(GatherDepth(3)), 63);
    EXPECT_EQ(GatherDepth(0), 1);  // nothing below one level
    EXPECT_EQ(GatherDepth(-7), 1);
    EXPECT_EQ(GatherDepth(99), 5);  // bounded: 1023 views a face
    EXPECT_EQ(EstimateRemaining(10, 40, 1000), 3000u);
    EXPECT_EQ(EstimateRemaining(0, 40, 1000), 0u);
}

TEST(RadiosityPng, ReadsBackTexelForTexelRedFirst) {
    cTempDataFolder folder;
    ASSERT_FALSE(folder.path().empty());
    InitImageLibrary();
    // Noise, flat runs longer than a match and gradients, in two shapes.
    for (int width : {64, 128}) {
        const int height = 64;
        std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
        uint32_t seed = 12345;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
                seed = seed * 1103515245u + 12345u;
                if (y < 16) {
                    p[0] = static_cast<uint8_t>(seed >> 16), p[1] = static_cast<uint8_t>(seed >> 8),
                    p[2] = static_cast<uint8_t>(seed >> 24);
                } else if (y < 40) {
                    p[0] = 200, p[1] = 10, p[2] = 0;
                } else {
                    p[0] = static_cast<uint8_t>(x * 2), p[1] = static_cast<uint8_t>(y * 3),
                    p[2] = static_cast<uint8_t>(x + y);
                }
            }
        }
        const std::string name = "lm" + std::to_string(width) + ".png";
        ASSERT_EQ(SaveRgbPng(folder.path().c_str(), name.c_str(), rgb.data(), width, height),
                  1);
        EXPECT_LT(FileBytes(folder.File(name)).size(), rgb.size());
        cImage image = {};
        ASSERT_EQ(ReadImage(folder.path().c_str(), name.c_str(), 0, &image), 1);
        ASSERT_EQ(image.width, width);
        ASSERT_EQ(image.height, height);
        ASSERT_EQ(image.components, 3);
        EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), image.pixels)) << width;
        ReleaseImage(&image);
    }
    ReleaseImageLibrary();
    // A folder that is not there: refused and logged, not a crash.
    const uint8_t texels[4 * 4 * 3] = {};
    LogCapture log;
    EXPECT_EQ(SaveRgbPng(folder.path().c_str(), "no/such.png", texels, 4, 4), 0);
    EXPECT_EQ(log.Count("cannot write image"), 1);
}

// ---- a scene of two faces and a panel, in a data folder of its own

// A square of two triangles: origin, origin + du, origin + du + dv,
// origin + dv; it faces du x dv.
std::string Square(const float o[3], const float du[3], const float dv[3], int base) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "v %g %g %g\nv %g %g %g\nv %g %g %g\nv %g %g %g\nf %d %d %d\nf %d %d %d\n", o[0],
                  o[1], o[2], o[0] + du[0], o[1] + du[1], o[2] + du[2], o[0] + du[0] + dv[0],
                  o[1] + du[1] + dv[1], o[2] + du[2] + dv[2], o[0] + dv[0], o[1] + dv[1],
                  o[2] + dv[2], base, base + 1, base + 2, base, base + 2, base + 3);
    return text;
}

void WriteText(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

class Radiosity : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_FALSE(data.path().empty());
        // Surface 0 faces +z toward the panel, surface 1 (behind it) faces -z.
        const float toward[3][3] = {{-100, -100, 0}, {200, 0, 0}, {0, 200, 0}};
        const float away[3][3] = {{100, -100, -20}, {-200, 0, 0}, {0, 200, 0}};
        WriteText(data.File("twoface.obj"), Square(toward[0], toward[1], toward[2], 1) +
                                                Square(away[0], away[1], away[2], 5));
        // A panel 4000 wide at z = 300 facing -z: it fills every view of
        // the first surface.
        const float panel[3][3] = {{2000, -2000, 300}, {-4000, 0, 0}, {0, 4000, 0}};
        WriteText(data.File("panel.obj"), Square(panel[0], panel[1], panel[2], 1));
        UseDataFolder();
    }

    void UseDataFolder() {
        std::snprintf(scene->dataFolder, sizeof scene->dataFolder, "%s", data.path().c_str());
    }

    // The lit faces (object 0) and the unlit panel (object 1) of a colour.
    void Build(float r, float g, float b) {
        lit = Load("twoface");
        ASSERT_NE(lit, nullptr);
        lit->unlit = 0;
        cObject* panel = Load("panel");
        ASSERT_NE(panel, nullptr);
        panel->unlit = 1;
        SetDiffuse(panel, r, g, b);
    }

    cObject* Load(const char* name) {
        const int index = CreateObject(scene, name);
        if (index < 0 || !scene->objects[index] || scene->objects[index]->surfaceCount == 0)
            return nullptr;
        scene->objects[index]->active = 1;
        return scene->objects[index];
    }

    int Run(uint8_t category, const char* name, float a0 = 0, float a1 = 0) {
        int32_t result = 0;
        return ExecuteCommand(scene, category, name, a0, a1, 0, 0, 0, &result);
    }

    // Brightest value of each channel in lightmap n of the run.
    std::vector<int> Peak(int n) {
        std::vector<int> peak(3, 0);
        const uint8_t* p = scene->radio->lightmapPixels[n];
        if (!p) return peak;
        const int count = scene->radio->lightmapSize * scene->radio->lightmapSize;
        for (int i = 0; i < count; ++i) {
            for (int k = 0; k < 3; ++k) peak[k] = std::max(peak[k], static_cast<int>(p[i * 3 + k]));
        }
        return peak;
    }

    // One computation with the settings given; answers the peaks of both
    // lightmaps and ends the run without storing.
    std::vector<int> Compute(float power, float darkLevel, std::vector<int>* away = nullptr) {
        EXPECT_EQ(Run(52, "cRad"), 0);
        Run(10, "savemode", 0);
        Run(10, "lmsize", 64);
        Run(10, "litpower", power);
        Run(10, "darklevel", darkLevel);
        EXPECT_EQ(ComputeRadiosity(scene->radio), 1);
        std::vector<int> toward = Peak(1);
        if (away) *away = Peak(2);
        Run(51, "cRadio");
        return toward;
    }

    void ExpectAtRest() {
        char what[256] = "";
        EXPECT_TRUE(CheckRestingGLState(what, sizeof what)) << what;
    }

    cTempDataFolder data;
    cObject* lit = nullptr;
};

TEST_F(Radiosity, FaceTowardABrightPanelIsBrighterThanOneTurnedAway) {
    Build(0.5f, 0.5f, 0.5f);
    std::vector<int> away;
    const std::vector<int> toward = Compute(4.0f, 1.0f, &away);
    // About 128 a channel times the light power, clamped.
    EXPECT_EQ(toward[0], 255);
    EXPECT_EQ(toward[1], 255);
    // The turned-away face sees only the black clear colour.
    EXPECT_LE(away[0], 1);
    EXPECT_LE(away[2], 1);
    ExpectAtRest();
}

TEST_F(Radiosity, LightPowerScalesOnlyViewsAboveTheDarkLevel) {
    Build(0.1f, 0.05f, 0.02f);  // about (25, 12, 5) on screen
    const std::vector<int> plain = Compute(1.0f, 1.0f);
    const std::vector<int> powered = Compute(4.0f, 1.0f);
    const std::vector<int> dark = Compute(4.0f, 30.0f);  // every channel at or below 30
    const std::vector<int> lowShadow = [&] {
        EXPECT_EQ(Run(52, "cRad"), 0);
        Run(10, "savemode", 0);
        Run(10, "lmsize", 64);
        Run(10, "lowshadow", 30);
        EXPECT_EQ(ComputeRadiosity(scene->radio), 1);
        std::vector<int> peak = Peak(1);
        Run(51, "cRadio");
        return peak;
    }();
    ASSERT_GE(plain[0], 20);
    ASSERT_LE(plain[0], 30);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(powered[k], plain[k] * 4, 4);
        EXPECT_EQ(dark[k], plain[k]);
        EXPECT_EQ(lowShadow[k], plain[k]);
    }
}

TEST_F(Radiosity, LambertMaskWeighsTheViewByItsAlpha) {
    // The shipped mask beside the models: each view pixel keeps 1 - alpha
    // of the scene, so a view filled by the panel averages to the panel
    // times the mask's mean weight.
    const std::filesystem::path source = std::filesystem::path(ModelFixture("x"))
                                             .parent_path()
                                             .parent_path()
                                             .parent_path()
                                             .parent_path() /
                                         "data" / "lambert.png";
    ASSERT_TRUE(std::filesystem::exists(source)) << source;
    std::filesystem::copy_file(source, data.File("lambert.png"));
    cImage mask = {};
    ASSERT_EQ(ReadImage(data.path().c_str(), "lambert", 0, &mask), 1);
    ASSERT_EQ(mask.components, 4);
    double weight = 0;
    for (int i = 0; i < mask.width * mask.height; ++i)
        weight += (255 - mask.pixels[i * 4 + 3]) / 255.0;
    weight /= mask.width * mask.height;
    ReleaseImage(&mask);
    ASSERT_GT(weight, 0.1);
    ASSERT_LT(weight, 0.9);

    Build(0.8f, 0.4f, 0.2f);
    const std::vector<int> weighted = Compute(1.0f, 1.0f);
    EXPECT_NEAR(weighted[0], 204 * weight, 6);
    EXPECT_NEAR(weighted[1], 102 * weight, 4);
    EXPECT_NEAR(weighted[2], 51 * weight, 3);
}

TEST_F(Radiosity, StoredLightmapsSurviveARestartWithTheSameTexels) {
    Build(1.0f, 0.25f, 0.0f);  // red first: a swapped channel order shows
    ASSERT_EQ(Run(52, "cRad"), 0);
    Run(10, "lmsize", 64);
    Run(10, "litpower", 1);
    ASSERT_EQ(ComputeRadiosity(scene->radio), 1);
    const size_t bytes = 64 * 64 * 3;
    const std::vector<uint8_t> computed(scene->radio->lightmapPixels[1],
                                        scene->radio->lightmapPixels[1] + bytes);
    EXPECT_EQ(Peak(1)[0], 255);
    EXPECT_LT(Peak(1)[2], 5);
    Run(51, "cRadio");
    ASSERT_NE(lit->surfaces[0].faceGroups[0].lightmapCorners, nullptr);
    const std::vector<cLightmapCorner> corners(lit->surfaces[0].faceGroups[0].lightmapCorners,
                                               lit->surfaces[0].faceGroups[0].lightmapCorners + 6);
    ASSERT_TRUE(std::filesystem::exists(data.File("twoface_00_lite.png")));
    ASSERT_TRUE(std::filesystem::exists(data.File("twoface_10_lite.png")));
    ASSERT_TRUE(std::filesystem::exists(data.File("twoface.gfx")));

    ShutdownEngine();
    ASSERT_TRUE(StartEngine(Options()));
    scene = gScene;
    UseDataFolder();
    cObject* again = Load("twoface");  // the cache file comes first
    ASSERT_NE(again, nullptr);
    const cFaceGroup& group = again->surfaces[0].faceGroups[0];
    ASSERT_NE(group.lightmapCorners, nullptr);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(group.lightmapCorners[k].column, corners[k].column) << k;
        EXPECT_EQ(group.lightmapCorners[k].row, corners[k].row) << k;
        EXPECT_EQ(group.lightmapCorners[k].side, 64) << k;
    }
    ASSERT_NE(group.lightmap, 0);
    std::vector<uint8_t> texels(bytes);
    glBindTexture(GL_TEXTURE_2D, TextureGLName(again, group.lightmap));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EXPECT_TRUE(texels == computed) << "the stored lightmap differs from the computed one";
}

TEST_F(Radiosity, SecondCalcKeepsTheGroupsOwnTexture) {
    Build(0.5f, 0.5f, 0.5f);
    const uint8_t white[16 * 16 * 3] = {255};
    const int16_t own = TextureFromPixels(scene, white, 16, 16, GL_REPEAT);
    ASSERT_GT(own, 0);
    const uint32_t ownName = scene->textures[own].glName;
    SetGroupTexture(lit, 0, 0, own);
    ASSERT_EQ(Run(52, "cRad"), 0);
    Run(10, "savemode", 0);
    Run(10, "lmsize", 64);
    ASSERT_EQ(ComputeRadiosity(scene->radio), 1);
    ASSERT_EQ(ComputeRadiosity(scene->radio), 1);
    Run(51, "cRadio");
    const cFaceGroup& group = lit->surfaces[0].faceGroups[0];
    EXPECT_EQ(group.baseTexture, own);
    EXPECT_TRUE(scene->textures[own].inUse);
    EXPECT_EQ(scene->textures[own].glName, ownName);
    EXPECT_NE(group.lightmap, own);
    EXPECT_NE(TextureGLName(lit, group.lightmap), 0u);
    // The untextured group gets no base texture back, only its lightmap.
    EXPECT_EQ(lit->surfaces[1].faceGroups[0].baseTexture, 0);
    ExpectAtRest();
}

TEST_F(Radiosity, SmallWindowWithoutAnOffscreenTargetIsRefused) {
    Build(0.5f, 0.5f, 0.5f);
    ASSERT_EQ(Run(52, "cRad"), 0);
    Run(10, "savemode", 0);
    // The window is 320 x 200: a 256 lightmap fits only offscreen.
    Run(10, "lmsize", 256);
    ASSERT_EQ(ComputeRadiosity(scene->radio), 1);
    EXPECT_EQ(Peak(1)[0], 255);
    const PFNGLGENFRAMEBUFFERSPROC saved = gExt.glGenFramebuffers;
    gExt.glGenFramebuffers = nullptr;  // a driver without framebuffer objects
    {
        LogCapture log;
        EXPECT_EQ(ComputeRadiosity(scene->radio), 0);
        EXPECT_EQ(log.Count("\"calc\" refused"), 1);
        EXPECT_EQ(log.Count("320 x 200"), 1);
    }
    // What the window covers is drawn there.
    Run(10, "lmsize", 128);
    EXPECT_EQ(ComputeRadiosity(scene->radio), 1);
    EXPECT_EQ(Peak(1)[0], 255);
    gExt.glGenFramebuffers = saved;
    Run(51, "cRadio");
    ExpectAtRest();
}

TEST_F(Radiosity, SettingsOutsideTheirRangeAreRefused) {
    Build(0.5f, 0.5f, 0.5f);
    ASSERT_EQ(Run(52, "cRad"), 0);
    for (float size : {0.0f, -5.0f, 1e9f, 5000.0f}) {
        Run(10, "lmsize", size);
        LogCapture log;
        EXPECT_EQ(ComputeRadiosity(scene->radio), 0) << size;
        EXPECT_EQ(log.Count("refused"), 1) << size;
    }
    Run(10, "lmsize", 64);
    Run(10, "scrsize", 0);
    EXPECT_EQ(ComputeRadiosity(scene->radio), 0);
    // An odd sample size reads back rows of any width.
    Run(10, "scrsize", 7);
    EXPECT_EQ(ComputeRadiosity(scene->radio), 1);
}

TEST_F(Radiosity, OverlongModelNameGetsNoLightmapButNoHarm) {
    Build(0.5f, 0.5f, 0.5f);
    std::memset(lit->modelName, 'm', MAX_MODEL_NAME - 1);
    lit->modelName[MAX_MODEL_NAME - 1] = '\0';
    ASSERT_EQ(Run(52, "cRad"), 0);
    Run(10, "lmsize", 64);
    LogCapture log;
    EXPECT_EQ(ComputeRadiosity(scene->radio), 1);
    EXPECT_EQ(scene->radio->lightmapPixels[1], nullptr);
    EXPECT_EQ(log.Count("too long"), 1);
    Run(51, "cRadio");  // save mode on: nothing to store under that name
    EXPECT_EQ(lit->surfaces[0].faceGroups[0].lightmapCorners, nullptr);
    // Only the two models are in the folder.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST_F(Radiosity, ClosingTheWindowStopsTheComputationAndStoresNothing) {
    Build(0.5f, 0.5f, 0.5f);
    ASSERT_EQ(Run(52, "cRad"), 0);
    Run(10, "lmsize", 64);
    ASSERT_TRUE(PlatformInjectClose(scene->window));
    EXPECT_EQ(ComputeRadiosity(scene->radio), 0);
    EXPECT_EQ(scene->running, 0);
    Run(51, "cRadio");
    EXPECT_FALSE(std::filesystem::exists(data.File("twoface.gfx")));
    EXPECT_FALSE(std::filesystem::exists(data.File("twoface_00_lite.png")));
    // Every group has its own texture back.
    EXPECT_EQ(lit->surfaces[0].faceGroups[0].baseTexture, 0);
}

TEST_F(Radiosity, FinishRestoresSwitchesCameraAndSavesNothingWithSaveModeOff) {
    Build(0.5f, 0.5f, 0.5f);
    scene->cameraPosition[0] = 12;
    scene->cameraRotation[1] = 34;
    const uint8_t lightmaps = scene->lightmaps;
    const uint8_t bump = scene->bumpMaps;
    ASSERT_EQ(Run(52, "cRad"), 0);
    Run(10, "savemode", 0);
    Run(10, "lmsize", 64);
    ASSERT_EQ(ComputeRadiosity(scene->radio), 1);
    // Between calc and finish the lightmaps are the drawn textures.
    EXPECT_EQ(scene->lightmaps, 0);
    const cFaceGroup& group = lit->surfaces[0].faceGroups[0];
    EXPECT_NE(group.baseTexture, 0);
    EXPECT_EQ(group.lightmap, 0);
    EXPECT_EQ(lit->frustumTest, 0);
    Run(51, "cRadio");
    EXPECT_EQ(scene->lightmaps, lightmaps);
    EXPECT_EQ(scene->bumpMaps, bump);
    EXPECT_FLOAT_EQ(scene->cameraPosition[0], 12);
    EXPECT_FLOAT_EQ(scene->cameraRotation[1], 34);
    EXPECT_EQ(group.baseTexture, 0);
    EXPECT_NE(group.lightmap, 0);
    EXPECT_FALSE(std::filesystem::exists(data.File("twoface.gfx")));
    EXPECT_FALSE(std::filesystem::exists(data.File("twoface_00_lite.png")));
    ExpectAtRest();
}

TEST_F(Radiosity, KeywordsThroughTheDispatcher) {
    Build(0.5f, 0.5f, 0.5f);
    // Without the record every keyword succeeds and does nothing.
    EXPECT_EQ(Run(10, "litpower", 9), 0);
    ASSERT_EQ(Run(52, "cRad"), 0);
    cRadio* radio = scene->radio;
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(lit->lightmapAngle, 120);
    struct Case {
        const char* keyword;
        float a0;
        float a1;
        std::function<float()> field;
        float expected;
    };
    const Case cases[] = {
        {"litpower", 2.5f, 0, [&] { return radio->lightPower; }, 2.5f},
        {"lmsize", 100.9f, 0, [&] { return float(radio->lightmapSize); }, 100},
        {"scrsize", 32.7f, 0, [&] { return float(radio->sampleSize); }, 32},
        {"darklevel", 40.5f, 0, [&] { return float(radio->darkLevel); }, 40},
        {"lowshadow", 12, 0, [&] { return float(radio->darkLevel); }, 12},
        {"savemode", 0.5f, 0, [&] { return float(radio->saveMode); }, 0},
        {"savemode", 3, 0, [&] { return float(radio->saveMode); }, 1},
        {"lmangle", 90.8f, 0, [&] { return float(lit->lightmapAngle); }, 90},
        {"lmoangle", 0, 45, [&] { return float(lit->lightmapAngle); }, 45},
        {"lmoangle", 1, 30, [&] { return float(lit->lightmapAngle); }, 45},
        {"lmoangle", 500, 30, [&] { return float(lit->lightmapAngle); }, 45},  // empty slot
        {"polydiv", 3, 0, [&] { return float(lit->polygonDivision); }, 3},
        {"polyodiv", 0, 2, [&] { return float(lit->polygonDivision); }, 2},
        {"polyodiv", -1, 4, [&] { return float(lit->polygonDivision); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(Run(10, c.keyword, c.a0, c.a1), 0);
        EXPECT_FLOAT_EQ(c.field(), c.expected);
    }
    EXPECT_FLOAT_EQ(radio->viewAngle, 90);
    EXPECT_EQ(scene->objects[1]->lightmapAngle, 30);   // "lmoangle" 1 30
    EXPECT_EQ(scene->objects[1]->polygonDivision, 3);  // "polydiv" reached every object
    // An object made now takes the run's current angle and depth.
    cObject* later = Load("twoface");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->lightmapAngle, 90);
    EXPECT_EQ(later->polygonDivision, 3);
    EXPECT_EQ(Run(10, "nosuchword"), 1);
    // "texreset" removes every lightmap; on a scene without any it changes nothing.
    EXPECT_EQ(Run(10, "texreset"), 0);
    EXPECT_EQ(lit->surfaces[0].faceGroups[0].lightmapCorners, nullptr);
    EXPECT_EQ(Run(51, "cRadio"), 0);
    EXPECT_EQ(scene->radio, nullptr);
}

TEST_F(Radiosity, CalcThroughTheDispatcherAndTexresetWithinTheRun) {
    Build(0.5f, 0.5f, 0.5f);
    const uint8_t white[16 * 16 * 3] = {255};
    const int16_t own = TextureFromPixels(scene, white, 16, 16, GL_REPEAT);
    SetGroupTexture(lit, 0, 0, own);
    ASSERT_EQ(Run(52, "cRad"), 0);
    Run(10, "lmsize", 64);
    Run(10, "savemode", 0);
    EXPECT_EQ(Run(10, "calc"), 0);
    const cFaceGroup& group = lit->surfaces[0].faceGroups[0];
    EXPECT_NE(group.baseTexture, own);
    EXPECT_EQ(group.lightmap, own);
    EXPECT_NE(group.lightmapCorners, nullptr);
    // The lightmaps go, the group's own texture stays.
    EXPECT_EQ(Run(10, "texreset"), 0);
    EXPECT_EQ(group.baseTexture, own);
    EXPECT_EQ(group.lightmap, 0);
    EXPECT_EQ(group.lightmapCorners, nullptr);
    EXPECT_TRUE(scene->textures[own].inUse);
    Run(51, "cRadio");
    EXPECT_EQ(group.baseTexture, own);
    ExpectAtRest();
}

TEST_F(Radiosity, DepthTwoPaintsFifteenSamplesAFace) {
    Build(0.5f, 0.5f, 0.5f);
    ASSERT_EQ(Run(52, "cRad"), 0);
    Run(10, "savemode", 0);
    Run(10, "lmsize", 64);
    Run(10, "polydiv", 2);
    ASSERT_EQ(ComputeRadiosity(scene->radio), 1);
    // 2 faces x 15 samples of the last group (the turned-away one).
    EXPECT_GE(scene->radio->sampleCapacity, 2u * 15 * 3);
    EXPECT_EQ(Peak(1)[0], 255);
    Run(51, "cRadio");
}

}  // namespace

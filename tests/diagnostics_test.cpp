// Diagnostics of start-up and asset lookup: which video driver is chosen,
// what a failed start says, and failures said once.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "assets/mesh.h"
#include "assets/model.h"
#include "core/object.h"
#include "core/scene.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "scene_test_util.h"

namespace {

struct LoggedLine {
    int level;
    std::string text;
};

std::vector<LoggedLine> sLines;

void CatchLine(int level, const char* line) { sLines.push_back({level, line}); }

// Catches every message from construction to destruction, at every level.
class LogCatcher {
public:
    LogCatcher() : level(GetLogLevel()) {
        sLines.clear();
        SetLogLevel(LOG_DEBUG);
        SetLogSink(CatchLine);
    }
    ~LogCatcher() {
        SetLogSink(nullptr);
        SetLogLevel(level);
    }
    LogCatcher(const LogCatcher&) = delete;
    LogCatcher& operator=(const LogCatcher&) = delete;

    // Lines at this level that contain every fragment.
    int Count(int wanted, const std::vector<const char*>& fragments) const {
        int count = 0;
        for (const LoggedLine& line : sLines) {
            bool all = line.level == wanted;
            for (const char* f : fragments) all = all && line.text.find(f) != std::string::npos;
            count += all ? 1 : 0;
        }
        return count;
    }
    std::string All() const {
        std::string all;
        for (const LoggedLine& line : sLines)
            all += std::to_string(line.level) + " " + line.text + "\n";
        return all;
    }

private:
    int level;
};

// The variables that pick the video driver, put back as they were.
class DisplayEnvironment {
public:
    DisplayEnvironment() {
        for (Saved& s : saved) {
            const char* value = std::getenv(s.name);
            s.set = value != nullptr;
            s.value = value ? value : "";
        }
    }
    ~DisplayEnvironment() {
        for (const Saved& s : saved) {
            if (s.set) setenv(s.name, s.value.c_str(), 1);
            else unsetenv(s.name);
        }
    }
    DisplayEnvironment(const DisplayEnvironment&) = delete;
    DisplayEnvironment& operator=(const DisplayEnvironment&) = delete;

    std::string Original(const char* name) const {
        for (const Saved& s : saved) {
            if (std::string(s.name) == name) return s.value;
        }
        return "";
    }
    // null unsets; "keep" leaves the original value.
    void Set(const char* name, const char* value) {
        if (value && std::string(value) == "keep") {
            const std::string original = Original(name);
            if (original.empty()) unsetenv(name);
            else setenv(name, original.c_str(), 1);
        } else if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

private:
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    Saved saved[4] = {{"DISPLAY", false, ""},
                      {"WAYLAND_DISPLAY", false, ""},
                      {"SDL_VIDEODRIVER", false, ""},
                      {"XDG_RUNTIME_DIR", false, ""}};
};

EngineOptions SmallEngine() {
    EngineOptions options;
    options.windowed = 1;
    options.width = 64;
    options.height = 48;
    options.buildDemo = 0;
    return options;
}

// A context that really draws: a cleared colour reads back (the driver
// cases, which the Windows build leaves out).
[[maybe_unused]] void ExpectContextDraws() {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NEAR(pixel[0], 51, 1);
    EXPECT_NEAR(pixel[1], 102, 1);
    EXPECT_NEAR(pixel[2], 153, 1);
}

}  // namespace

// With no display the engine draws off screen on its own; a driver the user
// names is used even when it cannot work, and a failed start says why and
// leaves nothing behind for the next one. The choice by DISPLAY and the
// drivers named are the POSIX build's.
#ifndef _WIN32
TEST(VideoDriver, ChoiceAndFailuresInOneProcess) {
    DisplayEnvironment environment;
    struct Case {
        const char* what;
        const char* display;  // DISPLAY: null unset, "keep" as the test runs
        const char* driver;   // SDL_VIDEODRIVER
        const char* startsWith;  // driver in use; null: start-up fails
        std::vector<const char*> failure;  // fragments of the error it logs
    };
    const Case cases[] = {
        {"no display", nullptr, nullptr, "offscreen", {}},
        {"unknown driver", nullptr, "nosuch", nullptr,
         {"no usable video driver (SDL_VIDEODRIVER=nosuch): ", "nosuch"}},
        {"empty driver name counts as none", nullptr, "", "offscreen", {}},
        {"named driver kept without a display", nullptr, "x11", nullptr,
         {"no usable video driver (SDL_VIDEODRIVER=x11): "}},
        {"driver without GL", nullptr, "dummy", nullptr,
         {"cannot open a 100 x 100 GL window \"DUMMY\" (video driver dummy): "}},
        {"display present", "keep", nullptr, "x11", {}},
        {"display present, off screen asked for", "keep", "offscreen", "offscreen", {}},
    };
    const bool haveDisplay = !environment.Original("DISPLAY").empty();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.display && !haveDisplay) continue;  // run without a display: nothing to keep
        environment.Set("DISPLAY", c.display);
        environment.Set("WAYLAND_DISPLAY", nullptr);
        // Without it the Wayland client library complains when probed.
        environment.Set("XDG_RUNTIME_DIR", nullptr);
        environment.Set("SDL_VIDEODRIVER", c.driver);
        LogCatcher log;
        // The engine's own lines go to the catcher; anything else on standard
        // error is driver noise.
        testing::internal::CaptureStderr();
        const bool started = StartEngine(SmallEngine());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(started, c.startsWith != nullptr) << log.All();
        // The choice stays inside the process: programs it starts see the
        // environment as the user left it.
        const char* named = std::getenv("SDL_VIDEODRIVER");
        EXPECT_EQ(named ? std::string(named) : "(unset)", c.driver ? c.driver : "(unset)");
        if (started) {
            EXPECT_STREQ(PlatformVideoDriver(), c.startsWith);
            const std::string driver = std::string("video driver ") + c.startsWith + ";";
            const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
            ASSERT_NE(renderer, nullptr);
            EXPECT_EQ(log.Count(LOG_INFO, {driver.c_str(), renderer, "GL version "}), 1)
                << log.All();
            EXPECT_EQ(log.Count(LOG_ERROR, {}), 0) << log.All();
            ExpectContextDraws();
        } else {
            ASSERT_FALSE(c.failure.empty());
            EXPECT_EQ(log.Count(LOG_ERROR, c.failure), 1) << log.All();
        }
        ShutdownEngine();
        EXPECT_EQ(gScene, nullptr);
    }
}
#endif

// Multisampling falls back to the same format without samples: said once,
// and only when the context really has no samples.
TEST(VideoDriver, PixelFormatFallbackSaidWhenItHappens) {
    LogCatcher log;
    ASSERT_TRUE(StartEngine(SmallEngine())) << log.All();
    GLint samples = -1, alpha = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    const int said = log.Count(LOG_INFO, {"no pixel format with 2-sample multisampling"});
    EXPECT_EQ(said, samples == 0 ? 1 : 0) << "samples " << samples << "\n" << log.All();
    // The fallback keeps the alpha bits the effects read back.
    EXPECT_GE(alpha, 8);
    // The real buffers, for --verbose.
    EXPECT_EQ(log.Count(LOG_DEBUG, {"buffers: ", "alpha", "samples"}), 1) << log.All();
    ShutdownEngine();
}

// A missing model is named once per name (in any spelling), with the folder
// and the formats tried; a found model says nothing.
TEST(MissingModel, SaidOncePerNameWithTheFormatsTried) {
    BareScene bare;
    char pattern[] = "/tmp/vandrel_models_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = std::string(pattern) + "/";
    std::snprintf(bare->dataFolder, sizeof bare->dataFolder, "%s", folder.c_str());
    FILE* file = std::fopen((folder + "tri.obj").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", file);
    std::fclose(file);

    ClearLogOnce();
    LogCatcher log;
    const char* const loads[] = {"ghost", "ghost", "GHOST", "tri", "other", "ghost", "tri"};
    for (const char* name : loads) {
        cObject object;
        object.scene = bare.scene;
        EXPECT_EQ(LoadModel(&object, name), std::string(name) == "tri" ? 1 : 0) << name;
        FreeMesh(&object);
    }
    EXPECT_EQ(log.Count(LOG_ERROR, {"model \"ghost\" not loaded", folder.c_str(), ".obj"}), 1)
        << log.All();
    EXPECT_EQ(log.Count(LOG_ERROR, {"model \"other\" not loaded", folder.c_str(), ".obj"}), 1)
        << log.All();
    EXPECT_EQ(log.Count(LOG_ERROR, {"GHOST"}), 0) << log.All();
    EXPECT_EQ(log.Count(LOG_ERROR, {"\"tri\""}), 0) << log.All();
    ClearLogOnce();

    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
}

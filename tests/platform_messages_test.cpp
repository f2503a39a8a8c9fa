// The platform layer turns device events into the engine's typed events,
// and keeps one GL window.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "app/input.h"
#include "engine_fixture.h"
#include "model_test_util.h"
#include "platform/platform.h"

namespace {

PlatformWindowRequest SmallWindow() {
    PlatformWindowRequest request = {};
    request.title = "Test";
    request.x = 10;
    request.y = 10;
    request.width = 200;
    request.height = 100;
    request.colorBits = 24;
    request.depthBits = 16;
    request.stencilBits = 8;
    return request;
}

class PlatformEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PlatformInit()) << "no display";
        const PlatformWindowRequest request = SmallWindow();
        ASSERT_TRUE(PlatformOpenWindow(&request, &opened));
        window = opened.window;
        PlatformEvent drained;
        while (PlatformPollEvent(&drained)) {
        }
    }
    void TearDown() override { PlatformShutdown(); }

    // The next event of the given type (the window system may add its own
    // size events in between).
    bool Next(PlatformEventType type, PlatformEvent* out) {
        for (int i = 0; i < 100; ++i) {
            if (!PlatformPollEvent(out)) return false;
            if (out->type == type) return true;
        }
        return false;
    }

    // Notches of the wheel events waiting, in order; drains the queue.
    std::vector<int> WheelNotches() {
        std::vector<int> notches;
        PlatformEvent event;
        while (PlatformPollEvent(&event)) {
            if (event.type == EVENT_WHEEL) notches.push_back(event.wheel);
        }
        return notches;
    }

    PlatformOpened opened = {};
    PlatformWindow* window = nullptr;
};

TEST_F(PlatformEventsTest, KeysArriveAsVirtualKeyCodes) {
    const struct {
        const char* name;
        int32_t vk;
    } keys[] = {{"Escape", VD_VK_ESCAPE}, {"Up", VD_VK_UP},   {"Down", VD_VK_DOWN}, {"Left", VD_VK_LEFT},
                {"Right", VD_VK_RIGHT},   {"G", 'G'},      {"S", 'S'},        {"1", '1'},
                {"4", '4'},            {"C", 'C'},      {"F", 'F'},        {"Space", VD_VK_SPACE}};
    for (const auto& key : keys) {
        ASSERT_TRUE(PlatformInjectKey(window, key.name, 1)) << key.name;
        PlatformEvent event;
        ASSERT_TRUE(Next(EVENT_KEY_DOWN, &event)) << key.name;
        EXPECT_EQ(event.key, key.vk) << key.name;
    }
    ASSERT_TRUE(PlatformInjectKey(window, "Escape", 0));
    PlatformEvent up;
    ASSERT_TRUE(Next(EVENT_KEY_UP, &up));
    EXPECT_EQ(up.key, VD_VK_ESCAPE);
}

TEST_F(PlatformEventsTest, MouseEventsCarryPositionButtonAndHeldButtons) {
    PlatformEvent event;
    ASSERT_TRUE(PlatformInjectMouseMove(window, 37, 81));
    ASSERT_TRUE(Next(EVENT_MOUSE_MOVE, &event));
    EXPECT_EQ(event.x, 37);
    EXPECT_EQ(event.y, 81);
    EXPECT_EQ(event.buttons & (VD_BUTTON_LEFT | VD_BUTTON_RIGHT), 0);

    const struct {
        int button, down;
        PlatformEventType type;
    } buttons[] = {{VD_BUTTON_LEFT, 1, EVENT_BUTTON_DOWN},
                   {VD_BUTTON_LEFT, 0, EVENT_BUTTON_UP},
                   {VD_BUTTON_RIGHT, 1, EVENT_BUTTON_DOWN},
                   {VD_BUTTON_RIGHT, 0, EVENT_BUTTON_UP}};
    for (const auto& b : buttons) {
        ASSERT_TRUE(PlatformInjectMouseButton(window, b.button, b.down, 12, 34));
        ASSERT_TRUE(Next(b.type, &event)) << b.button << " " << b.down;
        EXPECT_EQ(event.key, b.button);
        EXPECT_EQ(event.x, 12);
        EXPECT_EQ(event.y, 34);
        EXPECT_EQ(event.buttons & b.button, b.down ? b.button : 0);
    }
    // Only the left and right buttons exist for the engine.
    EXPECT_FALSE(PlatformInjectMouseButton(window, 3, 1, 0, 0));

    // A move with the left button held says so.
    ASSERT_TRUE(PlatformInjectMouseButton(window, VD_BUTTON_LEFT, 1, 5, 5));
    ASSERT_TRUE(PlatformInjectMouseMove(window, 6, 7));
    ASSERT_TRUE(Next(EVENT_MOUSE_MOVE, &event));
    EXPECT_EQ(event.buttons & VD_BUTTON_LEFT, VD_BUTTON_LEFT);
    ASSERT_TRUE(PlatformInjectMouseButton(window, VD_BUTTON_LEFT, 0, 6, 7));
}

// One event per notch, each carrying one notch: a handler that reads a
// count as a direction still walks once per notch.
TEST_F(PlatformEventsTest, EachWheelNotchIsAnEventOfItsOwn) {
    const struct {
        int steps;
        std::vector<int> notches;
    } cases[] = {{1, {1}}, {-1, {-1}}, {2, {1, 1}}, {-3, {-1, -1, -1}}, {0, {}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(PlatformInjectMouseWheel(window, c.steps));
        EXPECT_EQ(WheelNotches(), c.notches) << c.steps;
    }
}

// A bogus notch count neither overflows nor floods the queue: a bounded
// run of single notches in the right direction.
TEST_F(PlatformEventsTest, HugeWheelCountsGiveABoundedRunOfNotches) {
    const struct {
        int steps;
        int notch;
    } cases[] = {{INT_MAX, 1}, {INT_MIN, -1}};
    for (const auto& c : cases) {
        ASSERT_TRUE(PlatformInjectMouseWheel(window, c.steps));
        const std::vector<int> notches = WheelNotches();
        EXPECT_GE(notches.size(), 3u) << c.steps;
        EXPECT_LE(notches.size(), 1000u) << c.steps;
        for (int notch : notches) EXPECT_EQ(notch, c.notch) << c.steps;
    }
}

TEST_F(PlatformEventsTest, PostedEventsComeFirstAndDieWithTheirWindow) {
    ASSERT_TRUE(PlatformInjectClose(window));
    PlatformEvent resize = {};
    resize.type = EVENT_RESIZE;
    resize.x = 3;
    resize.y = 4;
    ASSERT_TRUE(PlatformPostEvent(&resize));
    PlatformEvent event;
    ASSERT_TRUE(PlatformPollEvent(&event));
    EXPECT_EQ(event.type, EVENT_RESIZE);
    EXPECT_EQ(event.x, 3);
    EXPECT_EQ(event.y, 4);
    ASSERT_TRUE(Next(EVENT_CLOSE, &event));

    PlatformEvent close = {};
    close.type = EVENT_CLOSE;
    ASSERT_TRUE(PlatformPostEvent(&close));
    ASSERT_TRUE(PlatformInjectKey(window, "G", 1));
    PlatformCloseWindow(window);
    while (PlatformPollEvent(&event)) {
        EXPECT_NE(event.type, EVENT_CLOSE);
        EXPECT_NE(event.type, EVENT_KEY_DOWN);  // its window's device events go too
    }
    // Nothing is queued for, or injected into, a window that is not open.
    EXPECT_FALSE(PlatformPostEvent(&close));
    EXPECT_FALSE(PlatformInjectKey(window, "G", 1));
    EXPECT_FALSE(PlatformInjectClose(window));
    EXPECT_EQ(PlatformGetWindowTitle(window), nullptr);
    window = nullptr;
}

TEST_F(PlatformEventsTest, OneWindowAtATimeWithTheSizeAskedFor) {
    EXPECT_EQ(opened.width, 200);
    EXPECT_EQ(opened.height, 100);
    EXPECT_EQ(opened.x, 10);
    EXPECT_EQ(opened.y, 10);
    ASSERT_NE(opened.dc, nullptr);
    ASSERT_NE(opened.context, nullptr);
    EXPECT_STREQ(PlatformGetWindowTitle(window), "Test");
    PlatformRect client;
    ASSERT_TRUE(PlatformGetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, 200);
    EXPECT_EQ(client.bottom - client.top, 100);

    // A second window, or a window of no size, is refused with one error
    // and leaves the open one as it was.
    const struct {
        const char* what;
        int width, height;
        const char* said;
    } refused[] = {{"second window", 50, 50, "one is already open"},
                   {"no width", 0, 50, "no such size"},
                   {"negative height", 50, -3, "no such size"}};
    for (const auto& r : refused) {
        if (r.width <= 0 || r.height <= 0) PlatformCloseWindow(window);
        PlatformWindowRequest request = SmallWindow();
        request.width = r.width;
        request.height = r.height;
        PlatformOpened second = {};
        LogCapture log;
        EXPECT_FALSE(PlatformOpenWindow(&request, &second)) << r.what;
        EXPECT_EQ(second.window, nullptr) << r.what;
        EXPECT_EQ(log.Size(), 1u) << r.what;
        EXPECT_EQ(log.Count(r.said), 1) << r.what;
    }
    EXPECT_FALSE(PlatformOpenWindow(nullptr, &opened));

    // Closed, a window opens again and draws.
    const PlatformWindowRequest request = SmallWindow();
    ASSERT_TRUE(PlatformOpenWindow(&request, &opened));
    window = opened.window;
    ASSERT_TRUE(PlatformMakeCurrent(opened.dc, opened.context));
    EXPECT_TRUE(PlatformSwapBuffers(opened.dc));
}

// A full-screen window covers the display: its size replaces the one asked
// for and its corner is (0, 0); a window keeps both.
TEST_F(PlatformEventsTest, FullScreenTakesTheDisplaysSize) {
    for (int fullScreen : {1, 0}) {
        SCOPED_TRACE(fullScreen);
        PlatformCloseWindow(window);
        PlatformWindowRequest request = SmallWindow();
        request.fullScreen = fullScreen;
        ASSERT_TRUE(PlatformOpenWindow(&request, &opened));
        window = opened.window;
        PlatformRect client;
        ASSERT_TRUE(PlatformGetClientRect(window, &client));
        EXPECT_EQ(opened.width, client.right);
        EXPECT_EQ(opened.height, client.bottom);
        EXPECT_EQ(opened.x, fullScreen ? 0 : request.x);
        EXPECT_EQ(opened.y, fullScreen ? 0 : request.y);
        if (fullScreen) {
            EXPECT_GT(opened.width * opened.height, request.width * request.height);
        } else {
            EXPECT_EQ(opened.width, request.width);
            EXPECT_EQ(opened.height, request.height);
        }
    }
}

// Through the engine's event handler: a two-notch turn away walks forward
// twice, a three-notch turn towards the user walks back three times.
class WheelWalkTest : public EngineTest {};

TEST_F(WheelWalkTest, MultiNotchTurnsWalkOneStepPerNotch) {
    scene->stereo = 0;
    const struct {
        int steps;
        float walked;  // steps forward so far, each moveSpeed along z
    } turns[] = {{2, 2.0f}, {-3, -1.0f}};
    for (const auto& turn : turns) {
        ASSERT_TRUE(PlatformInjectMouseWheel(scene->window, turn.steps));
        HandleWaitingEvents();
        EXPECT_NEAR(scene->cameraPosition[2], turn.walked * scene->moveSpeed, 1e-4) << turn.steps;
    }
}

TEST(PlatformFiles, DataFilesAreFoundWithoutRegardToCase) {
    char folder[] = "/tmp/vandrel_files_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string base = std::string(folder) + "/";
    FILE* f = std::fopen((base + "Plain.PNG").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);

    char path[512];
    EXPECT_TRUE(PlatformFindDataFile(base.c_str(), "plain.png", path, sizeof path));
    EXPECT_EQ(std::string(path), base + "Plain.PNG");
    const char* refused[] = {"../etc/passwd", "/etc/passwd", "a/../../x", "..", "", "C:\\x"};
    for (const char* name : refused)
        EXPECT_FALSE(PlatformFindDataFile(base.c_str(), name, path, sizeof path)) << name;
    EXPECT_FALSE(PlatformFindDataFile(base.c_str(), "missing.png", path, sizeof path));

    FILE* read = PlatformOpenDataFile(base.c_str(), "PLAIN.png", "rb");
    ASSERT_NE(read, nullptr);
    std::fclose(read);
    // Files are written through PlatformBeginDataWrite, never opened to write.
    EXPECT_EQ(PlatformOpenDataFile(base.c_str(), "New.txt", "wb"), nullptr);
    PlatformFileWrite created;
    ASSERT_TRUE(PlatformBeginDataWrite(base.c_str(), "New.txt", &created));
    ASSERT_TRUE(PlatformFinishWrite(&created, 0));
    EXPECT_TRUE(PlatformFindDataFile(base.c_str(), "new.TXT", path, sizeof path));
    PlatformFileWrite escape;
    EXPECT_FALSE(PlatformBeginDataWrite(base.c_str(), "../escape.txt", &escape));
    std::remove((base + "Plain.PNG").c_str());
    std::remove((base + "New.txt").c_str());
    rmdir(folder);
}

}  // namespace

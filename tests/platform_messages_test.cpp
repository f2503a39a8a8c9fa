// The platform layer turns device events into window messages with the
// Windows numbering and packing the window procedure expects.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine_fixture.h"
#include "platform/platform.h"

namespace {

intptr_t NullProc(PlatformWindow*, uint32_t, uintptr_t, intptr_t) { return 0; }

class PlatformMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PlatformInit()) << "no display";
        ASSERT_TRUE(PlatformRegisterClass("Test", NullProc));
        window = PlatformCreateWindow("Test", "Test", WINDOW_OVERLAPPED, 10, 10, 200, 100);
        ASSERT_NE(window, nullptr);
        PlatformShowWindow(window, SHOW_NORMAL);
        PlatformMessage drained;
        while (PlatformPeekMessage(&drained)) {
        }
    }
    void TearDown() override { PlatformShutdown(); }

    // The next message of one of the given kinds (the window system may add
    // its own size and move messages in between).
    bool Next(uint32_t kind, PlatformMessage* out) {
        for (int i = 0; i < 100; ++i) {
            if (!PlatformPeekMessage(out)) return false;
            if (out->message == kind) return true;
        }
        return false;
    }

    // High words of the wheel messages waiting, in order; drains the queue.
    std::vector<uint16_t> WheelHighWords() {
        std::vector<uint16_t> words;
        PlatformMessage message;
        while (PlatformPeekMessage(&message)) {
            if (message.message == VD_WM_MOUSEWHEEL)
                words.push_back(static_cast<uint16_t>(message.wParam >> 16));
        }
        return words;
    }

    PlatformWindow* window = nullptr;
};

TEST_F(PlatformMessagesTest, KeysArriveAsVirtualKeyCodes) {
    const struct {
        const char* name;
        uintptr_t vk;
    } keys[] = {{"Escape", VD_VK_ESCAPE}, {"Up", VD_VK_UP},   {"Down", VD_VK_DOWN}, {"Left", VD_VK_LEFT},
                {"Right", VD_VK_RIGHT},   {"G", 'G'},      {"S", 'S'},        {"1", '1'},
                {"4", '4'},            {"C", 'C'},      {"F", 'F'},        {"Space", VD_VK_SPACE}};
    for (const auto& key : keys) {
        ASSERT_TRUE(PlatformInjectKey(window, key.name, 1)) << key.name;
        PlatformMessage message;
        ASSERT_TRUE(Next(VD_WM_KEYDOWN, &message)) << key.name;
        EXPECT_EQ(message.wParam, key.vk) << key.name;
        EXPECT_EQ(message.window, window);
        EXPECT_EQ(message.lParam & 0xFFFF, 1);  // repeat count
    }
    ASSERT_TRUE(PlatformInjectKey(window, "Escape", 0));
    PlatformMessage up;
    ASSERT_TRUE(Next(VD_WM_KEYUP, &up));
    EXPECT_EQ(up.wParam, static_cast<uintptr_t>(VD_VK_ESCAPE));
}

TEST_F(PlatformMessagesTest, MousePositionsArePackedLowXHighY) {
    PlatformMessage message;
    ASSERT_TRUE(PlatformInjectMouseMove(window, 37, 81));
    ASSERT_TRUE(Next(VD_WM_MOUSEMOVE, &message));
    EXPECT_EQ(PlatformLoWord(message.lParam), 37);
    EXPECT_EQ(PlatformHiWord(message.lParam), 81);
    EXPECT_EQ(message.wParam & (VD_MK_LBUTTON | VD_MK_RBUTTON), 0u);

    const struct {
        int button, down;
        uint32_t kind;
    } buttons[] = {{1, 1, VD_WM_LBUTTONDOWN}, {1, 0, VD_WM_LBUTTONUP},
                   {2, 1, VD_WM_RBUTTONDOWN}, {2, 0, VD_WM_RBUTTONUP}};
    for (const auto& b : buttons) {
        ASSERT_TRUE(PlatformInjectMouseButton(window, b.button, b.down, 12, 34));
        ASSERT_TRUE(Next(b.kind, &message)) << b.kind;
        EXPECT_EQ(PlatformLoWord(message.lParam), 12);
        EXPECT_EQ(PlatformHiWord(message.lParam), 34);
    }

    // A move with the left button held says so in wParam.
    ASSERT_TRUE(PlatformInjectMouseButton(window, 1, 1, 5, 5));
    ASSERT_TRUE(PlatformInjectMouseMove(window, 6, 7));
    ASSERT_TRUE(Next(VD_WM_MOUSEMOVE, &message));
    EXPECT_EQ(message.wParam & VD_MK_LBUTTON, VD_MK_LBUTTON);
    ASSERT_TRUE(PlatformInjectMouseButton(window, 1, 0, 6, 7));
}

// One message per notch, each carrying one notch (+-120) in the high word:
// a delta of 240 would read as a turn towards the user.
TEST_F(PlatformMessagesTest, EachWheelNotchIsAMessageOfItsOwn) {
    const uint16_t away = VD_WHEEL_DELTA;
    const uint16_t towards = static_cast<uint16_t>(-VD_WHEEL_DELTA);
    const struct {
        int steps;
        std::vector<uint16_t> highWords;
    } cases[] = {{1, {away}},
                 {-1, {towards}},
                 {2, {away, away}},
                 {-3, {towards, towards, towards}},
                 {0, {}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(PlatformInjectMouseWheel(window, c.steps));
        EXPECT_EQ(WheelHighWords(), c.highWords) << c.steps;
    }
}

// A bogus notch count neither overflows nor floods the queue: a bounded
// run of single notches in the right direction.
TEST_F(PlatformMessagesTest, HugeWheelCountsGiveABoundedRunOfNotches) {
    const struct {
        int steps;
        uint16_t highWord;
    } cases[] = {{INT_MAX, VD_WHEEL_DELTA}, {INT_MIN, static_cast<uint16_t>(-VD_WHEEL_DELTA)}};
    for (const auto& c : cases) {
        ASSERT_TRUE(PlatformInjectMouseWheel(window, c.steps));
        const std::vector<uint16_t> words = WheelHighWords();
        EXPECT_GE(words.size(), 3u) << c.steps;
        EXPECT_LE(words.size(), 1000u) << c.steps;
        for (uint16_t word : words) EXPECT_EQ(word, c.highWord) << c.steps;
    }
}

TEST_F(PlatformMessagesTest, PostedMessagesComeFirstAndDieWithTheirWindow) {
    ASSERT_TRUE(PlatformInjectClose(window));
    ASSERT_TRUE(PlatformPostMessage(window, VD_WM_SIZE, 0, PlatformMakeLParam(3, 4)));
    PlatformMessage message;
    ASSERT_TRUE(PlatformPeekMessage(&message));
    EXPECT_EQ(message.message, VD_WM_SIZE);
    ASSERT_TRUE(Next(VD_WM_CLOSE, &message));
    EXPECT_EQ(message.window, window);

    PlatformPostMessage(window, VD_WM_CLOSE, 0, 0);
    PlatformDestroyWindow(window);
    window = nullptr;
    while (PlatformPeekMessage(&message)) EXPECT_NE(message.message, VD_WM_CLOSE);
}

// Through the engine's window procedure: a two-notch turn away walks
// forward twice, a three-notch turn towards the user walks back three times.
class WheelWalkTest : public EngineTest {};

TEST_F(WheelWalkTest, MultiNotchTurnsWalkOneStepPerNotch) {
    scene->stereo = 0;
    const struct {
        int steps;
        float walked;  // steps forward so far, each moveSpeed along z
    } turns[] = {{2, 2.0f}, {-3, -1.0f}};
    for (const auto& turn : turns) {
        ASSERT_TRUE(PlatformInjectMouseWheel(scene->window, turn.steps));
        PlatformMessage message;
        while (PlatformPeekMessage(&message)) PlatformDispatchMessage(&message);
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

// The command queue drain on the engine's own ring: the first drain, the
// interval, wrapping, empty names, the stop on an unknown keyword, results
// written back, withdrawn records and gaps; a storm of random records that
// must leave the engine answering; and on a shared queue, a producer's lock
// and the object cut short by another process.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "command/queue.h"
#include "command/script_runner.h"
#include "core/command_ring.h"
#include "core/scene.h"
#include "core/script.h"
#include "engine_fixture.h"
#include "platform/log.h"

namespace {

cCommandRecord Record(uint8_t category, const char* name, float a0 = 0, float a1 = 0, float a2 = 0,
                      float a3 = 0, float a4 = 0) {
    cCommandRecord r = {};
    r.category = category;
    std::strncpy(r.name, name, sizeof r.name - 1);
    const float args[5] = {a0, a1, a2, a3, a4};
    std::memcpy(r.args, args, sizeof args);
    return r;
}

class CommandQueueTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(OpenCommandQueue(scene, nullptr, 0), OPEN_QUEUE_OK);
        script = scene->script;
        ring = CommandQueueBlock();
        // The static ring lives for the whole run: start every test from a
        // fresh one, as at program start.
        std::memset(ring, 0, sizeof *ring);
    }
    // Drains now, whatever the interval.
    int Drain() {
        script->nextDrainTime = static_cast<int32_t>(scene->frameClock);
        return DrainCommandQueue(script);
    }
    int Post(const cCommandRecord& r) { return PostCommandRecord(script, &r); }

    cScript* script = nullptr;
    cQueueBlock* ring = nullptr;
};

TEST_F(CommandQueueTest, FirstDrainConsumesTheZeroRecords) {
    // Before it, the zero records are pending: nothing can be posted.
    EXPECT_EQ(Post(Record(52, "cLight", -1)), -1);
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(ring->readIndex, 0u);
    for (const cCommandRecord& r : ring->records) {
        EXPECT_EQ(r.category, COMMAND_EMPTY);
        EXPECT_EQ(r.args[0], 0.0f);
    }
    EXPECT_EQ(scene->lightCount, 0);  // nothing was executed
    EXPECT_EQ(ring->drains, 1u);
}

TEST_F(CommandQueueTest, ResultsComeBackAndTheRingWraps) {
    Drain();
    // Nine new lights, across the end of the ring: 0..7, then -1 as a float.
    ring->writeIndex = 95;
    ring->readIndex = 95;
    for (int i = 0; i < 9; ++i) ASSERT_EQ(Post(Record(52, "cLight", -1)), (95 + i) % 100);
    EXPECT_EQ(Drain(), 1);
    for (int i = 0; i < 9; ++i) {
        const cCommandRecord& r = ring->records[(95 + i) % 100];
        EXPECT_EQ(r.category, COMMAND_EMPTY);
        EXPECT_EQ(r.args[0], i < 8 ? static_cast<float>(i) : -1.0f) << "command " << i;
    }
    EXPECT_EQ(ring->readIndex, 4u);
}

TEST_F(CommandQueueTest, IntervalHoldsEvenTheFirstRecord) {
    script->drainInterval = 50;
    Drain();
    Post(Record(52, "cLight", -1));
    scene->frameClock += 49;
    EXPECT_EQ(DrainCommandQueue(script), 0);
    EXPECT_EQ(ring->records[0].category, 52);
    scene->frameClock += 1;
    EXPECT_EQ(DrainCommandQueue(script), 1);
    EXPECT_EQ(ring->records[0].category, COMMAND_EMPTY);
}

TEST_F(CommandQueueTest, EmptyNameIsConsumedWithoutEffect) {
    Drain();
    Post(Record(51, "", 0));  // would be delete if the name were read
    cCommandRecord unterminated = Record(53, "");
    std::memset(unterminated.name, 'x', sizeof unterminated.name);  // no NUL at all
    unterminated.category = 20;                                     // a category without commands
    Post(unterminated);
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(ring->records[0].category, COMMAND_EMPTY);
    EXPECT_EQ(ring->records[1].category, COMMAND_EMPTY);
    EXPECT_EQ(ring->readIndex, 2u);
}

TEST_F(CommandQueueTest, UnknownKeywordStopsTheQueueForGood) {
    Drain();
    Post(Record(0, "nosuchword"));
    Post(Record(52, "cLight", -1));
    testing::internal::CaptureStdout();
    EXPECT_EQ(Drain(), 0);
    EXPECT_EQ(Drain(), 0);  // stopped: not said again
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "script error\nunrecognized command: <nosuchword>\n");
    EXPECT_EQ(script->enabled, 0);
    EXPECT_EQ(ring->enabled, 0u);
    EXPECT_EQ(ring->records[0].category, 0);  // still pending
    EXPECT_EQ(ring->readIndex, 0u);
    EXPECT_EQ(scene->lightCount, 0);
    EXPECT_TRUE(CommandQueueStopped());
}

// Another producer posting while a drain runs, behind the moving read
// index: what it posts waits for the next drain, so a drain ends while
// producers keep posting.
cScript* sPostingScript = nullptr;
int PostWhileDraining(int /*index*/, cCommandRecord* /*record*/) {
    const cCommandRecord record = Record(53, "cObject", 0);
    PostCommandRecord(sPostingScript, &record);
    return 1;
}
void IgnoreRun(int /*index*/, int /*ran*/, int32_t /*result*/) {}

TEST_F(CommandQueueTest, RecordsPostedDuringADrainWaitForTheNext) {
    Drain();
    sPostingScript = script;
    const cRecordWatch watch = {PostWhileDraining, IgnoreRun};
    WatchCommandRecords(&watch);
    for (int i = 0; i < 3; ++i) Post(Record(53, "cObject", 0));
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(ring->readIndex, 3u);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(ring->records[i].category, 53) << i;
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(ring->readIndex, 6u);
    for (int i = 6; i < 9; ++i) EXPECT_EQ(ring->records[i].category, 53) << i;
    WatchCommandRecords(nullptr);
}

// A producer that gave up marked its record withdrawn: it is consumed in its
// turn without running, and the records after it run.
TEST_F(CommandQueueTest, AWithdrawnRecordIsConsumedWithoutRunning) {
    Drain();
    const int withdrawn = Post(Record(52, "cLight", -1));
    const int kept = Post(Record(52, "cLight", -1));
    ASSERT_EQ(WithdrawRecord(ring, withdrawn, 52), 1);
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(ring->records[withdrawn].category, COMMAND_EMPTY);
    EXPECT_EQ(ring->records[withdrawn].args[0], 0.0f);
    EXPECT_EQ(ring->records[kept].args[0], 0.0f);  // the first light: slot 0
    EXPECT_EQ(scene->lightCount, 1);
    EXPECT_EQ(ring->readIndex, 2u);
}

// Whatever a producer left in the write index, a post lands where the
// drain looks next and runs in the same drain.
TEST_F(CommandQueueTest, APostGoesWhereTheDrainLooksNext) {
    Drain();
    ring->writeIndex = 50;  // a producer wrote a wrong index
    const int index = Post(Record(52, "cLight", -1));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(scene->lightCount, 1);
    EXPECT_EQ(ring->records[0].category, COMMAND_EMPTY);
}

TEST_F(CommandQueueTest, CleanupKeepsTheQueue) {
    Drain();
    Post(Record(52, "cLight", -1));
    Post(Record(0, "cleanup"));
    Post(Record(51, "all"));
    Post(Record(52, "cLight", -1));
    EXPECT_EQ(Drain(), 1);
    ASSERT_EQ(scene->script, script);
    EXPECT_EQ(ring->records[3].args[0], 0.0f);  // the light slots were freed
    EXPECT_EQ(ring->readIndex, 4u);
}

// Random records of every kind, as a broken or hostile producer might
// write them; run in the sanitizer build, any undefined behaviour fails.
TEST_F(CommandQueueTest, RandomRecordsLeaveTheEngineAnswering) {
    static const char* const WORDS[] = {
        "start",    "draw",      "fogrange",  "fogcolor",    "fov",        "clip",     "camera",
        "color",    "size",      "swaptex",   "geometry",    "wantfps",    "setspin",  "spincam",
        "position", "rotation",  "tfilter",   "transp",      "keybd",      "speed",    "focus",
        "collide",  "cleanup",   "active",    "update",      "diffuse",    "ambient",  "specular",
        "blend",    "alpha",     "lighted",   "smooth",      "fog",        "drawmode", "lmmode",
        "envmode",  "bumplevel", "texture",   "deftex",      "mattex",     "matcolr",  "matcola",
        "cull",     "test",      "mask",      "tmode",       "scale",      "matrix",   "fixed",
        "lmreset",  "vertex",    "x_value",   "z_array",     "y_array",    "shader",   "glsl",
        "object",   "exponent",  "cutoff",    "attenuation", "direction",  "cObject",  "cLight",
        "cShadow",  "cFlare",    "cParticle", "cWater",      "cFluide",    "cTexgfx",  "cTextgfx",
        "cDeform",  "cFramer",   "cCSG",      "cBloom",      "cGlow",      "cBlur",    "cSkybox",
        "cRad",     "all",       "cObjPX",    "cObjRZ",      "cCamPY",     "keystate", "selection",
        "cube",     "floor",     "Plain",     "../cube",     "/etc/passwd"};
    const float SPECIAL[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             2147483648.0f,
                             -2147483904.0f,
                             65536.0f,
                             70000.0f,
                             -1.0f,
                             0.0f,
                             0.5f,
                             998.0f,
                             999.0f,
                             1e-40f};
    const uint8_t CATEGORIES[] = {0, 1, 6, 50, 51, 52, 53, 2, 7, 10, 11, 13, 14, 16, 17, 200};
    std::mt19937 random(12345);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto number = [&]() -> float {
        switch (pick(3)) {
            case 0: return SPECIAL[pick(static_cast<int>(std::size(SPECIAL)))];
            case 1: return static_cast<float>(pick(12) - 2);
            default: {
                uint32_t bits = static_cast<uint32_t>(random());
                float f;
                std::memcpy(&f, &bits, sizeof f);
                return f;
            }
        }
    };
    Drain();
    int posted = 0;
    for (int round = 0; round < 60; ++round) {
        for (int i = 0; i < 50; ++i) {
            cCommandRecord r = {};
            r.category = pick(4) == 0 ? static_cast<uint8_t>(pick(256))
                                      : CATEGORIES[pick(static_cast<int>(std::size(CATEGORIES)))];
            if (r.category == COMMAND_EMPTY) r.category = 0;
            std::string name;
            if (pick(4) == 0) name += static_cast<char>('a' + pick(26));
            name += WORDS[pick(static_cast<int>(std::size(WORDS)))];
            if (pick(4) == 0) name += static_cast<char>(1 + pick(255));
            std::memcpy(r.name, name.c_str(), std::min(name.size() + 1, sizeof r.name));
            if (pick(8) == 0) std::memset(r.name, 'z', sizeof r.name);  // unterminated
            for (float& a : r.args) a = number();
            if (Post(r) >= 0) ++posted;
        }
        testing::internal::CaptureStdout();
        Drain();
        // A stop is the right answer to an unknown keyword; step over it.
        while (!script->enabled) {
            cCommandRecord& stuck = ring->records[ring->readIndex];
            StoreCategory(&stuck, COMMAND_EMPTY);
            ring->readIndex = (ring->readIndex + 1) % COMMAND_RECORDS;
            script->enabled = 1;
            ring->enabled = 1;
            Drain();
        }
        testing::internal::GetCapturedStdout();
    }
    EXPECT_GT(posted, 2000);
    ASSERT_EQ(scene->script, script);
    // Still answering: a fresh object reads back where it was put.
    Post(Record(0, "cleanup"));
    const int load = Post(Record(50, "cube"));
    Post(Record(1, "position", 0, 1, 100, 0));
    const int status = Post(Record(53, "cObjPY", 0));
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(ring->records[load].args[0], 0.0f);
    EXPECT_EQ(ring->records[status].args[0], 100.0f);
}

// The POSIX object of a named queue, held and cut short through /dev/shm
// (the Windows queue's cases are in shared_queue_win32_test.cpp).
#ifndef _WIN32
std::vector<std::string> sLogLines;

void KeepLogLine(int /*level*/, const char* line) { sLogLines.push_back(line); }

// The engine on a named shared queue, as --queue starts it.
class SharedCommandQueueTest : public CommandQueueTest {
protected:
    EngineOptions Options() const override {
        EngineOptions options = CommandQueueTest::Options();
        options.queueName = name.c_str();
        return options;
    }
    void SetUp() override {
        EngineTest::SetUp();
        script = scene->script;
        ASSERT_NE(script, nullptr);
        ring = CommandQueueBlock();
        Drain();  // the first drain, as the engine's first frame
        // A second descriptor of the object, as another process has it.
        other = open(file.c_str(), O_RDWR);
        ASSERT_GE(other, 0);
        sLogLines.clear();
        SetLogSink(KeepLogLine);
    }
    void TearDown() override {
        SetLogSink(nullptr);
        if (other >= 0) close(other);
        EngineTest::TearDown();
        unlink(file.c_str());
    }

    const std::string name = "vdqueue-" + std::to_string(getpid());
    const std::string file = "/dev/shm/vandrel-" + name;
    int other = -1;
};

// A producer holding the queue's lock for as long as it likes: the engine's
// own posts fail for the frame instead of waiting, and drains go on.
TEST_F(SharedCommandQueueTest, AProducersLockNeverHoldsTheEngine) {
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    auto post = std::async(std::launch::async, [this] { return Post(Record(52, "cLight", -1)); });
    const bool returned = post.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned) flock(other, LOCK_UN);  // let the blocked post end
    ASSERT_TRUE(returned) << "the engine waited for a producer's lock";
    EXPECT_EQ(post.get(), -1);
    const int posted = [&] {
        cCommandRecord r = Record(52, "cLight", -1);
        return PostRecord(ring, &r);  // as the lock's holder would
    }();
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(ring->records[posted].category, COMMAND_EMPTY);
    EXPECT_EQ(scene->lightCount, 1);
    ASSERT_EQ(flock(other, LOCK_UN), 0);
    EXPECT_GE(Post(Record(52, "cLight", -1)), 0);
    EXPECT_TRUE(sLogLines.empty());
}

// The engine's own script on a shared queue: a failed line ends the script,
// its later lines are withdrawn and never run, and the queue drains again
// for other programs from the next frame.
TEST_F(SharedCommandQueueTest, AFailedScriptLineLeavesTheSharedQueueRunning) {
    const std::string path = testing::TempDir() + "shared_script_" + std::to_string(getpid());
    std::ofstream(path) << "new cLight -1\nscene difuse 0 1 1 1\nnew cLight -1\n";
    ASSERT_EQ(LoadCommandScript(path.c_str()), 1);
    testing::internal::CaptureStdout();
    FeedCommandScript(script);
    Drain();
    CountScriptFrame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "script error\nunrecognized command: <difuse>\n");
    EXPECT_TRUE(CommandQueueStopped());  // a batch run still ends with status 1
    EXPECT_EQ(ring->enabled, 1u);
    EXPECT_EQ(ring->records[1].category, COMMAND_WITHDRAWN);
    EXPECT_EQ(ring->records[2].category, COMMAND_WITHDRAWN);
    FollowQueueEnabled(script);
    const int posted = Post(Record(52, "cLight", -1));
    FeedCommandScript(script);  // the script posts nothing more
    EXPECT_EQ(Drain(), 1);
    EXPECT_EQ(scene->lightCount, 2);  // line 1 and the other program's
    EXPECT_EQ(ring->records[posted].category, COMMAND_EMPTY);
    EXPECT_EQ(ring->records[posted].args[0], 1.0f);
    EXPECT_NE(std::find(sLogLines.begin(), sLogLines.end(),
                        path + ": 1 later line withdrawn; the queue goes on for other programs"),
              sLogLines.end());
    UnloadCommandScript();
    std::remove(path.c_str());
}

// Another process cutting the object short: the engine says so once, takes
// no more commands from it, goes on rendering, and still removes the name.
TEST_F(SharedCommandQueueTest, AQueueCutShortIsLostAndTheEngineGoesOn) {
    ASSERT_GE(Post(Record(52, "cLight", -1)), 0);
    ASSERT_EQ(ftruncate(other, 100), 0);
    EXPECT_EQ(Drain(), 0);
    EXPECT_EQ(scene->lightCount, 0);
    EXPECT_EQ(script->enabled, 0);
    EXPECT_EQ(Post(Record(52, "cLight", -1)), -1);
    script->enabled = 1;  // even asked again, it stays lost
    EXPECT_EQ(Drain(), 0);
    EXPECT_EQ(Post(Record(52, "cLight", -1)), -1);
    ASSERT_EQ(sLogLines.size(), 1u);
    EXPECT_NE(sLogLines[0].find("command queue /vandrel-" + name + " was cut to 100 bytes"),
              std::string::npos)
        << sLogLines[0];
    const int64_t before = RenderedViewCount();
    for (int i = 0; i < 200 && RenderedViewCount() == before; ++i) RunLoopIteration();
    EXPECT_GT(RenderedViewCount(), before);
    EXPECT_EQ(sLogLines.size(), 1u);
    ShutdownEngine();
    EXPECT_NE(access(file.c_str(), F_OK), 0) << "name left behind";
}
#endif

}  // namespace

// The engine's own script runner on the engine's ring: the line an unknown
// keyword stopped on, lines a run did not reach, NUL bytes in a line, line
// numbers deep into a long script; and a producer's control bytes escaped
// in the stop message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "command/queue.h"
#include "command/script_runner.h"
#include "core/command_ring.h"
#include "core/light.h"
#include "core/object.h"
#include "core/scene.h"
#include "core/script.h"
#include "engine_fixture.h"
#include "model_test_util.h"
#include "texture_test_images.h"

namespace {

class ScriptRunnerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(OpenCommandQueue(scene, nullptr, 0), OPEN_QUEUE_OK);
        script = scene->script;
        // The static ring lives for the whole run: start from a fresh one.
        std::memset(CommandQueueBlock(), 0, sizeof(cQueueBlock));
        path = testing::TempDir() + "script_" + std::to_string(getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".vcmd";
    }
    void TearDown() override {
        UnloadCommandScript();
        std::remove(path.c_str());
        EngineTest::TearDown();
    }
    int Load(const std::string& text) {
        WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
        return LoadCommandScript(path.c_str());
    }
    // What a rendered frame does with the script: post, drain, count.
    void Frame() {
        FeedCommandScript(script);
        script->nextDrainTime = static_cast<int32_t>(scene->frameClock);
        DrainCommandQueue(script);
        CountScriptFrame();
    }

    cScript* script = nullptr;
    std::string path;
};

// Standard output keeps the message it always had; standard error names
// the file and line, once.
TEST_F(ScriptRunnerTest, AnUnknownKeywordIsNamedWithItsFileAndLine) {
    ASSERT_EQ(Load("scene color 0 0 1\n# a comment\n\nscene difuse 0 1 1 1\nscene color 1 0 0\n"),
              1);
    LogCapture log;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "script error\nunrecognized command: <difuse>\n");
    EXPECT_TRUE(CommandQueueStopped());
    EXPECT_EQ(log.Count(path + ":4: unrecognized command: <difuse>"), 1);
    EXPECT_EQ(scene->clearColor[2], 1.0f);  // line 1 ran, line 5 did not
    EXPECT_EQ(scene->clearColor[0], 0.0f);
    // The stop said where the script ended: nothing more at the end of the run.
    ReportScriptNotRun(4);
    EXPECT_EQ(log.Size(), 1u);
}

struct NotRunCase {
    const char* script;
    int frames;        // whole frames run
    int postOnly;      // then one more post without a drain (a drain interval)
    const char* said;  // null: nothing
};

TEST_F(ScriptRunnerTest, LinesTheRunDidNotReachAreCounted) {
    const NotRunCase cases[] = {
        // The first frame drains the zero records; the script starts on the second.
        {"scene color 0 0 1\nwait 5\nscene color 1 0 0\n# c\n\nscene color 0 1 0\n", 3, 0,
         ": 2 command lines from line 3 on were not run: the run ended after 3 frames"},
        {"scene color 0 0 1\nwait 5\nscene color 1 0 0\n", 3, 0,
         ": 1 command line from line 3 on was not run: the run ended after 3 frames"},
        // Posted but never drained: not run either.
        {"# first\nscene color 0 0 1\nwait 5\nscene color 1 0 0\n", 1, 1,
         ": 2 command lines from line 2 on were not run: the run ended after 1 frame"},
        {"scene color 0 0 1\nwait 5\n", 3, 0, nullptr},
        {"scene color 0 0 1\n", 2, 0, nullptr},
    };
    for (const NotRunCase& c : cases) {
        SCOPED_TRACE(c.script);
        std::memset(CommandQueueBlock(), 0, sizeof(cQueueBlock));
        ASSERT_EQ(Load(c.script), 1);
        for (int i = 0; i < c.frames; ++i) Frame();
        if (c.postOnly) FeedCommandScript(script);
        LogCapture log;
        ReportScriptNotRun(c.frames);
        if (c.said) {
            EXPECT_EQ(log.Count(path + c.said), 1);
            EXPECT_EQ(log.Size(), 1u);
        } else {
            EXPECT_EQ(log.Size(), 0u);
        }
    }
}

// A NUL used to end the line without a word; it still does, and says so.
TEST_F(ScriptRunnerTest, ANulByteEndsItsLineWithAWarning) {
    std::string text = "scene color 0 1 0";
    text += '\0';
    text += " junk 1 2 3 4 5 6\n# fine\n";
    text += '\0';
    text += "scene nosuchword\nwait 1";
    text += '\0';
    text += "x\n";
    LogCapture log;
    ASSERT_EQ(Load(text), 1);
    EXPECT_EQ(log.Count(path + ":1: a NUL byte in the line: the rest of the line is ignored"), 1);
    EXPECT_EQ(log.Count(path + ": 2 more lines hold a NUL byte (the rest of each is ignored)"), 1);
    EXPECT_EQ(log.Size(), 2u);
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_FALSE(CommandQueueStopped());
    EXPECT_EQ(scene->clearColor[1], 1.0f);
    EXPECT_TRUE(CommandScriptDone());
}

// Lines are kept as text and found again when they run: the numbers hold
// deep into a long script.
TEST_F(ScriptRunnerTest, LineNumbersHoldInALongScript) {
    std::string text;
    for (int i = 0; i < 199999; ++i) text += i % 3 ? "wait 0\n" : "# note\n";
    text += "scene nosuchword 1 2\n";
    ASSERT_EQ(Load(text), 1);
    LogCapture log;
    testing::internal::CaptureStdout();
    Frame();
    Frame();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.Count(path + ":200000: unrecognized command: <nosuchword>"), 1);
}

// A producer's keyword reaches standard output with its control bytes
// shown, not sent to the terminal.
TEST_F(ScriptRunnerTest, ControlBytesInAStoppingKeywordAreEscaped) {
    Frame();  // the first drain empties the ring
    cCommandRecord record = {};
    std::memcpy(record.name, "\x1b[2J\x1b]0;x\x07\n", 12);
    ASSERT_GE(PostCommandRecord(script, &record), 0);
    testing::internal::CaptureStdout();
    script->nextDrainTime = static_cast<int32_t>(scene->frameClock);
    DrainCommandQueue(script);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "script error\nunrecognized command: <\\x1b[2J\\x1b]0;x\\x07\\n>\n");
}

// A kept answer reaches the lines after it in the same drain: the names
// cost no frames, a name set again gives its new answer, and lines without
// names are posted as before.
TEST_F(ScriptRunnerTest, NamesCarryAnswersWithinOneDrain) {
    ASSERT_EQ(Load("cube = load cube\n"
                   "object position $cube 10 20 30\n"
                   "first = status cObjPY $cube\n"
                   "cube = load cube\n"
                   "object position $cube 40 $first 60\n"
                   "light = new cLight $cube\n"
                   "light diffuse $light 0.5 0.5 0.5\n"),
              1);
    Frame();  // the first drain empties the ring
    Frame();  // the whole script, in one drain
    EXPECT_TRUE(CommandScriptDone());
    EXPECT_FALSE(CommandQueueStopped());
    ASSERT_EQ(scene->objectCount, 2);
    EXPECT_EQ(scene->objects[0]->position[1], 20.0f);
    EXPECT_EQ(scene->objects[1]->position[0], 40.0f);
    EXPECT_EQ(scene->objects[1]->position[1], 20.0f);
    ASSERT_NE(scene->lights[0], nullptr);
    EXPECT_EQ(scene->lights[0]->object, 1);
    EXPECT_EQ(scene->lights[0]->diffuse[0], 0.5f);
}

// A load that fails by the command's own rule answers, and the name keeps
// that answer: a program that does not load -1, a texture 0.
TEST_F(ScriptRunnerTest, ANameKeepsTheAnswerOfAFailedLoad) {
    cTempDataFolder data;
    ASSERT_FALSE(data.path().empty());
    std::snprintf(scene->dataFolder, sizeof scene->dataFolder, "%s", data.path().c_str());
    ASSERT_TRUE(WriteBytes(data.File("broken.fp"), "not a program", 13));
    ASSERT_TRUE(WriteBytes(data.File("brokentex.png"), "not an image", 12));
    LogCapture log;
    ASSERT_EQ(Load("program = load broken\ntexture = load brokentex\n"
                   "scene fogrange $program $texture\n"),
              1);
    Frame();
    Frame();
    EXPECT_FALSE(CommandQueueStopped());
    EXPECT_EQ(scene->fogStart, -1.0f);
    EXPECT_EQ(scene->fogEnd, 0.0f);
}

// A name no line before sets stops the script at its line, as an unknown
// keyword does: the lines before it run, the rest do not, said once with
// the file and line, and the run counts as failed.
TEST_F(ScriptRunnerTest, AnUnknownNameStopsTheScriptAtItsLine) {
    LogCapture log;
    ASSERT_EQ(Load("scene color 0 0 1\n"
                   "scene fogrange $later 5\n"
                   "later = load cube\n"
                   "scene color 1 0 0\n"),
              1);
    EXPECT_EQ(log.Size(), 0u);  // said when the run reaches the line
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(scene->clearColor[2], 1.0f);
    EXPECT_EQ(scene->clearColor[0], 0.0f);
    EXPECT_EQ(scene->objectCount, 0);
    EXPECT_EQ(log.Count(path + ":2: unknown name $later: the script stops here"), 1);
    EXPECT_EQ(CommandScriptStopped(), 1);
    EXPECT_FALSE(CommandQueueStopped());  // other producers go on
    ReportScriptNotRun(3);
    EXPECT_EQ(log.Size(), 1u);
}

}  // namespace

// The command client run as a user runs it: its usage errors and exit
// codes, and whole exchanges with a stand-in engine that drains a real
// shared queue on a thread of this process: results, scripts and their
// line limit, timeouts and interrupts that withdraw the command, a lock
// held elsewhere, the queue cut short, another user's queue; and the
// vocabulary: keywords refused with the nearest names, --check and help.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/command_ring.h"
#include "platform/log.h"
#include "platform/shared_queue.h"
#include "queue_test_util.h"

extern char** environ;

namespace {

std::string ClientPath() {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "vandrel-cmd";
    self[length] = '\0';
    std::string path = self;
    return path.substr(0, path.rfind('/') + 1) + "vandrel-cmd";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double NowSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct cRun {
    pid_t pid = -1;
    std::string outPath, errPath;
    double started = 0.0;
    int code = -1;  // the exit status, or -1 when it did not exit
    std::string out, err;
    double seconds = 0.0;
};

cRun StartClient(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    static int serial = 0;
    cRun run;
    const std::string stem = testing::TempDir() + "vandrel-cmd-" + std::to_string(getpid()) + "-" +
                             std::to_string(++serial);
    run.outPath = stem + ".out";
    run.errPath = stem + ".err";
    const std::string program = ClientPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    run.started = NowSeconds();
    if (posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        run.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

void FinishClient(cRun* run) {
    if (run->pid <= 0) return;
    int status = 0;
    waitpid(run->pid, &status, 0);
    run->seconds = NowSeconds() - run->started;
    run->code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run->out = ReadFile(run->outPath);
    run->err = ReadFile(run->errPath);
    std::remove(run->outPath.c_str());
    std::remove(run->errPath.c_str());
}

cRun RunClient(const std::vector<std::string>& args, const std::string& input = "/dev/null") {
    cRun run = StartClient(args, input);
    FinishClient(&run);
    return run;
}

std::string Show(const cRun& run) {
    return "exit " + std::to_string(run.code) + "\nstdout:\n" + run.out + "stderr:\n" + run.err;
}

// Drains like the engine, with a tiny vocabulary of its own (the client
// posts it with --no-check, or in a category without commands): "sum" answers a0 + a1,
// "drains" the drains done so far, "count" how many "count" commands ran,
// "nothing" 0; any other keyword stops the queue. Withdrawn records are
// consumed without running. Holding drainLock holds the engine between
// drains.
struct cStandInEngine {
    PlatformSharedQueue queue;
    std::mutex drainLock;
    std::atomic<bool> stop{false};
    std::thread thread;
};

std::atomic<int> sCounted{0};
std::atomic<int> sMostInOneDrain{0};  // commands run by the busiest drain

void DrainOnce(cQueueBlock* block) {
    if (LoadQueueWord(&block->enabled) == 0) return;
    int ran = 0;
    for (;;) {
        const uint32_t index = LoadQueueWord(&block->readIndex) % COMMAND_RECORDS;
        cCommandRecord* record = &block->records[index];
        const uint8_t category = LoadCategory(record);
        if (category == COMMAND_EMPTY) break;
        if (!TakeRecord(record, category)) continue;
        char name[COMMAND_NAME_BYTES + 1];
        CopyCommandName(record, name);
        float result = 0.0f;
        if (category == COMMAND_WITHDRAWN) {
            // consumed, not run
        } else if (std::strcmp(name, "count") == 0) {
            result = static_cast<float>(++sCounted);
        } else if (std::strcmp(name, "sum") == 0) {
            result = record->args[0] + record->args[1];
        } else if (std::strcmp(name, "drains") == 0) {
            result = static_cast<float>(LoadQueueWord(&block->drains));
        } else if (name[0] && std::strcmp(name, "nothing") != 0) {
            StoreCategory(record, category);  // stays pending, as in the engine
            StoreQueueWord(&block->enabled, 0);
            break;
        }
        record->args[0] = result;
        StoreQueueWord(&block->readIndex, (index + 1) % COMMAND_RECORDS);
        StoreCategory(record, COMMAND_EMPTY);
        if (++ran > sMostInOneDrain) sMostInOneDrain = ran;
    }
    StoreQueueWord(&block->drains, LoadQueueWord(&block->drains) + 1);
}

class CommandClient : public ::testing::Test {
protected:
    void TearDown() override {
        if (engine.thread.joinable()) {
            engine.stop = true;
            engine.thread.join();
        }
        CloseSharedQueue(&engine.queue);
        for (const std::string& name : names) shm_unlink(("/vandrel-" + name).c_str());
        for (const std::string& path : scripts) std::remove(path.c_str());
    }

    std::string Name(const char* tag) {
        names.push_back("vdcmd-" + std::to_string(getpid()) + "-" + tag);
        return names.back();
    }

    // Starts the stand-in on a fresh queue and lets it drain once.
    void StartEngine(const std::string& name) {
        sCounted = 0;
        ASSERT_EQ(CreateSharedQueue(name.c_str(), &engine.queue), QUEUE_OK);
        engine.thread = std::thread([this] {
            while (!engine.stop) {
                {
                    std::lock_guard<std::mutex> hold(engine.drainLock);
                    DrainOnce(engine.queue.block);
                }
                SleepMilliseconds(2);
            }
        });
        while (LoadQueueWord(&engine.queue.block->drains) == 0) SleepMilliseconds(1);
    }

    std::string WriteScript(const char* tag, const std::string& text) {
        const std::string path =
            testing::TempDir() + "vandrel-cmd-" + std::to_string(getpid()) + "-" + tag;
        std::ofstream(path) << text;
        scripts.push_back(path);
        return path;
    }

    cStandInEngine engine;
    std::vector<std::string> names;
    std::vector<std::string> scripts;
};

}  // namespace

TEST_F(CommandClient, UsageErrorsExitTwo) {
    const std::string script = WriteScript("usage", "scene wantfps\n");
    const std::vector<std::vector<std::string>> cases = {
        {},  // no command, and standard input is no terminal
        {"-q"},
        {"-q", "bad/name", "scene", "wantfps"},
        {"-q", "", "scene", "wantfps"},
        {"-q", std::string(33, 'n'), "scene", "wantfps"},
        {"-t"},
        {"-t", "abc", "scene", "wantfps"},
        {"-t", "0", "scene", "wantfps"},
        {"-t", "-1", "scene", "wantfps"},
        {"-t", "nan", "scene", "wantfps"},
        {"-x", "scene", "wantfps"},
        {"bogus", "fps"},
        {"scene"},
        {"99", "fps"},
        {"scene", "abcdefghijklmnopqrstuvw"},
        {"scene", "wantfps", "1", "2", "3", "4", "5", "6"},
        {"scene", "wantfps", "one"},
        {"-f", "/nonexistent/script"},
        {"-f", script, "scene", "wantfps"},
        {"-f", testing::TempDir()},  // a folder
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const std::string& arg : args) shown += "[" + arg + "] ";
        const cRun run = RunClient(args);
        EXPECT_EQ(run.code, 2) << shown << "\n" << Show(run);
        EXPECT_FALSE(run.err.empty()) << shown;
        EXPECT_TRUE(run.out.empty()) << shown;
    }
    const cRun bare = RunClient({});
    EXPECT_NE(bare.err.find("usage: vandrel-cmd"), std::string::npos) << Show(bare);
    const cRun longKeyword = RunClient({"scene", "abcdefghijklmnopqrstuvw"});
    EXPECT_NE(longKeyword.err.find("\"abcdefghijklmnopqrstuvw\" is longer than 22"),
              std::string::npos)
        << Show(longKeyword);
    const cRun folder = RunClient({"-f", testing::TempDir()});
    EXPECT_NE(folder.err.find("cannot read " + testing::TempDir() + ": Is a directory"),
              std::string::npos)
        << Show(folder);
    const cRun help = RunClient({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: vandrel-cmd"), std::string::npos);
}

TEST_F(CommandClient, NoEngineExitsThree) {
    const std::string missing = Name("missing");
    const cRun run = RunClient({"-q", missing, "scene", "wantfps"});
    EXPECT_EQ(run.code, 3) << Show(run);
    EXPECT_NE(run.err.find("no engine"), std::string::npos) << Show(run);
    // An object whose engine has gone is no engine either.
    const std::string gone = Name("gone");
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    PlatformSharedQueue q;
    ASSERT_EQ(CreateSharedQueue(gone.c_str(), &q), QUEUE_OK);
    q.block->ownerPid = static_cast<uint32_t>(child);
    const cRun stale = RunClient({"-q", gone, "-f", "-"}, "/dev/null");
    EXPECT_EQ(stale.code, 3) << Show(stale);
    EXPECT_NE(stale.err.find("has gone"), std::string::npos) << Show(stale);
    CloseSharedQueue(&q);
}

TEST_F(CommandClient, PrintsEachResult) {
    const std::string name = Name("results");
    StartEngine(name);
    const struct {
        std::vector<std::string> numbers;
        const char* printed;
    } cases[] = {
        {{"200", "59"}, "259\n"},
        {{"-3", "2"}, "-1\n"},
        {{"1", "1.5"}, "2.5\n"},
        {{"0.1"}, "0.1\n"},
        {{}, "0\n"},
        {{"-0", "-0"}, "0\n"},
        {{"1e9", "1e9"}, "2000000000\n"},
        {{"3e9", "0"}, "3e+09\n"},
        {{"inf", "1"}, "inf\n"},
        {{"-2147483648"}, "-2147483648\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--no-check", "-q", name, "object", "sum"};
        args.insert(args.end(), c.numbers.begin(), c.numbers.end());
        const cRun run = RunClient(args);
        EXPECT_EQ(run.code, 0) << Show(run);
        EXPECT_EQ(run.out, c.printed) << Show(run);
    }
    const cRun numbered = RunClient({"--no-check", "-q", name, "--", "52", "sum", "4", "4"});
    EXPECT_EQ(numbered.out, "8\n") << Show(numbered);
}

TEST_F(CommandClient, ScriptsRunInOrderAndWaitForDrains) {
    const std::string name = Name("script");
    StartEngine(name);
    const std::string script = WriteScript("ok",
                                           "# set up\n"
                                           "object sum 1 2\n"
                                           "\n"
                                           "scene drains\n"
                                           "wait 5   # five drains\n"
                                           "scene drains\n"
                                           "load sum 4 4");  // no line feed at the end
    for (const bool fromStdin : {false, true}) {
        const cRun run = fromStdin ? RunClient({"--no-check", "-q", name, "-f", "-"}, script)
                                   : RunClient({"--no-check", "-q", name, "-f", script});
        ASSERT_EQ(run.code, 0) << Show(run);
        std::istringstream lines(run.out);
        std::string sum, before, after, last, extra;
        std::getline(lines, sum);
        std::getline(lines, before);
        std::getline(lines, after);
        std::getline(lines, last);
        EXPECT_EQ(sum, "3");
        EXPECT_GE(std::stoi(after) - std::stoi(before), 5) << Show(run);
        EXPECT_EQ(last, "8");
        EXPECT_FALSE(std::getline(lines, extra)) << Show(run);
    }
}

TEST_F(CommandClient, AScriptEndsAtItsFirstFailure) {
    const std::string name = Name("failure");
    StartEngine(name);
    const std::string bad = WriteScript("bad", "object sum 1 1\nobject sum x\nobject sum 2 2\n");
    const cRun parse = RunClient({"--no-check", "-q", name, "-f", bad});
    EXPECT_EQ(parse.code, 2) << Show(parse);
    EXPECT_EQ(parse.out, "2\n");
    EXPECT_NE(parse.err.find(bad + ":2: \"x\" is not a number"), std::string::npos) << Show(parse);

    const std::string stops =
        WriteScript("stops", "object sum 1 1\nobject bogus 7\nscene sum 2 2\n");
    const cRun stopped = RunClient({"--no-check", "-q", name, "-f", stops});
    EXPECT_EQ(stopped.code, 1) << Show(stopped);
    EXPECT_EQ(stopped.out, "2\n");
    EXPECT_NE(stopped.err.find(stops + ":2: object: no keyword matches bogus; the script stops here"),
              std::string::npos)
        << Show(stopped);
    // Posted ahead, the line after it is withdrawn: it never runs.
    EXPECT_NE(stopped.err.find("1 later command withdrawn, from line 3 on"), std::string::npos)
        << Show(stopped);
    // The failing command is skipped too: the queue goes on for whoever
    // posts next.
    const cRun later = RunClient({"--no-check", "-q", name, "scene", "sum", "1", "1"});
    EXPECT_EQ(later.code, 0) << Show(later);
    EXPECT_EQ(later.out, "2\n");
}

// Another program's command the queue stopped on is skipped by anyone once
// its program has gone, or has not skipped it for 3 s (a record without a
// claim: its program is unknown); a command posted behind it is then served.
TEST_F(CommandClient, AnotherProgramsStopIsSkippedOnceAbandoned) {
    const struct {
        bool claimed;
        const char* said;
    } cases[] = {
        {true, "whose program has gone"},
        {false, "which its program did not skip within 3 s"},
    };
    for (const auto& c : cases) {
        const std::string name = Name(c.claimed ? "gone" : "unclaimed");
        if (engine.thread.joinable()) {
            engine.stop = true;
            engine.thread.join();
            engine.stop = false;
            CloseSharedQueue(&engine.queue);
        }
        StartEngine(name);
        cCommandRecord record = {};
        record.category = 1;
        std::strcpy(record.name, "bogus");
        // A producer that has gone: a child that posted and exited.
        cProducer gone;
        const pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        gone.pid = static_cast<uint32_t>(child);
        gone.alive = ProcessAlive;
        uint32_t ticket = 0;
        ASSERT_GE(PostRecord(engine.queue.block, &record, &gone, c.claimed ? &ticket : nullptr), 0);
        while (LoadQueueWord(&engine.queue.block->enabled) != 0) SleepMilliseconds(1);
        const cRun run = RunClient({"--no-check", "-q", name, "scene", "sum", "2", "3"});
        EXPECT_EQ(run.code, 0) << Show(run);
        EXPECT_EQ(run.out, "5\n");
        EXPECT_NE(run.err.find("another program's command <bogus> in category 1, " +
                               std::string(c.said) + "; skipped, the queue goes on"),
                  std::string::npos)
            << Show(run);
        // Its claim went with it: a holder only slow would not take the
        // withdrawn record's 0 for its answer.
        EXPECT_EQ(engine.queue.block->claims[0].pid, 0u);
    }
}

TEST_F(CommandClient, TimeoutsExitThree) {
    const std::string name = Name("timeout");
    StartEngine(name);
    std::unique_lock<std::mutex> hold(engine.drainLock);
    const cRun command = RunClient({"--no-check", "-q", name, "-t", "0.3", "scene", "drains"});
    EXPECT_EQ(command.code, 3) << Show(command);
    EXPECT_NE(command.err.find("timed out after 0.3 s waiting for <drains>"), std::string::npos)
        << Show(command);
    EXPECT_LT(command.seconds, 3.0);
    const std::string wait = WriteScript("wait", "wait 1\n");
    const cRun waiting = RunClient({"--no-check", "-q", name, "-t", "0.3", "-f", wait});
    EXPECT_EQ(waiting.code, 3) << Show(waiting);
    EXPECT_NE(waiting.err.find("drained nothing"), std::string::npos) << Show(waiting);
    hold.unlock();
}

TEST_F(CommandClient, AFullRingIsWaitedOut) {
    const std::string name = Name("full");
    StartEngine(name);
    std::unique_lock<std::mutex> hold(engine.drainLock);
    cCommandRecord filler = {};
    filler.category = 1;
    std::strcpy(filler.name, "nothing");
    int posted = 0;
    while (PostRecord(engine.queue.block, &filler) >= 0) ++posted;
    // The client's command finds no empty record: it gives up at the timeout...
    const cRun full = RunClient({"--no-check", "-q", name, "-t", "0.2", "object", "sum", "5", "6"});
    EXPECT_EQ(posted, COMMAND_RECORDS);
    EXPECT_EQ(full.code, 3) << Show(full);
    EXPECT_NE(full.err.find("the queue stayed full"), std::string::npos) << Show(full);
    // ...or posts once the engine drains again.
    cRun waiting = StartClient({"--no-check", "-q", name, "-t", "20", "object", "sum", "5", "6"});
    SleepMilliseconds(100);
    hold.unlock();
    FinishClient(&waiting);
    EXPECT_EQ(waiting.code, 0) << Show(waiting);
    EXPECT_EQ(waiting.out, "11\n");
}

TEST_F(CommandClient, AnEngineThatExitsEndsTheWait) {
    const std::string name = Name("exits");
    StartEngine(name);
    std::unique_lock<std::mutex> hold(engine.drainLock);
    cQueueBlock* block = engine.queue.block;
    const uint32_t before = LoadQueueWord(&block->writeIndex);
    cRun run = StartClient({"--no-check", "-q", name, "-t", "20", "scene", "drains"});
    const double deadline = NowSeconds() + 10.0;
    while (LoadQueueWord(&block->writeIndex) == before && NowSeconds() < deadline) {
        SleepMilliseconds(1);
    }
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    StoreQueueWord(&block->ownerPid, static_cast<uint32_t>(child));
    FinishClient(&run);
    EXPECT_EQ(run.code, 3) << Show(run);
    EXPECT_NE(run.err.find("the engine (process " + std::to_string(child) + ") has exited"),
              std::string::npos)
        << Show(run);
    EXPECT_LT(run.seconds, 10.0);
    StoreQueueWord(&block->ownerPid, static_cast<uint32_t>(getpid()));
    hold.unlock();
}

// Scripts are read a line at a time into a bounded buffer: a file without
// line feeds cannot take the memory, and an over-long line or one holding
// a NUL byte is refused with its number (the lines before it have run).
TEST_F(CommandClient, ScriptLinesAreBounded) {
    const std::string name = Name("lines");
    StartEngine(name);
    const struct {
        const char* tag;
        std::string text;
        int code;
        const char* out;
        const char* said;
    } cases[] = {
        {"long", "object sum 1 1\nobject sum 2 2\n" + std::string(100000, 'x'), 2, "2\n4\n",
         ":3: line longer than 4096 characters: refused"},
        {"longest", "#" + std::string(4095, 'x') + "\nobject sum 1 1\n", 0, "2\n", ""},
        {"longest-last", "object sum 1 1\n#" + std::string(4095, 'x'), 0, "2\n", ""},
        {"just-over", "object sum 1 1\n#" + std::string(4096, 'x') + "\nobject sum 2 2\n", 2, "2\n",
         ":2: line longer than 4096 characters: refused"},
        {"nul", std::string("object sum 1 1\nobject sum 2\0 9\n", 31), 2, "2\n",
         ":2: line holds a NUL byte: refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string path = WriteScript(c.tag, c.text);
        const cRun run = RunClient({"--no-check", "-q", name, "-f", path});
        EXPECT_EQ(run.code, c.code) << Show(run);
        EXPECT_EQ(run.out, c.out) << Show(run);
        if (c.said[0]) {
            EXPECT_NE(run.err.find(path + c.said), std::string::npos) << Show(run);
        } else {
            EXPECT_TRUE(run.err.empty()) << Show(run);
        }
    }
}

// A command given up, at the timeout or on an interrupt, is withdrawn while
// the engine has not taken it: it never runs after the client said it
// failed.
TEST_F(CommandClient, AGivenUpCommandNeverRuns) {
    const std::string name = Name("giveup");
    StartEngine(name);
    cQueueBlock* block = engine.queue.block;
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "interrupt" : "timeout");
        std::unique_lock<std::mutex> hold(engine.drainLock);
        const uint32_t posted = LoadQueueWord(&block->writeIndex);
        cRun run = StartClient({"--no-check", "-q", name, "-t", interrupt ? "20" : "0.3", "object", "count"});
        if (interrupt) {
            const double deadline = NowSeconds() + 10.0;
            while (LoadQueueWord(&block->writeIndex) == posted && NowSeconds() < deadline) {
                SleepMilliseconds(1);
            }
            kill(run.pid, SIGINT);
        }
        FinishClient(&run);
        EXPECT_EQ(run.code, interrupt ? 128 + SIGINT : 3) << Show(run);
        EXPECT_NE(run.err.find("waiting for <count>: withdrawn, it will not run"),
                  std::string::npos)
            << Show(run);
        EXPECT_TRUE(run.out.empty()) << Show(run);
        const uint32_t drains = LoadQueueWord(&block->drains);
        hold.unlock();
        while (LoadQueueWord(&block->drains) - drains < 3) SleepMilliseconds(1);
        EXPECT_EQ(sCounted.load(), 0);
        EXPECT_EQ(block->records[posted].category, COMMAND_EMPTY);  // consumed
    }
    const cRun counted = RunClient({"--no-check", "-q", name, "object", "count"});
    EXPECT_EQ(counted.out, "1\n") << Show(counted);
}

// A script keeps commands in flight: results still come back one a line in
// the order of the lines, and the engine drains many at once.
TEST_F(CommandClient, ScriptsPipelineCommandsAndKeepTheirOrder) {
    const std::string name = Name("pipeline");
    StartEngine(name);
    std::string text;
    std::string expected;
    for (int i = 1; i <= 300; ++i) {
        text += "object sum " + std::to_string(i) + " " + std::to_string(i) + "\n";
        expected += std::to_string(2 * i) + "\n";
        if (i == 150) {
            text += "wait 1\nscene count\n";  // every command before a wait has run
            expected += "1\n";
        }
    }
    const std::string script = WriteScript("pipeline", text);
    for (const int inFlight : {1, 7, 50}) {
        SCOPED_TRACE(inFlight);
        sCounted = 0;
        sMostInOneDrain = 0;
        const cRun run =
            RunClient({"--no-check", "-q", name, "-j", std::to_string(inFlight), "--stats", "-f", script});
        ASSERT_EQ(run.code, 0) << Show(run);
        EXPECT_EQ(run.out, expected);
        EXPECT_NE(run.err.find(script + ": 301 commands, "), std::string::npos) << Show(run);
        // Never more in the ring than -j allows; more than one at a time
        // whenever it allows it (300 chances in 2 ms drains).
        EXPECT_LE(sMostInOneDrain.load(), inFlight);
        if (inFlight > 1) {
            EXPECT_GE(sMostInOneDrain.load(), 2);
        }
    }
    for (const char* bad : {"0", "51", "x", ""}) {
        const cRun run = RunClient({"--no-check", "-q", name, "-j", bad, "-f", script});
        EXPECT_EQ(run.code, 2) << bad << Show(run);
    }
}

// With --keep-going a command the engine stops on is said in words that fit
// it, skipped (the engine consumes it without running it) and the queue
// goes on, while another producer keeps posting; the script ends with 1.
TEST_F(CommandClient, KeepGoingSkipsWhatStopsTheQueue) {
    const std::string name = Name("keepgoing");
    StartEngine(name);
    const std::string script = WriteScript("keepgoing",
                                           "object sum 1 1\n"
                                           "object positoin 5\n"
                                           "load nosuchmodel\n"
                                           "load ../outside\n"
                                           "object sum 2 2\n");
    std::string other;
    std::string otherExpected;
    for (int i = 0; i < 200; ++i) {
        other += "scene sum " + std::to_string(i) + " 1\n";
        otherExpected += std::to_string(i + 1) + "\n";
    }
    const std::string otherScript = WriteScript("other", other);
    cRun second = StartClient({"--no-check", "-q", name, "-t", "20", "-f", otherScript});
    const cRun run = RunClient({"--no-check", "-q", name, "-t", "20", "--keep-going", "-f", script});
    FinishClient(&second);
    EXPECT_EQ(run.code, 1) << Show(run);
    EXPECT_EQ(run.out, "2\n4\n") << Show(run);
    for (const char* said : {":2: object: no keyword matches positoin; skipped, the queue goes on",
                             ":3: load: nothing named nosuchmodel in the data folder; skipped",
                             ":4: load: ../outside leaves the data folder; skipped",
                             ": 3 commands skipped"}) {
        EXPECT_NE(run.err.find(script + said), std::string::npos) << said << "\n" << Show(run);
    }
    EXPECT_EQ(run.err.find("queue stopped"), std::string::npos) << Show(run);
    EXPECT_EQ(second.code, 0) << Show(second);
    EXPECT_EQ(second.out, otherExpected);
    // The queue is open for the next producer.
    const cRun after = RunClient({"--no-check", "-q", name, "object", "sum", "3", "3"});
    EXPECT_EQ(after.out, "6\n") << Show(after);
}

// A script given up at the timeout or on an interrupt withdraws everything
// it has in flight: nothing runs after the client has said it failed.
TEST_F(CommandClient, AGivenUpScriptWithdrawsWhatItPostedAhead) {
    const std::string name = Name("giveupmany");
    StartEngine(name);
    cQueueBlock* block = engine.queue.block;
    const std::string script =
        WriteScript("many", "object count\nobject count\nobject count\nobject count\n");
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "interrupt" : "timeout");
        sCounted = 0;
        std::unique_lock<std::mutex> hold(engine.drainLock);
        cRun run = StartClient({"--no-check", "-q", name, "-t", interrupt ? "20" : "0.3", "-f", script});
        if (interrupt) {
            const double deadline = NowSeconds() + 10.0;
            int posted = 0;
            while (posted < 4 && NowSeconds() < deadline) {
                posted = 0;
                for (const cCommandRecord& record : block->records) {
                    if (LoadCategory(&record) == 1) ++posted;
                }
                SleepMilliseconds(1);
            }
            kill(run.pid, SIGINT);
        }
        FinishClient(&run);
        EXPECT_EQ(run.code, interrupt ? 128 + SIGINT : 3) << Show(run);
        EXPECT_NE(run.err.find("waiting for <count>: withdrawn, it will not run"),
                  std::string::npos)
            << Show(run);
        EXPECT_NE(run.err.find("3 later commands withdrawn, from line 2 on"), std::string::npos)
            << Show(run);
        const uint32_t drains = LoadQueueWord(&block->drains);
        hold.unlock();
        while (LoadQueueWord(&block->drains) - drains < 3) SleepMilliseconds(1);
        EXPECT_EQ(sCounted.load(), 0);
    }
}

// Another process holding the queue's lock: the timeout covers the wait for
// it too.
TEST_F(CommandClient, TheTimeoutCoversTheLock) {
    const std::string name = Name("lock");
    StartEngine(name);
    const int other = open(("/dev/shm/vandrel-" + name).c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    // Let go in the end, so that a client waiting for the lock finishes.
    std::atomic<bool> finished{false};
    std::thread release([other, &finished] {
        for (int waited = 0; waited < 8000 && !finished; waited += 10) SleepMilliseconds(10);
        flock(other, LOCK_UN);
    });
    const cRun run = RunClient({"--no-check", "-q", name, "-t", "0.3", "scene", "drains"});
    finished = true;
    release.join();
    close(other);
    EXPECT_EQ(run.code, 3) << Show(run);
    EXPECT_NE(run.err.find("timed out after 0.3 s: another process kept the queue's lock"),
              std::string::npos)
        << Show(run);
    EXPECT_LT(run.seconds, 5.0) << "the client waited for the lock";
}

// Another process cutting the object short while the client waits: an error
// and status 3, not the end of the client by a bus error.
TEST_F(CommandClient, ACutQueueEndsTheClientWithAnError) {
    const std::string name = Name("cut");
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &engine.queue), QUEUE_OK);
    cQueueBlock* block = engine.queue.block;
    for (cCommandRecord& record : block->records) StoreCategory(&record, COMMAND_EMPTY);
    cRun run = StartClient({"--no-check", "-q", name, "-t", "20", "scene", "drains"});
    const double deadline = NowSeconds() + 10.0;
    while (LoadCategory(&block->records[0]) == COMMAND_EMPTY && NowSeconds() < deadline) {
        SleepMilliseconds(1);
    }
    ASSERT_EQ(ftruncate(engine.queue.fd, 100), 0);
    FinishClient(&run);
    EXPECT_EQ(run.code, 3) << Show(run);
    EXPECT_NE(run.err.find("command queue /vandrel-" + name + " was cut to 100 bytes"),
              std::string::npos)
        << Show(run);
    EXPECT_LT(run.seconds, 10.0);
}

// Keywords come back from the shared record, which any producer writes:
// control bytes are shown escaped, never sent to the terminal.
TEST_F(CommandClient, UnprintableKeywordsAreEscaped) {
    const std::string name = Name("escape");
    StartEngine(name);
    const cRun run = RunClient({"--no-check", "-q", name, "object", "\x1b[2Jx\x7f"});
    EXPECT_EQ(run.code, 1) << Show(run);
    EXPECT_NE(run.err.find("object: no keyword matches \\x1B[2Jx\\x7F"), std::string::npos)
        << Show(run);
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << Show(run);
}

// As root, a queue that the user nobody made open to everyone, with the
// magic and its own live process, and serves: the client refuses it, says
// whose it is, and posts nothing into it.
TEST_F(CommandClient, AnotherUsersQueueIsRefused) {
    if (!CanActAsNobody()) GTEST_SKIP() << "needs root to make a queue as the user nobody";
    const std::string name = Name("foreign");
    const std::string file = "/dev/shm/vandrel-" + name;
    const pid_t server = fork();
    if (server == 0) {
        if (!BecomeNobody()) _exit(10);
        const int fd = open(file.c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
        if (fd < 0 || fchmod(fd, 0666) != 0 || ftruncate(fd, sizeof(cQueueBlock)) != 0) _exit(11);
        void* map = mmap(nullptr, sizeof(cQueueBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) _exit(12);
        cQueueBlock* block = static_cast<cQueueBlock*>(map);
        InitQueueBlock(block, static_cast<uint32_t>(getpid()));
        for (cCommandRecord& record : block->records) StoreCategory(&record, COMMAND_EMPTY);
        // Answers everything with 42, as a server of another user's commands.
        for (;;) {
            const uint32_t index = LoadQueueWord(&block->readIndex) % COMMAND_RECORDS;
            cCommandRecord* record = &block->records[index];
            if (LoadCategory(record) != COMMAND_EMPTY) {
                record->args[0] = 42.0f;
                StoreCategory(record, COMMAND_EMPTY);
                StoreQueueWord(&block->readIndex, (index + 1) % COMMAND_RECORDS);
            }
            SleepMilliseconds(1);
        }
    }
    ASSERT_GT(server, 0);
    struct stat info;
    const double deadline = NowSeconds() + 10.0;
    while ((stat(file.c_str(), &info) != 0 ||
            info.st_size < static_cast<off_t>(sizeof(cQueueBlock))) &&
           NowSeconds() < deadline) {
        SleepMilliseconds(1);
    }
    SleepMilliseconds(50);  // the server has filled it in
    const cRun run = RunClient({"--no-check", "-q", name, "load", "cube"});
    const int fd = open(file.c_str(), O_RDONLY);
    void* map =
        fd >= 0 ? mmap(nullptr, sizeof(cQueueBlock), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    unlink(file.c_str());
    EXPECT_EQ(run.code, 3) << Show(run);
    EXPECT_TRUE(run.out.empty()) << Show(run);
    EXPECT_NE(run.err.find("belongs to user nobody (uid "), std::string::npos) << Show(run);
    ASSERT_NE(map, MAP_FAILED);
    EXPECT_EQ(LoadQueueWord(&static_cast<const cQueueBlock*>(map)->readIndex), 0u)
        << "a command reached the other user's queue";
    munmap(map, sizeof(cQueueBlock));
    close(fd);
}

// Keywords are checked against the vocabulary before anything is posted:
// a single command is refused with the nearest names, a script stops at the
// line (the lines before it have run), and a category without commands
// takes any name. The stand-in would stop its queue on any of the refused
// names, so a queue still enabled shows none was posted.
TEST_F(CommandClient, UnknownKeywordsAreRefusedWithTheNearestNames) {
    const std::string name = Name("refused");
    StartEngine(name);
    const struct {
        std::vector<std::string> args;
        const char* said;
    } commands[] = {
        {{"scene", "fogcolr", "1", "1", "1"}, "no keyword of scene matches \"fogcolr\"; did you mean fogcolor?"},
        {{"object", "postion", "0", "1"}, "did you mean position?"},
        {{"status", "cTexgfx", "0"}, "did you mean cTextgfx?"},
        {{"objct", "position", "0"}, "unknown category \"objct\"; did you mean object?"},
        {{"light", "qqqqqqqq"}, "(vandrel-cmd help light lists them)"},
    };
    for (const auto& c : commands) {
        std::vector<std::string> args = {"-q", name};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const cRun run = RunClient(args);
        EXPECT_EQ(run.code, 2) << Show(run);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << Show(run);
        EXPECT_TRUE(run.out.empty()) << Show(run);
    }
    EXPECT_EQ(LoadQueueWord(&engine.queue.block->enabled), 1u);
    // A category without commands takes any name, as the engine does.
    const cRun open = RunClient({"-q", name, "20", "sum", "2", "3"});
    EXPECT_EQ(open.code, 0) << Show(open);
    EXPECT_EQ(open.out, "5\n");
    const std::string script =
        WriteScript("refused", "20 sum 1 1\n20 sum 2 2\nscene fogcolr 1\n20 sum 3 3\n");
    const cRun run = RunClient({"-q", name, "-f", script});
    EXPECT_EQ(run.code, 2) << Show(run);
    EXPECT_EQ(run.out, "2\n4\n") << Show(run);
    EXPECT_NE(run.err.find(script + ":3: no keyword of scene matches \"fogcolr\"; did you mean "
                                    "fogcolor?"),
              std::string::npos)
        << Show(run);
    EXPECT_EQ(LoadQueueWord(&engine.queue.block->enabled), 1u);
}

// --check reads a whole script without an engine: every problem with its
// line, status 2; a clean script 0 and nothing said.
TEST_F(CommandClient, CheckSaysEveryProblemWithItsLine) {
    const struct {
        const char* tag;
        std::string text;
        int code;
        std::vector<std::string> said;
    } cases[] = {
        {"clean",
         "# a scene\nscene fogcolor 0 0 0\nobject position 0 1 2 3\nwait 3\nload cube\n"
         "skybox mountains\n20 anything\nstatus cObjPZ 0\nnew cRadio\n",
         0,
         {}},
        {"bad",
         "scene fogcolr 1\nobjct position 0\nobject position 1 2 3 4 5 6\nlight x\n"
         "scene draw one\nwait\n\nflare colour 0 1 1 1 1\n",
         2,
         {":1: no keyword of scene matches \"fogcolr\"; did you mean fogcolor?",
          ":2: unknown category \"objct\"; did you mean object?",
          ":3: more than 5 numbers after keyword \"position\"",
          ":4: no keyword of light matches \"x\"", ":5: \"one\" is not a number",
          ":6: \"wait\" takes one number of frames",
          ":8: no keyword of flare matches \"colour\"; did you mean color?"}},
        {"long", "scene start\n#" + std::string(5000, 'x') + "\nscene stop\n", 2,
         {":2: line longer than 4096 characters"}},
    };
    for (const auto& c : cases) {
        const std::string path = WriteScript(c.tag, c.text);
        const cRun run = RunClient({"-q", Name("nothere"), "--check", path});
        EXPECT_EQ(run.code, c.code) << c.tag << "\n" << Show(run);
        EXPECT_TRUE(run.out.empty()) << Show(run);
        if (c.said.empty()) {
            EXPECT_TRUE(run.err.empty()) << Show(run);
        }
        for (const std::string& said : c.said) {
            EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << Show(run);
        }
    }
    const cRun folder = RunClient({"--check", testing::TempDir()});
    EXPECT_EQ(folder.code, 2) << Show(folder);
    const cRun mixed = RunClient({"--check", "x", "scene", "start"});
    EXPECT_EQ(mixed.code, 2) << Show(mixed);
}

TEST_F(CommandClient, HelpTellsCategoriesAndKeywords) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* said;  // on stdout for 0, stderr otherwise
    } cases[] = {
        {{"help"}, 0, " 53 status "},
        {{"help", "object"}, 0, "a0 object (element), a1 x, a2 y, a3 z"},
        {{"help", "1"}, 0, "  matcolr "},
        {{"help", "scene", "fogcolor"}, 0, "scene fogcolor: clear colour"},
        {{"help", "object", "myposition"}, 0, "\"myposition\" runs \"position\""},
        {{"help", "flare", "position"}, 0, "z:         negated"},
        {{"help", "20"}, 0, "category 20 has no commands"},
        {{"help", "scene", "fogcolr"}, 2, "did you mean fogcolor?"},
        {{"help", "objct"}, 2, "did you mean object?"},
        {{"help", "scene", "fov", "x"}, 2, "at most"},
    };
    for (const auto& c : cases) {
        const cRun run = RunClient(c.args);
        EXPECT_EQ(run.code, c.code) << Show(run);
        const std::string& text = c.code == 0 ? run.out : run.err;
        EXPECT_NE(text.find(c.said), std::string::npos) << c.said << "\n" << Show(run);
    }
}

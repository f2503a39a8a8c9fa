// vandrel-cmd: posts commands to the shared queue of a running engine, waits
// for each to be executed and prints its result; one command from the
// command line, a script from a file or standard input, or lines typed at
// a prompt.
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/command_record.h"
#include "core/command_ring.h"
#include "core/command_text.h"
#include "platform/log.h"
#include "platform/shared_queue.h"

namespace {

enum {
    EXIT_DONE = 0,
    EXIT_STOPPED = 1,  // the engine stopped its queue on an unknown keyword
    EXIT_USAGE = 2,
    EXIT_NO_ENGINE = 3,  // no engine, it went away, or the timeout passed
    KEEP_WAITING = -1,
};

constexpr double DEFAULT_TIMEOUT_SECONDS = 5.0;
constexpr double MAX_TIMEOUT_SECONDS = 1e6;

struct cClient {
    const char* queueName = "default";
    double timeoutSeconds = DEFAULT_TIMEOUT_SECONDS;
    PlatformSharedQueue queue;
};

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: vandrel-cmd [-q NAME] [-t SECONDS] CATEGORY KEYWORD [a0 ... a4]\n"
        "       vandrel-cmd [-q NAME] [-t SECONDS] -f FILE   (FILE \"-\": standard input)\n"
        "       vandrel-cmd [-q NAME] [-t SECONDS]           (on a terminal: a prompt)\n"
        "Posts commands to the engine serving queue NAME (default \"default\"), waits\n"
        "until each has run and prints its result.\n"
        "  CATEGORY  scene object texgfx water particle flare light skybox framer deform\n"
        "            radio bloom blur shadow csg fluid glow load delete new status,\n"
        "            or a number 0..255 other than 99\n"
        "  KEYWORD   1 to 22 characters; up to five numbers follow\n"
        "  -t        seconds to wait for each command (default 5)\n"
        "A script holds one command a line, \"wait N\" (N drains of the engine) or a\n"
        "\"#\" comment.\n"
        "Exit status: 0 done, 1 the queue stopped on an unknown command, 2 usage,\n"
        "3 no engine on the queue or the timeout passed.\n",
        out);
}

void PrintToStderr(int /*level*/, const char* line) {
    std::fprintf(stderr, "vandrel-cmd: %s\n", line);
}

double NowSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void SleepOneMillisecond() {
    timespec wait = {0, 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// Results are integers as a rule: those print without a fraction.
void PrintResult(float result) {
    if (std::trunc(result) == result && result >= -2147483648.0f && result < 2147483648.0f) {
        std::printf("%lld\n", static_cast<long long>(result));
    } else {
        std::printf("%g\n", static_cast<double>(result));
    }
    std::fflush(stdout);
}

// What the engine's side says while we wait: gone, stopped, or go on.
int CheckEngine(const cQueueBlock* block) {
    const uint32_t owner = LoadQueueWord(&block->ownerPid);
    if (!ProcessAlive(owner)) {
        std::fprintf(stderr, "vandrel-cmd: the engine (process %u) has exited\n", owner);
        return EXIT_NO_ENGINE;
    }
    if (LoadQueueWord(&block->enabled) != 0) return KEEP_WAITING;
    const cCommandRecord* stuck =
        &block->records[LoadQueueWord(&block->readIndex) % COMMAND_RECORDS];
    const uint8_t category = LoadCategory(stuck);
    if (category == COMMAND_EMPTY) return KEEP_WAITING;
    char name[COMMAND_NAME_BYTES + 1];
    CopyCommandName(stuck, name);
    std::fprintf(stderr, "queue stopped: unrecognized command <%s> in category %d\n", name,
                 category);
    return EXIT_STOPPED;
}

int PostAndWait(cClient* client, const cCommandRecord* record) {
    cQueueBlock* block = client->queue.block;
    const double deadline = NowSeconds() + client->timeoutSeconds;
    int index = -1;
    for (;;) {
        if (!LockSharedQueue(&client->queue)) return EXIT_NO_ENGINE;
        index = PostRecord(block, record);
        UnlockSharedQueue(&client->queue);
        if (index >= 0) break;
        const int engine = CheckEngine(block);
        if (engine != KEEP_WAITING) return engine;
        if (NowSeconds() >= deadline) {
            std::fprintf(stderr, "vandrel-cmd: timed out after %g s: the queue stayed full\n",
                         client->timeoutSeconds);
            return EXIT_NO_ENGINE;
        }
        SleepOneMillisecond();  // unlocked, so the ring can drain meanwhile
    }
    for (;;) {
        float result = 0.0f;
        if (RecordDone(block, index, &result)) {
            PrintResult(result);
            return EXIT_DONE;
        }
        const int engine = CheckEngine(block);
        if (engine != KEEP_WAITING) return engine;
        if (NowSeconds() >= deadline) {
            char name[COMMAND_NAME_BYTES + 1];
            CopyCommandName(record, name);
            std::fprintf(stderr, "vandrel-cmd: timed out after %g s waiting for <%s>\n",
                         client->timeoutSeconds, name);
            return EXIT_NO_ENGINE;
        }
        SleepOneMillisecond();
    }
}

// Waits for the engine to drain frames more times. The timeout counts from
// the last drain seen, so long waits work while the engine runs.
int WaitDrains(cClient* client, int frames) {
    const cQueueBlock* block = client->queue.block;
    const uint32_t start = LoadQueueWord(&block->drains);
    uint32_t last = start;
    double lastChange = NowSeconds();
    while (LoadQueueWord(&block->drains) - start < static_cast<uint32_t>(frames)) {
        const int engine = CheckEngine(block);
        if (engine != KEEP_WAITING) return engine;
        const uint32_t now = LoadQueueWord(&block->drains);
        if (now != last) {
            last = now;
            lastChange = NowSeconds();
        } else if (NowSeconds() - lastChange >= client->timeoutSeconds) {
            std::fprintf(stderr, "vandrel-cmd: timed out: the engine drained nothing for %g s\n",
                         client->timeoutSeconds);
            return EXIT_NO_ENGINE;
        }
        SleepOneMillisecond();
    }
    return EXIT_DONE;
}

// A script ends at its first failure; at a prompt a mistyped line does not
// end the session, but a queue that fails does.
int RunLines(cClient* client, FILE* in, const char* label, bool prompt) {
    char* line = nullptr;
    size_t capacity = 0;
    int lineNumber = 0;
    int code = EXIT_DONE;
    for (;;) {
        if (prompt) {
            std::fputs("> ", stdout);
            std::fflush(stdout);
        }
        if (getline(&line, &capacity, in) < 0) {
            if (prompt) std::fputs("\n", stdout);
            break;
        }
        ++lineNumber;
        cScriptLine parsed;
        switch (ParseScriptLine(line, &parsed)) {
            case SCRIPT_LINE_ERROR:
                std::fprintf(stderr, "vandrel-cmd: %s:%d: %s\n", label, lineNumber, parsed.error);
                if (!prompt) code = EXIT_USAGE;
                break;
            case SCRIPT_LINE_WAIT: code = WaitDrains(client, parsed.waitFrames); break;
            case SCRIPT_LINE_COMMAND: code = PostAndWait(client, &parsed.record); break;
            default: break;
        }
        if (code != EXIT_DONE) break;
    }
    std::free(line);
    return code;
}

int UsageError(const char* why) {
    std::fprintf(stderr, "vandrel-cmd: %s\n", why);
    PrintUsage(stderr);
    return EXIT_USAGE;
}

// A command or name that is well placed but wrong: the reason is enough.
int InputError(const char* why) {
    std::fprintf(stderr, "vandrel-cmd: %s (vandrel-cmd --help for usage)\n", why);
    return EXIT_USAGE;
}

bool ParseTimeout(const char* text, double* seconds) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end || errno || !(value > 0.0) || value > MAX_TIMEOUT_SECONDS) {
        return false;
    }
    *seconds = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    SetLogSink(PrintToStderr);
    cClient client;
    const char* scriptPath = nullptr;
    int first = 1;
    // Options come first: after them, "-1" is a number of the command.
    while (first < argc && argv[first][0] == '-') {
        const char* option = argv[first];
        if (std::strcmp(option, "--") == 0) {
            ++first;
            break;
        }
        if (std::strcmp(option, "-h") == 0 || std::strcmp(option, "--help") == 0) {
            PrintUsage(stdout);
            return EXIT_DONE;
        }
        const bool takesValue = std::strcmp(option, "-q") == 0 || std::strcmp(option, "-t") == 0 ||
                                std::strcmp(option, "-f") == 0;
        if (!takesValue) {
            char why[96];
            std::snprintf(why, sizeof why, "unknown option \"%.40s\"", option);
            return UsageError(why);
        }
        if (first + 1 >= argc) {
            char why[64];
            std::snprintf(why, sizeof why, "%s needs a value", option);
            return UsageError(why);
        }
        const char* value = argv[first + 1];
        if (option[1] == 'q') {
            client.queueName = value;
        } else if (option[1] == 't') {
            if (!ParseTimeout(value, &client.timeoutSeconds)) {
                return UsageError("-t needs a number of seconds above 0");
            }
        } else {
            scriptPath = value;
        }
        first += 2;
    }
    if (!ValidQueueName(client.queueName)) {
        char why[128];
        std::snprintf(why, sizeof why, "bad queue name \"%.40s\": use 1 to 32 of A-Z a-z 0-9 . _ -",
                      client.queueName);
        return InputError(why);
    }
    const int words = argc - first;
    cScriptLine command;
    FILE* script = nullptr;
    bool prompt = false;
    if (words > 0) {
        if (scriptPath) return UsageError("give either a command or -f FILE, not both");
        if (ParseCommandWords(words, argv + first, &command) != SCRIPT_LINE_COMMAND) {
            return InputError(command.error);
        }
    } else if (scriptPath) {
        script = std::strcmp(scriptPath, "-") == 0 ? stdin : std::fopen(scriptPath, "r");
        if (!script) {
            std::fprintf(stderr, "vandrel-cmd: cannot read %s: %s\n", scriptPath,
                         std::strerror(errno));
            return EXIT_USAGE;
        }
    } else if (isatty(0)) {
        script = stdin;
        prompt = true;
    } else {
        return UsageError("no command given");
    }

    int code = EXIT_NO_ENGINE;
    if (OpenSharedQueue(client.queueName, &client.queue) == QUEUE_OK) {
        if (script) {
            code = RunLines(&client, script, script == stdin ? "stdin" : scriptPath, prompt);
        } else {
            code = PostAndWait(&client, &command.record);
        }
        CloseSharedQueue(&client.queue);
    }
    if (script && script != stdin) std::fclose(script);
    return code;
}

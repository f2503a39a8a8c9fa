// vandrel-cmd: posts commands to the shared queue of a running engine, waits
// for each to be executed and prints its result; one command from the
// command line, a script from a file or standard input, or lines typed at
// a prompt.
// The prompt's line editor: history and completion (BSD libedit).
#include <editline/readline.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/command_record.h"
#include "core/command_ring.h"
#include "core/command_text.h"
#include "core/script_names.h"
#include "core/vocabulary.h"
#include "platform/console.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/platform_files.h"
#include "platform/shared_queue.h"

namespace {

enum {
    EXIT_DONE = 0,
    EXIT_STOPPED = 1,  // the engine stopped its queue on an unknown keyword
    EXIT_USAGE = 2,
    EXIT_NO_ENGINE = 3,  // no engine, it went away or lost its queue, or the timeout passed
    EXIT_SIGNAL = 128,   // plus the signal that interrupted the wait
    KEEP_WAITING = -1,
    STOP_PENDING = -2,  // stopped on another producer's command, for a moment only so far
};

constexpr double DEFAULT_TIMEOUT_SECONDS = 5.0;
constexpr double MAX_TIMEOUT_SECONDS = 1e6;
// A script line is read into a buffer of this many characters (the line
// feed not counted): a file without line feeds cannot take the memory.
constexpr int MAX_LINE_CHARACTERS = 4096;
// The lock is tried in slices this long, so the engine is checked between.
constexpr int LOCK_SLICE_MS = 10;
// A script keeps that many commands in flight unless -j says fewer: each
// holds its record until its answer is read, so any number of producers
// can share the ring of 100.
constexpr int DEFAULT_IN_FLIGHT = 50;
constexpr int MAX_IN_FLIGHT = 50;

volatile std::sig_atomic_t gInterrupted = 0;

struct cAbandoned {
    int index;
    uint32_t ticket;
};

struct cClient {
    const char* queueName = "default";
    double timeoutSeconds = DEFAULT_TIMEOUT_SECONDS;
    int maxInFlight = DEFAULT_IN_FLIGHT;
    int stats = 0;      // --stats: commands, drains and seconds at the end
    int keepGoing = 0;  // skip a command the engine stops on (the prompt, --keep-going)
    int checkKeywords = 1;  // refuse a keyword the vocabulary does not know (--no-check: post it)
    PlatformSharedQueue queue;
    cProducer producer;  // who claims records, and how others' claims are judged
    // Records no longer waited for, claimed until the engine is done with them.
    cAbandoned abandoned[COMMAND_RECORDS];
    int abandonedCount = 0;
};

// A posted command whose result has not been printed yet.
struct cInFlight {
    cCommandRecord record;
    int index;        // its record in the ring
    uint32_t ticket;  // of the claim that holds the record
    int line;
    double deadline;
    char kept[SCRIPT_NAME_CHARS + 1];  // "NAME = ...": where its answer goes
};

// The commands of a script in flight, oldest first (a ring of them).
struct cWindow {
    cInFlight slots[MAX_IN_FLIGHT];
    int first = 0;
    int count = 0;
    const char* label = "";
    int commands = 0;  // posted in all
    int skipped = 0;   // stopped the engine and were skipped (keepGoing)
    cScriptNames* names = nullptr;  // the answers the script keeps
};

void PrintUsage(FILE* out) {
    std::fputs(
        "usage: vandrel-cmd [-q NAME] [-t SECONDS] CATEGORY KEYWORD [a0 ... a4]\n"
        "       vandrel-cmd [-q NAME] [-t SECONDS] [-j N] [--keep-going] [--stats] -f FILE\n"
        "                                                    (FILE \"-\": standard input)\n"
        "       vandrel-cmd [-q NAME] [-t SECONDS]           (on a terminal: a prompt)\n"
        "       vandrel-cmd help [CATEGORY [KEYWORD]]        (what the keywords take)\n"
        "       vandrel-cmd --check FILE                     (checks a script, posts nothing)\n"
        "       vandrel-cmd --write-reference FILE           (the keyword reference, Markdown)\n"
        "       vandrel-cmd --write-python-vocabulary FILE   (the same for the Python client)\n"
        "Posts commands to the engine serving queue NAME (default \"default\"), waits\n"
        "until each has run and prints its result.\n"
        "  CATEGORY  scene object texgfx water particle flare light skybox framer deform\n"
        "            radio bloom blur shadow csg fluid glow load delete new status,\n"
        "            or a number 0..255 other than 99\n"
        "  KEYWORD   1 to 22 characters; up to five numbers follow\n"
        "  -t        seconds to wait for each command (default 5)\n"
        "  -j        a script keeps up to N commands in flight (1..50, default 50);\n"
        "            results still print in order, one a line\n"
        "  --keep-going  a script goes on past a command the engine stops on\n"
        "            (unknown keyword, missing asset) and then ends with status 1;\n"
        "            at a prompt this is always so\n"
        "  --stats   after a script: commands, engine drains and seconds on stderr\n"
        "  --no-check  post keywords this client does not know (a newer engine's);\n"
        "            otherwise an unknown keyword is refused before anything is posted\n"
        "A script holds one command a line (at most 4096 characters), \"wait N\"\n"
        "(every command before it done, then N drains of the engine) or a \"#\"\n"
        "comment. \"NAME = COMMAND\" keeps the command's answer, and \"$NAME\" in\n"
        "place of a later command's number stands for it (\"cube = load cube\",\n"
        "then \"object active $cube 1\"); a line using a name waits for that answer.\n"
        "It ends at its first failure (unless --keep-going); commands\n"
        "posted after the one that failed are withdrawn. A command the engine\n"
        "stops on is said and skipped: the queue goes on for every client.\n"
        "A command given up (timeout, interrupt) is withdrawn unless it has started.\n"
        "Exit status: 0 done, 1 the engine stopped on a command (skipped), 2 usage\n"
        "or an unknown keyword (a script stops at its line, the lines before it have run),\n"
        "3 no engine of this user on the queue, the queue or an answer lost, or the\n"
        "timeout passed;\n"
        "128 + the signal when interrupted.\n",
        out);
}

void PrintToStderr(int /*level*/, const char* line) {
    std::fprintf(stderr, "vandrel-cmd: %s\n", line);
}

// Interrupts end the waits, so that the command can be withdrawn before
// the client goes.
void CatchInterrupts() { PlatformCatchInterrupts(&gInterrupted); }

// A keyword as it may be shown: any producer can write any bytes into a
// record, so control and non-ASCII bytes are printed as \xHH.
void ShowName(const char* name, char out[COMMAND_NAME_BYTES * 4 + 1]) {
    int used = 0;
    for (int i = 0; i < COMMAND_NAME_BYTES && name[i]; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out[used++] = static_cast<char>(c);
        } else {
            std::snprintf(out + used, 5, "\\x%02X", c);
            used += 4;
        }
    }
    out[used] = '\0';
}

double NowSeconds() { return PlatformSeconds(); }

// The caller sees gInterrupted after it.
void SleepOneMillisecond() { PlatformSleep(1); }

// Results are integers as a rule: those print without a fraction.
void PrintResult(float result) {
    if (std::trunc(result) == result && result >= -2147483648.0f && result < 2147483648.0f) {
        std::printf("%lld\n", static_cast<long long>(result));
    } else {
        std::printf("%g\n", static_cast<double>(result));
    }
    std::fflush(stdout);
}

int PrintDone(cClient* client, cWindow* w);

// Whether the record still holds the command we posted: the engine writes
// only the result over it. A program that posts without claiming may have
// posted over it (unless it posted the very same command).
bool StillOurs(const cQueueBlock* block, const cInFlight& c) {
    const cCommandRecord& now = block->records[c.index];
    return std::memcmp(now.name, c.record.name, sizeof now.name) == 0 &&
           std::memcmp(&now.args[1], &c.record.args[1], sizeof now.args - sizeof now.args[0]) == 0;
}

// "FILE:LINE: " before what is said of a script's line; nothing for a
// single command.
void Where(const cWindow* w, int line, char* out, size_t size) {
    if (w->label[0]) {
        std::snprintf(out, size, "%s:%d: ", w->label, line);
    } else {
        out[0] = '\0';
    }
}

// A record we no longer wait for stays claimed until the engine is done
// with it (nobody may post into a record it has not consumed); the claim
// is freed at a later lock once the record reads empty. A client that
// exits first leaves it to the next producer, which takes it back at once.
void Abandon(cClient* client, int index, uint32_t ticket) {
    if (ticket == 0 || client->abandonedCount == COMMAND_RECORDS) return;
    client->abandoned[client->abandonedCount++] = {index, ticket};
}

// Under the lock: frees the claims of abandoned records the engine is done with.
void FreeAbandoned(cClient* client) {
    cQueueBlock* block = client->queue.block;
    int kept = 0;
    for (int i = 0; i < client->abandonedCount; ++i) {
        const cAbandoned a = client->abandoned[i];
        if (!ClaimHeld(block, a.index, client->producer.pid, a.ticket)) continue;  // taken back
        if (RecordDone(block, a.index, nullptr)) {
            ReleaseClaim(block, a.index, client->producer.pid, a.ticket);
        } else {
            client->abandoned[kept++] = a;
        }
    }
    client->abandonedCount = kept;
}

// Before the client exits: the claims of what it gave up are freed once the
// engine has consumed those records (a few drains), so that nobody waits on
// them for the take-back while this process is not yet reaped.
void FreeAbandonedBeforeExit(cClient* client) {
    const double until = NowSeconds() + 0.5;
    while (client->abandonedCount > 0 && !client->queue.lost && NowSeconds() < until &&
           ProcessAlive(LoadQueueWord(&client->queue.block->ownerPid))) {
        if (LockSharedQueue(&client->queue, LOCK_SLICE_MS)) {
            FreeAbandoned(client);
            UnlockSharedQueue(&client->queue);
        }
        if (client->abandonedCount > 0) SleepOneMillisecond();
    }
}

bool Lock(cClient* client, int waitMs) {
    if (!LockSharedQueue(&client->queue, waitMs)) return false;
    FreeAbandoned(client);
    return true;
}

// Whether the record at index holds a command of ours still in flight.
bool InWindow(const cClient* client, const cWindow* w, int index) {
    for (int k = 0; w && k < w->count; ++k) {
        const cInFlight& c = w->slots[(w->first + k) % MAX_IN_FLIGHT];
        if (c.index == index) {
            return ClaimHeld(client->queue.block, index, client->producer.pid, c.ticket);
        }
    }
    return false;
}

// The engine stopped on another program's command: its program skips it.
// One that has gone, or has not done so for CLAIM_TAKE_BACK_MS, cannot:
// then we do, so that the queue goes on for everyone.
void SkipAnothersStop(cClient* client, int stuck) {
    if (!Lock(client, LOCK_SLICE_MS)) return;
    cQueueBlock* block = client->queue.block;
    const cCommandRecord* record = &block->records[stuck];
    const uint8_t category = LoadCategory(record);
    const uint32_t holder = block->claims[stuck].pid;
    const bool gone = holder != 0 && !ProcessAlive(holder);
    char name[COMMAND_NAME_BYTES + 1];
    CopyCommandName(record, name);
    const bool skipped = StuckRecord(block) == stuck &&
                         StuckRecordAbandoned(block, stuck, &client->producer) &&
                         SkipStuckRecord(block, stuck, category);
    // A holder that was only slow finds its claim gone, and knows the
    // answer it would read is not its command's.
    if (skipped) block->claims[stuck] = cCommandClaim();
    UnlockSharedQueue(&client->queue);
    if (!skipped) return;
    char shown[COMMAND_NAME_BYTES * 4 + 1];
    ShowName(name, shown);
    std::fprintf(stderr,
                 "vandrel-cmd: the queue had stopped on another program's command <%s> in "
                 "category %d, %s; skipped, the queue goes on\n",
                 shown, category,
                 gone ? "whose program has gone" : "which its program did not skip within 3 s");
}

// What the engine's side says while we wait: gone (said), the queue lost
// (said by the platform), interrupted, stopped on a command of ours in w,
// or go on. A stop on another program's command is waited out and skipped.
int CheckEngine(cClient* client, const cWindow* w) {
    if (gInterrupted) return EXIT_SIGNAL + gInterrupted;
    if (SharedQueueLost(&client->queue)) return EXIT_NO_ENGINE;
    const cQueueBlock* block = client->queue.block;
    const uint32_t owner = LoadQueueWord(&block->ownerPid);
    if (!ProcessAlive(owner)) {
        std::fprintf(stderr, "vandrel-cmd: the engine (process %u) has exited\n", owner);
        return EXIT_NO_ENGINE;
    }
    const int stuck = StuckRecord(block);
    if (stuck < 0) return KEEP_WAITING;
    if (InWindow(client, w, stuck)) return EXIT_STOPPED;
    SkipAnothersStop(client, stuck);
    return KEEP_WAITING;
}

// Posts under the queue's lock, claiming the record, waiting at most until
// deadline for the lock and for a free record. Answers the index used, or
// an exit status as -1 - status. While it waits, the answers of the
// window's commands are taken as they come: the record it waits for may be
// one of ours.
int Post(cClient* client, const cCommandRecord* record, double deadline, cWindow* w,
         uint32_t* ticket) {
    for (;;) {
        const int lost = PrintDone(client, w);
        if (lost != EXIT_DONE) return -1 - lost;
        // Posting behind a stop is fine: it is skipped, by us or its program.
        const int engine = CheckEngine(client, w);
        if (engine != KEEP_WAITING) return -1 - engine;
        const bool locked = Lock(client, LOCK_SLICE_MS);
        if (locked) {
            const int index = PostRecord(client->queue.block, record, &client->producer, ticket);
            UnlockSharedQueue(&client->queue);
            if (index >= 0) return index;
        }
        if (NowSeconds() >= deadline) {
            std::fprintf(
                stderr, "vandrel-cmd: timed out after %g s: %s\n", client->timeoutSeconds,
                locked ? "the queue stayed full" : "another process kept the queue's lock");
            return -1 - EXIT_NO_ENGINE;
        }
        if (locked) SleepOneMillisecond();  // unlocked, so the ring can drain meanwhile
    }
}

// Giving up on a posted command: withdrawn while the engine has not taken
// it, so it never runs after we said it failed.
int GiveUp(cClient* client, const cInFlight& c, int code) {
    char name[COMMAND_NAME_BYTES + 1];
    CopyCommandName(&c.record, name);
    char shown[COMMAND_NAME_BYTES * 4 + 1];
    ShowName(name, shown);
    const char* what = "";
    if (!client->queue.lost) {
        const bool locked = Lock(client, 1000);
        // Claimed, the record can only hold our command: the swap can only find ours.
        const bool ours = ClaimHeld(client->queue.block, c.index, client->producer.pid, c.ticket);
        const int withdrawn =
            ours && WithdrawRecord(client->queue.block, c.index, c.record.category);
        float result = 0.0f;
        if (withdrawn) {
            what = ": withdrawn, it will not run";
        } else if (!RecordDone(client->queue.block, c.index, &result)) {
            what = ": the engine has started it";
        } else if (code == EXIT_NO_ENGINE && ours && StillOurs(client->queue.block, c)) {
            ReleaseClaim(client->queue.block, c.index, client->producer.pid, c.ticket);
            if (locked) UnlockSharedQueue(&client->queue);
            PrintResult(result);  // done just now
            return EXIT_DONE;
        } else {
            what = ": it has run";
        }
        Abandon(client, c.index, c.ticket);
        if (locked) UnlockSharedQueue(&client->queue);
    }
    if (code == EXIT_NO_ENGINE) {
        std::fprintf(stderr, "vandrel-cmd: timed out after %g s waiting for <%s>%s\n",
                     client->timeoutSeconds, shown, what);
    } else {
        std::fprintf(stderr, "vandrel-cmd: interrupted waiting for <%s>%s\n", shown, what);
    }
    return code;
}

// Waits for the engine to drain frames more times. The timeout counts from
// the last drain seen, so long waits work while the engine runs.
int WaitDrains(cClient* client, int frames) {
    const int first = CheckEngine(client, nullptr);
    if (first != KEEP_WAITING) return first;
    const cQueueBlock* block = client->queue.block;
    const uint32_t start = LoadQueueWord(&block->drains);
    uint32_t last = start;
    double lastChange = NowSeconds();
    while (LoadQueueWord(&block->drains) - start < static_cast<uint32_t>(frames)) {
        const int engine = CheckEngine(client, nullptr);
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

cInFlight& InFlightAt(cWindow* w, int k) { return w->slots[(w->first + k) % MAX_IN_FLIGHT]; }

void DropOldest(cWindow* w) {
    w->first = (w->first + 1) % MAX_IN_FLIGHT;
    --w->count;
}

// Prints the results of the oldest commands that have run, in order, and
// frees their claims. Answers EXIT_NO_ENGINE when a result was lost before
// it was read: its claim taken back (left unread for 3 s), or its record
// written by a program that posts without claiming.
int PrintDone(cClient* client, cWindow* w) {
    if (!w) return EXIT_DONE;
    while (w->count > 0 && !SharedQueueLost(&client->queue)) {
        const cInFlight& oldest = InFlightAt(w, 0);
        float result = 0.0f;
        if (!RecordDone(client->queue.block, oldest.index, &result)) return EXIT_DONE;
        // The claim is checked after the answer was read: still ours then,
        // nobody can have posted into the record before.
        if (!Lock(client, LOCK_SLICE_MS)) return EXIT_DONE;  // again on the next look
        const bool intact = StillOurs(client->queue.block, oldest);
        const bool ours =
            ReleaseClaim(client->queue.block, oldest.index, client->producer.pid, oldest.ticket);
        UnlockSharedQueue(&client->queue);
        if (!ours || !intact) {
            char where[COMMAND_NAME_BYTES + 300];
            Where(w, oldest.line, where, sizeof where);
            std::fprintf(stderr, "vandrel-cmd: %sits result was lost: %s\n", where,
                         ours ? "another program posted into its record before it was read"
                              : "its record was taken back, the answer left unread for 3 s");
            DropOldest(w);
            return EXIT_NO_ENGINE;
        }
        PrintResult(result);
        if (oldest.kept[0]) KeepName(w->names, oldest.kept, result, oldest.line);
        DropOldest(w);
    }
    return EXIT_DONE;
}

// The commands in flight from position from on will not be waited for:
// withdrawn while the engine has not taken them, so none runs after the
// client has reported its failure. Claimed, their records hold only our
// commands.
void WithdrawInFlight(cClient* client, cWindow* w, int from) {
    if (from >= w->count) return;
    int withdrawn = 0;
    int started = 0;
    if (!client->queue.lost) {
        const bool locked = Lock(client, 1000);
        for (int k = from; k < w->count; ++k) {
            const cInFlight& c = InFlightAt(w, k);
            if (ClaimHeld(client->queue.block, c.index, client->producer.pid, c.ticket) &&
                WithdrawRecord(client->queue.block, c.index, c.record.category)) {
                ++withdrawn;
            } else {
                ++started;
            }
            Abandon(client, c.index, c.ticket);
        }
        if (locked) UnlockSharedQueue(&client->queue);
    }
    const char* colon = w->label[0] ? ": " : "";
    if (withdrawn > 0) {
        std::fprintf(stderr, "vandrel-cmd: %s%s%d later command%s withdrawn, from line %d on\n",
                     w->label, colon, withdrawn, withdrawn == 1 ? "" : "s",
                     InFlightAt(w, from).line);
    }
    if (started > 0) {
        std::fprintf(stderr, "vandrel-cmd: %s%s%d later command%s had started already\n",
                     w->label, colon, started, started == 1 ? "" : "s");
    }
    w->count = from;
}

// What went wrong with a command the engine stopped on, in words that fit
// it: an asset name, sky box faces, or a keyword; then what became of it.
void SayWhyItStopped(const cWindow* w, const cInFlight& c, const char* then) {
    char name[COMMAND_NAME_BYTES + 1];
    CopyCommandName(&c.record, name);
    char shown[COMMAND_NAME_BYTES * 4 + 1];
    ShowName(name, shown);
    const int category = c.record.category;
    char why[COMMAND_NAME_BYTES * 12 + 96];
    if (category == CategoryFromWord("load")) {
        const bool leaves = name[0] == '/' || std::strstr(name, "..");
        std::snprintf(why, sizeof why, "load: %s%s%s", leaves ? "" : "nothing named ", shown,
                      leaves ? " leaves the data folder" : " in the data folder");
    } else if (category == CategoryFromWord("skybox")) {
        std::snprintf(why, sizeof why,
                      "skybox: no keyword matches %s, and no sky box faces %s_top ... %s_front "
                      "are in the data folder",
                      shown, shown, shown);
    } else {
        const char* word = CategoryWord(category);
        char number[8];
        std::snprintf(number, sizeof number, "%d", category);
        std::snprintf(why, sizeof why, "%s: no keyword matches %s", word ? word : number, shown);
    }
    char where[COMMAND_NAME_BYTES + 300];
    Where(w, c.line, where, sizeof where);
    std::fprintf(stderr, "vandrel-cmd: %s%s%s\n", where, why, then);
}

// Turns the command the engine stopped on into one it consumes without
// running, and lets the engine drain again. 1 done; 0 when the record is
// no longer stuck on it (skipped by another after waiting it out).
int SkipStuckCommand(cClient* client, const cInFlight& c) {
    if (!Lock(client, 1000)) return 0;
    const int skipped = SkipStuckRecord(client->queue.block, c.index, c.record.category);
    Abandon(client, c.index, c.ticket);
    UnlockSharedQueue(&client->queue);
    return skipped;
}

// The engine stopped its queue on our oldest command: the results before it
// print. Whatever follows, the command is skipped and the queue goes on for
// everyone. When the client keeps going, so does the script (EXIT_DONE);
// otherwise the line is named, the rest of ours are withdrawn first, so
// that none runs after the failure is said, and the answer is EXIT_STOPPED.
int StoppedInWindow(cClient* client, cWindow* w) {
    const int lost = PrintDone(client, w);
    if (lost != EXIT_DONE) {
        WithdrawInFlight(client, w, 0);
        return lost;
    }
    if (w->count == 0 || client->queue.lost) return STOP_PENDING;
    const cInFlight oldest = InFlightAt(w, 0);
    if (StuckRecord(client->queue.block) != oldest.index) return STOP_PENDING;
    if (client->keepGoing) {
        if (!SkipStuckCommand(client, oldest)) return STOP_PENDING;
        SayWhyItStopped(w, oldest, "; skipped, the queue goes on");
        if (oldest.kept[0]) ForgetName(w->names, oldest.kept, oldest.line);
        ++w->skipped;
        DropOldest(w);
        return EXIT_DONE;
    }
    SayWhyItStopped(w, oldest, w->label[0] ? "; the script stops here" : "");
    WithdrawInFlight(client, w, 1);
    SkipStuckCommand(client, oldest);
    w->count = 0;
    return EXIT_STOPPED;
}

// Waits until at most keep commands are left in flight, printing results
// as they come in order. A timeout or an interrupt gives up the oldest and
// withdraws the rest.
int SettleWindow(cClient* client, cWindow* w, int keep) {
    for (;;) {
        const int lost = PrintDone(client, w);
        if (lost != EXIT_DONE) {
            WithdrawInFlight(client, w, 0);
            return lost;
        }
        if (w->count <= keep) return EXIT_DONE;
        const int engine = CheckEngine(client, w);
        if (engine == EXIT_STOPPED) {
            const int stopped = StoppedInWindow(client, w);
            if (stopped == STOP_PENDING) SleepOneMillisecond();
            if (stopped == EXIT_DONE || stopped == STOP_PENDING) continue;
            return stopped;
        }
        cInFlight& oldest = InFlightAt(w, 0);
        const bool late = engine == KEEP_WAITING && NowSeconds() >= oldest.deadline;
        if (engine >= EXIT_SIGNAL || late) {
            const int code = GiveUp(client, oldest, late ? EXIT_NO_ENGINE : engine);
            if (code == EXIT_DONE) {  // it ran just now; GiveUp printed its result
                DropOldest(w);
                continue;
            }
            WithdrawInFlight(client, w, 1);
            return code;
        }
        if (engine != KEEP_WAITING) return engine;
        SleepOneMillisecond();
    }
}

// A line that uses a name waits for the answer of the newest command in
// flight that sets it, and so for the commands before that one; a line
// without names waits for nothing.
int AwaitNames(cClient* client, cWindow* w, const cNamedLine& named) {
    int through = -1;  // the newest position in the window to wait for
    for (int u = 0; u < named.useCount; ++u) {
        for (int k = w->count - 1; k > through; --k) {
            if (std::strcmp(InFlightAt(w, k).kept, named.uses[u].name) == 0) {
                through = k;
                break;
            }
        }
    }
    return through < 0 ? EXIT_DONE : SettleWindow(client, w, w->count - through - 1);
}

// Posts a command without waiting for it, once there is room.
int PostInWindow(cClient* client, cWindow* w, const cCommandRecord* record, int line,
                 const char* kept) {
    for (;;) {
        const int settled = SettleWindow(client, w, client->maxInFlight - 1);
        if (settled != EXIT_DONE) return settled;
        const double deadline = NowSeconds() + client->timeoutSeconds;
        uint32_t ticket = 0;
        const int index = Post(client, record, deadline, w, &ticket);
        if (index >= 0) {
            cInFlight& slot = InFlightAt(w, w->count);
            slot.record = *record;
            slot.index = index;
            slot.ticket = ticket;
            slot.line = line;
            slot.deadline = deadline;
            std::snprintf(slot.kept, sizeof slot.kept, "%s", kept);
            ++w->count;
            ++w->commands;
            return EXIT_DONE;
        }
        const int code = -1 - index;
        if (code != EXIT_STOPPED) {
            WithdrawInFlight(client, w, 0);
            return code;
        }
        const int stopped = StoppedInWindow(client, w);  // one of ours skipped: post again
        if (stopped == STOP_PENDING) SleepOneMillisecond();
        if (stopped != EXIT_DONE && stopped != STOP_PENDING) return stopped;
    }
}

// One command from the command line: posted, waited for, its result printed.
int RunOne(cClient* client, const cCommandRecord* record) {
    static cWindow window;
    static cScriptNames names;
    window = cWindow{};
    ClearNames(&names);
    window.names = &names;
    client->maxInFlight = 1;
    int code = PostInWindow(client, &window, record, 0, "");
    if (code == EXIT_DONE) code = SettleWindow(client, &window, 0);
    return code;
}

enum { LINE_READ, LINE_END, LINE_TOO_LONG, LINE_HOLDS_NUL, LINE_FAILED };

// Reads one line into line (MAX_LINE_CHARACTERS + 1 bytes, NUL-terminated,
// without its line feed). An over-long line is cut there; when skipRest is
// set, the rest of it is read and dropped.
int ReadLine(FILE* in, char* line, bool skipRest) {
    int length = 0;
    bool nul = false;
    for (;;) {
        const int c = std::getc(in);
        if (c == EOF) {
            line[length] = '\0';
            if (std::ferror(in)) return LINE_FAILED;
            if (length == 0 && !nul) return LINE_END;
            break;
        }
        if (c == '\n') {
            line[length] = '\0';
            break;
        }
        if (length == MAX_LINE_CHARACTERS) {
            line[length] = '\0';
            if (skipRest) {
                int rest = c;
                while (rest != '\n' && rest != EOF) rest = std::getc(in);
            }
            return LINE_TOO_LONG;
        }
        if (c == '\0') nul = true;
        line[length++] = static_cast<char>(c);
    }
    return nul ? LINE_HOLDS_NUL : LINE_READ;
}

// ---- the vocabulary: keyword checks, help and the reference document

// "; did you mean object?" when the word is near a category word, else "".
void CategoryHint(const char* word, char* out, size_t size) {
    out[0] = '\0';
    const char* nearest[3];
    const int found = NearestCategoryWords(word, nearest, 3);
    if (found == 0) return;
    size_t used = static_cast<size_t>(std::snprintf(out, size, "; did you mean %s", nearest[0]));
    for (int i = 1; i < found && used < size; ++i) {
        used += static_cast<size_t>(std::snprintf(out + used, size - used, "%s%s",
                                                  i == found - 1 ? " or " : ", ", nearest[i]));
    }
    if (used < size) std::snprintf(out + used, size - used, "?");
}

// The first word of a script line, cut to fit.
void FirstWord(const char* line, char* out, size_t size) {
    while (*line == ' ' || *line == '\t' || *line == '\r') ++line;
    size_t n = 0;
    while (line[n] && line[n] != ' ' && line[n] != '\t' && line[n] != '\r' && line[n] != '#' &&
           n + 1 < size) {
        out[n] = line[n];
        ++n;
    }
    out[n] = '\0';
}

// Why a parsed line is refused, with the nearest category when its
// category word is unknown; "" when it is fine. A command's keyword is
// checked against the vocabulary unless the client was told not to.
void LineProblem(const cClient* client, int kind, const cScriptLine& parsed,
                 const char* firstWord, char* why, size_t size) {
    why[0] = '\0';
    if (kind == SCRIPT_LINE_ERROR) {
        char hint[96] = "";
        if (std::strncmp(parsed.error, "unknown category", 16) == 0) {
            CategoryHint(firstWord, hint, sizeof hint);
        }
        std::snprintf(why, size, "%s%s", parsed.error, hint);
        return;
    }
    if (kind != SCRIPT_LINE_COMMAND || !client->checkKeywords) return;
    char name[COMMAND_NAME_BYTES + 1];
    CopyCommandName(&parsed.record, name);
    if (CheckCommandKeyword(parsed.record.category, name, why, size)) why[0] = '\0';
}

// The line after its "NAME =", where the category word is.
const char* CommandPart(const char* line, const cNamedLine& named) {
    const char* equals = named.kept[0] ? std::strchr(line, '=') : nullptr;
    return equals ? equals + 1 : line;
}

// Fills in the line's names from what the script has kept and makes the
// name it sets known; why says what is wrong, "" when nothing is.
void NameProblem(cScriptNames* names, cNamedLine* named, int line, char* why, size_t size) {
    if (ApplyNames(names, named, why, size)) DeclareKeptName(names, *named, line, why, size);
}

// ---- the prompt: lines from the line editor, with history and completion
// of categories and keywords

// The category words that start with text, then "help" and "wait"; state 0
// starts over (the editor's protocol). Answers a copy the editor frees.
char* NextCategory(const char* text, int state) {
    static int next;
    if (state == 0) next = 0;
    int total = 0;
    const cVocabularyCategory* all = VocabularyCategories(&total);
    const size_t length = std::strlen(text);
    while (next < total + 2) {
        const int i = next++;
        const char* word = i < total ? all[i].word : i == total ? "help" : "wait";
        if (std::strncmp(word, text, length) == 0) return strdup(word);
    }
    return nullptr;
}

// The category whose keywords complete the second word.
const cVocabularyCategory* gCompletedCategory = nullptr;

char* NextKeyword(const char* text, int state) {
    static int next;
    if (state == 0) next = 0;
    const cVocabularyCategory* c = gCompletedCategory;
    const size_t length = std::strlen(text);
    while (c && next < c->count) {
        const char* word = c->words[next++].keyword;
        bool repeated = false;  // "shader" and the like appear twice in a table
        for (int k = 0; k < next - 1 && !repeated; ++k) {
            repeated = std::strcmp(c->words[k].keyword, word) == 0;
        }
        if (word[0] && !repeated && std::strncmp(word, text, length) == 0) return strdup(word);
    }
    return nullptr;
}

// The first word completes to a category, the second to one of its
// keywords (also after "help CATEGORY"); nothing else is completed.
char** CompleteWord(const char* text, int start, int /*end*/) {
    rl_attempted_completion_over = 1;  // never file names
    char words[2][48] = {};
    int count = 0;
    const char* p = rl_line_buffer;
    const char* stop = rl_line_buffer + start;
    while (p < stop) {
        while (p < stop && (*p == ' ' || *p == '\t')) ++p;
        if (p >= stop) break;
        const char* word = p;
        while (p < stop && *p != ' ' && *p != '\t') ++p;
        if (count < 2) {
            const size_t n = static_cast<size_t>(p - word) < 47 ? static_cast<size_t>(p - word) : 47;
            std::memcpy(words[count], word, n);
        }
        ++count;
    }
    if (count == 0) return rl_completion_matches(text, NextCategory);
    const bool help = std::strcmp(words[0], "help") == 0;
    if (help && count == 1) return rl_completion_matches(text, NextCategory);
    if (count != (help ? 2 : 1)) return nullptr;
    gCompletedCategory = FindVocabularyCategory(CategoryFromWord(words[help ? 1 : 0]));
    return gCompletedCategory ? rl_completion_matches(text, NextKeyword) : nullptr;
}

void StartLineEditor() {
    rl_readline_name = "vandrel-cmd";
    rl_attempted_completion_function = CompleteWord;
    rl_catch_signals = 0;  // ours: an interrupt ends the wait and the session
    using_history();
}

// One line typed at the prompt into line (MAX_LINE_CHARACTERS + 1 bytes);
// a line that is not blank joins the history.
int ReadPromptLine(char* line) {
    char* typed = readline("> ");
    if (!typed) return LINE_END;
    const size_t length = std::strlen(typed);
    const bool tooLong = length > MAX_LINE_CHARACTERS;
    std::snprintf(line, MAX_LINE_CHARACTERS + 1, "%s", typed);
    if (std::strspn(typed, " \t\r") != length) add_history(typed);
    std::free(typed);
    return tooLong ? LINE_TOO_LONG : LINE_READ;
}

// A script ends at its first failure; at a prompt a mistyped line does not
// end the session, but a queue that fails does. A script keeps up to
// maxInFlight commands posted ahead (a prompt one: it answers each line);
// a line that fails is reported after the results of the lines before it.

int RunLines(cClient* client, FILE* in, const char* label, bool prompt) {
    static char line[MAX_LINE_CHARACTERS + 1];
    static cWindow window;
    static cScriptNames names;
    window = cWindow{};
    window.label = label;
    ClearNames(&names);
    window.names = &names;
    if (prompt) {  // each line answered before the next is typed; a mistake is skipped
        client->maxInFlight = 1;
        client->keepGoing = 1;
    }
    const uint32_t drainsAtStart = LoadQueueWord(&client->queue.block->drains);
    const double start = NowSeconds();
    int lineNumber = 0;
    int code = EXIT_DONE;
    if (prompt) StartLineEditor();
    // A program feeding lines through a pipe may wait for each answer
    // before it writes the next line: when no further line is there yet,
    // the answers in flight come first. Read unbuffered, the descriptor
    // tells whether a line is waiting; a file always has one.
    const int kind = PlatformStreamKind(in);
    const bool fed = !prompt && kind != 0 && kind != STREAM_FILE;
    if (fed) std::setvbuf(in, nullptr, _IONBF, 0);
    while (code == EXIT_DONE) {
        if (fed && window.count > 0 && !PlatformInputWaiting(in)) {
            code = SettleWindow(client, &window, 0);
            if (code != EXIT_DONE) break;
        }
        const int read = prompt ? ReadPromptLine(line) : ReadLine(in, line, prompt);
        if (gInterrupted) {
            code = SettleWindow(client, &window, 0);  // gives up what is in flight
            return code != EXIT_DONE ? code : EXIT_SIGNAL + gInterrupted;
        }
        if (read == LINE_END) {
            if (prompt) std::fputs("\n", stdout);
            break;
        }
        if (read == LINE_FAILED) {
            const int settled = SettleWindow(client, &window, 0);
            std::fprintf(stderr, "vandrel-cmd: cannot read %s: %s\n", label, std::strerror(errno));
            return settled != EXIT_DONE ? settled : EXIT_USAGE;
        }
        ++lineNumber;
        cNamedLine named;
        int kind = SCRIPT_LINE_ERROR;
        char problem[320] = "";
        if (read == LINE_READ) {
            kind = ParseNamedLine(line, &named);
            char first[48];
            FirstWord(CommandPart(line, named), first, sizeof first);
            LineProblem(client, kind, named.line, first, problem, sizeof problem);
        }
        if (kind == SCRIPT_LINE_COMMAND && !problem[0]) {
            code = AwaitNames(client, &window, named);
            if (code != EXIT_DONE) break;
            NameProblem(&names, &named, lineNumber, problem, sizeof problem);
        }
        // A line not posted sets no name: a later use says so.
        if ((kind == SCRIPT_LINE_ERROR || problem[0]) && named.kept[0]) {
            ForgetName(&names, named.kept, lineNumber);
        }
        // Going on past mistakes, a refused command is said and skipped
        // like one the engine stops on; the script then ends with 1.
        if (kind != SCRIPT_LINE_ERROR && problem[0] && client->keepGoing && !prompt) {
            std::fprintf(stderr, "vandrel-cmd: %s:%d: %s (skipped)\n", label, lineNumber, problem);
            ++window.skipped;
            continue;
        }
        // A refused line is said after the results of the lines before it.
        if (kind == SCRIPT_LINE_ERROR || problem[0]) {
            code = SettleWindow(client, &window, 0);
            if (code != EXIT_DONE) break;
            const char* why = read == LINE_TOO_LONG    ? "line longer than 4096 characters: refused"
                              : read == LINE_HOLDS_NUL ? "line holds a NUL byte: refused"
                                                       : problem;
            std::fprintf(stderr, "vandrel-cmd: %s:%d: %s\n", label, lineNumber, why);
            if (!prompt) code = EXIT_USAGE;
            continue;
        }
        if (kind == SCRIPT_LINE_WAIT) {
            code = SettleWindow(client, &window, 0);
            if (code == EXIT_DONE) code = WaitDrains(client, named.line.waitFrames);
        } else if (kind == SCRIPT_LINE_COMMAND) {
            code = PostInWindow(client, &window, &named.line.record, lineNumber, named.kept);
            // At the prompt the answer comes before the next line is typed.
            if (prompt && code == EXIT_DONE) code = SettleWindow(client, &window, 0);
        }
    }
    if (code == EXIT_DONE) code = SettleWindow(client, &window, 0);
    if (code == EXIT_DONE && window.skipped > 0 && !prompt) {
        std::fprintf(stderr, "vandrel-cmd: %s: %d command%s skipped\n", label, window.skipped,
                     window.skipped == 1 ? "" : "s");
        code = EXIT_STOPPED;
    }
    if (client->stats && !client->queue.lost) {
        const uint32_t drains = LoadQueueWord(&client->queue.block->drains) - drainsAtStart;
        std::fprintf(stderr, "vandrel-cmd: %s: %d commands, %u engine drains, %.3f s\n", label,
                     window.commands, drains, NowSeconds() - start);
    }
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

bool ParseInFlight(const char* text, int* count) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end || errno || value < 1 || value > MAX_IN_FLIGHT) return false;
    *count = static_cast<int>(value);
    return true;
}

// "(any name)" for the catch-all keyword.
const char* ShownKeyword(const cVocabularyWord& word) {
    return word.keyword[0] ? word.keyword : "(any name)";
}

void PrintWordLine(const cVocabularyWord& word) {
    char arguments[256];
    DescribeArguments(&word, arguments, sizeof arguments);
    std::printf("  %-14s %s", ShownKeyword(word), word.meaning);
    if (arguments[0]) std::printf("\n  %-14s %s", "", arguments);
    if (word.answer) std::printf("; answers %s", word.answer);
    if (word.z != Z_KEPT) std::printf("; z %s", WordZ(&word));
    std::printf("\n");
}

void PrintWord(const cVocabularyCategory& c, const cVocabularyWord& word) {
    char arguments[256];
    DescribeArguments(&word, arguments, sizeof arguments);
    std::printf("%s %s: %s\n", c.word, ShownKeyword(word), word.meaning);
    std::printf("  arguments: %s\n", arguments[0] ? arguments : "none");
    std::printf("  answers:   %s\n", WordAnswer(&word));
    if (word.z != Z_KEPT) std::printf("  z:         %s\n", WordZ(&word));
}

// vandrel-cmd help [CATEGORY [KEYWORD]]
int Help(int count, const char* const* words) {
    int total = 0;
    const cVocabularyCategory* all = VocabularyCategories(&total);
    if (count == 0) {
        std::printf("Categories (a command is CATEGORY KEYWORD [a0 ... a4]):\n");
        for (int i = 0; i < total; ++i) {
            std::printf("  %2d %-9s %s (%d keyword%s)\n", all[i].category, all[i].word,
                        all[i].about, all[i].count, all[i].count == 1 ? "" : "s");
        }
        std::printf(
            "Any other number 0..255 but 99 has no commands: the engine takes any name.\n"
            "vandrel-cmd help CATEGORY lists its keywords; help CATEGORY KEYWORD tells one.\n");
        return EXIT_DONE;
    }
    if (count > 2) return InputError("help takes a category and a keyword at most");
    const int number = CategoryFromWord(words[0]);
    if (number < 0 || number == COMMAND_EMPTY) {
        char hint[96];
        CategoryHint(words[0], hint, sizeof hint);
        char why[192];
        std::snprintf(why, sizeof why, "unknown category \"%.40s\"%s", words[0], hint);
        return InputError(why);
    }
    const cVocabularyCategory* c = FindVocabularyCategory(number);
    if (!c) {
        std::printf("category %d has no commands: the engine takes any name and answers 0\n",
                    number);
        return EXIT_DONE;
    }
    if (count == 1) {
        std::printf("%d %s: %s\n", c->category, c->word, c->about);
        std::printf("Keywords in the order they are tried (the first one in the name runs):\n");
        for (int i = 0; i < c->count; ++i) PrintWordLine(c->words[i]);
        return EXIT_DONE;
    }
    const cVocabularyWord* word = ExactVocabularyWord(c, words[1]);
    if (!word) word = MatchVocabularyWord(c, words[1]);
    if (!word) {
        char why[256];
        CheckCommandKeyword(c->category, words[1], why, sizeof why);
        return InputError(why);
    }
    if (std::strcmp(word->keyword, words[1]) != 0 && word->keyword[0]) {
        std::printf("\"%s\" runs \"%s\"\n", words[1], word->keyword);
    }
    PrintWord(*c, *word);
    return EXIT_DONE;
}

// The keyword reference in Markdown; docs/commands.md is this text.
void WriteReference(FILE* out) {
    int total = 0;
    const cVocabularyCategory* all = VocabularyCategories(&total);
    int keywords = 0;
    for (int i = 0; i < total; ++i) keywords += all[i].count;
    std::fprintf(out,
                 "# Command reference\n\n"
                 "Written by `vandrel-cmd --write-reference docs/commands.md` from\n"
                 "`core/vocabulary.cpp`; a test fails when this file and the vocabulary\n"
                 "disagree, and another when the vocabulary and the engine's keyword tables do.\n\n"
                 "A command is a category, a keyword and up to five numbers a0 .. a4, as in\n"
                 "`vandrel-cmd object position 3 1 2 5`. The engine tries the keywords of the\n"
                 "category in the order listed and runs the first one that occurs anywhere in\n"
                 "the command's name (case-sensitive): a name holding two keywords runs the\n"
                 "earlier row. An empty keyword matches every name. The element a command acts\n"
                 "on is the slot its element argument names (int(a0)); a slot outside the table\n"
                 "or an empty one makes the command succeed with 0 and change nothing, and so\n"
                 "does an absent single record. Numbers are truncated toward zero where an\n"
                 "integer is read. A command answers 0 unless its row says otherwise; a keyword\n"
                 "matching no row stops the engine's queue. Column z: the z given is stored\n"
                 "negated (status answers the stored value). Categories not listed (other\n"
                 "numbers 0..255 but 99) have no commands: any name is taken and answers 0.\n\n"
                 "%d categories, %d keywords.\n",
                 total, keywords);
    for (int i = 0; i < total; ++i) {
        const cVocabularyCategory& c = all[i];
        std::fprintf(out, "\n## %d %s\n\n", c.category, c.word);
        if (c.record) {
            std::fprintf(out, "`%s`: %s.\n\n", c.record, c.about);
        } else {
            std::fprintf(out, "%c%s.\n\n", std::toupper(static_cast<unsigned char>(c.about[0])),
                         c.about + 1);
        }
        std::fprintf(out, "| keyword | arguments | meaning | answer | z |\n");
        std::fprintf(out, "|---|---|---|---|---|\n");
        for (int k = 0; k < c.count; ++k) {
            const cVocabularyWord& w = c.words[k];
            char arguments[256];
            DescribeArguments(&w, arguments, sizeof arguments);
            if (w.keyword[0]) {
                std::fprintf(out, "| `%s` ", w.keyword);
            } else {
                std::fprintf(out, "| (any name) ");
            }
            std::fprintf(out, "| %s | %s | %s | %s |\n", arguments, w.meaning, WordAnswer(&w),
                         WordZ(&w));
        }
    }
}

// text as a Python string literal. Bytes past ASCII pass through: the
// text is UTF-8, as Python reads a source file with no coding line; an
// escape would make each byte a character of its own.
void WritePythonString(FILE* out, const char* text) {
    std::fputc('"', out);
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            std::fprintf(out, "\\%c", c);
        } else if (c < 0x20 || c == 0x7F) {
            std::fprintf(out, "\\x%02x", c);
        } else {
            std::fputc(c, out);
        }
    }
    std::fputc('"', out);
}

// The vocabulary as a Python module, for the Python client's checks;
// python/vandrel/vocabulary.py is this text.
void WritePythonVocabulary(FILE* out) {
    int total = 0;
    const cVocabularyCategory* all = VocabularyCategories(&total);
    std::fputs(
        "# The command vocabulary: every category's keywords in the order the\n"
        "# engine tries them. Written by `vandrel-cmd --write-python-vocabulary\n"
        "# python/vandrel/vocabulary.py` from the client's vocabulary\n"
        "# (core/vocabulary.cpp); a test fails when the two disagree, so this file\n"
        "# is not edited by hand.\n"
        "from typing import NamedTuple, Optional, Tuple\n\n\n"
        "class Keyword(NamedTuple):\n"
        "    keyword: str  # \"\" matches every name\n"
        "    arguments: str  # \"a0 object (element), a1 red, ...\"; \"\" none\n"
        "    meaning: str\n"
        "    answer: str  # what the command answers; \"0\" unless it says more\n"
        "    z: str  # \"\", or how a z given is stored: \"negated\", ...\n\n\n"
        "class Category(NamedTuple):\n"
        "    number: int  # the record's category byte\n"
        "    word: str  # as scripts write it\n"
        "    record: Optional[str]  # the kind's record type\n"
        "    about: str\n"
        "    keywords: Tuple[Keyword, ...]\n\n\n"
        "CATEGORIES = (\n",
        out);
    for (int i = 0; i < total; ++i) {
        const cVocabularyCategory& c = all[i];
        std::fprintf(out, "    Category(\n        %d,\n        ", c.category);
        WritePythonString(out, c.word);
        std::fputs(",\n        ", out);
        if (c.record) {
            WritePythonString(out, c.record);
        } else {
            std::fputs("None", out);
        }
        std::fputs(",\n        ", out);
        WritePythonString(out, c.about);
        std::fputs(",\n        (\n", out);
        for (int k = 0; k < c.count; ++k) {
            const cVocabularyWord& w = c.words[k];
            char arguments[256];
            DescribeArguments(&w, arguments, sizeof arguments);
            const char* fields[] = {w.keyword, arguments, w.meaning, WordAnswer(&w), WordZ(&w)};
            std::fputs("            Keyword(", out);
            for (size_t f = 0; f < sizeof fields / sizeof fields[0]; ++f) {
                if (f > 0) std::fputs(", ", out);
                WritePythonString(out, fields[f]);
            }
            std::fputs("),\n", out);
        }
        std::fputs("        ),\n    ),\n", out);
    }
    std::fputs(")\n", out);
}

int WriteReferenceFile(const char* path, bool python) {
    FILE* out = std::strcmp(path, "-") == 0 ? stdout : std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "vandrel-cmd: cannot write %s: %s\n", path, std::strerror(errno));
        return EXIT_USAGE;
    }
    if (python) {
        WritePythonVocabulary(out);
    } else {
        WriteReference(out);
    }
    const bool failed = std::ferror(out) != 0;
    if (out != stdout ? std::fclose(out) != 0 || failed : std::fflush(out) != 0 || failed) {
        std::fprintf(stderr, "vandrel-cmd: cannot write %s\n", path);
        return EXIT_USAGE;
    }
    return EXIT_DONE;
}

// vandrel-cmd --check FILE: every line parsed and every keyword checked,
// nothing posted; each problem said with its line. 0 clean, 2 otherwise.
int CheckScript(const cClient* client, const char* path) {
    FILE* in = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "r");
    if (!in) {
        std::fprintf(stderr, "vandrel-cmd: cannot read %s: %s\n", path, std::strerror(errno));
        return EXIT_USAGE;
    }
    const char* label = in == stdin ? "stdin" : path;
    static char line[MAX_LINE_CHARACTERS + 1];
    static cScriptNames names;
    ClearNames(&names);
    int lineNumber = 0;
    int problems = 0;
    for (;;) {
        const int read = ReadLine(in, line, true);
        if (read == LINE_END) break;
        if (read == LINE_FAILED) {
            std::fprintf(stderr, "vandrel-cmd: cannot read %s: %s\n", label, std::strerror(errno));
            ++problems;
            break;
        }
        ++lineNumber;
        char why[320];
        if (read == LINE_TOO_LONG) {
            std::snprintf(why, sizeof why, "line longer than 4096 characters: refused");
        } else if (read == LINE_HOLDS_NUL) {
            std::snprintf(why, sizeof why, "line holds a NUL byte: refused");
        } else {
            cNamedLine named;
            const int kind = ParseNamedLine(line, &named);
            char first[48];
            FirstWord(CommandPart(line, named), first, sizeof first);
            LineProblem(client, kind, named.line, first, why, sizeof why);
            // A name is known from the line that sets it on, as a run meets it.
            char namesWhy[160];
            if (!FollowNames(&names, named, lineNumber, namesWhy, sizeof namesWhy) && !why[0]) {
                std::snprintf(why, sizeof why, "%s", namesWhy);
            }
        }
        if (why[0]) {
            std::fprintf(stderr, "vandrel-cmd: %s:%d: %s\n", label, lineNumber, why);
            ++problems;
        }
    }
    if (in != stdin) std::fclose(in);
    return problems > 0 ? EXIT_USAGE : EXIT_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    SetLogSink(PrintToStderr);
    cClient client;
    const char* scriptPath = nullptr;
    const char* checkPath = nullptr;
    const char* referencePath = nullptr;
    bool pythonReference = false;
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
        if (std::strcmp(option, "--stats") == 0 || std::strcmp(option, "--keep-going") == 0) {
            (option[2] == 's' ? client.stats : client.keepGoing) = 1;
            ++first;
            continue;
        }
        if (std::strcmp(option, "--no-check") == 0) {
            client.checkKeywords = 0;
            ++first;
            continue;
        }
        const bool takesValue = std::strcmp(option, "-q") == 0 || std::strcmp(option, "-t") == 0 ||
                                std::strcmp(option, "-f") == 0 || std::strcmp(option, "-j") == 0 ||
                                std::strcmp(option, "--check") == 0 ||
                                std::strcmp(option, "--write-reference") == 0 ||
                                std::strcmp(option, "--write-python-vocabulary") == 0;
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
        if (std::strcmp(option, "--check") == 0) {
            checkPath = value;
        } else if (std::strcmp(option, "--write-reference") == 0 ||
                   std::strcmp(option, "--write-python-vocabulary") == 0) {
            referencePath = value;
            pythonReference = std::strcmp(option, "--write-python-vocabulary") == 0;
        } else if (option[1] == 'q') {
            client.queueName = value;
        } else if (option[1] == 't') {
            if (!ParseTimeout(value, &client.timeoutSeconds)) {
                return UsageError("-t needs a number of seconds above 0");
            }
        } else if (option[1] == 'j') {
            if (!ParseInFlight(value, &client.maxInFlight)) {
                return UsageError("-j needs a whole number from 1 to 50");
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
    // Neither needs an engine.
    if (checkPath || referencePath) {
        if (words > 0 || scriptPath || (checkPath && referencePath)) {
            return UsageError("--check and the --write options stand alone");
        }
        return checkPath ? CheckScript(&client, checkPath)
                         : WriteReferenceFile(referencePath, pythonReference);
    }
    if (words > 0 && std::strcmp(argv[first], "help") == 0) {
        return Help(words - 1, argv + first + 1);
    }
    cScriptLine command;
    FILE* script = nullptr;
    bool prompt = false;
    if (words > 0) {
        if (scriptPath) return UsageError("give either a command or -f FILE, not both");
        const int kind = ParseCommandWords(words, argv + first, &command);
        char why[320];
        LineProblem(&client, kind, command, argv[first], why, sizeof why);
        if (why[0]) return InputError(why);
    } else if (scriptPath) {
        script = std::strcmp(scriptPath, "-") == 0 ? stdin : std::fopen(scriptPath, "r");
        if (!script) {
            std::fprintf(stderr, "vandrel-cmd: cannot read %s: %s\n", scriptPath,
                         std::strerror(errno));
            return EXIT_USAGE;
        }
        // A folder opens, then every read fails: say so rather than run nothing.
        if (PlatformStreamKind(script) == STREAM_DIRECTORY) {
            std::fprintf(stderr, "vandrel-cmd: cannot read %s: %s\n", scriptPath,
                         std::strerror(EISDIR));
            if (script != stdin) std::fclose(script);
            return EXIT_USAGE;
        }
    } else if (PlatformStreamKind(stdin) == STREAM_TERMINAL) {
        script = stdin;
        prompt = true;
    } else {
        return UsageError("no command given");
    }

    CatchInterrupts();
    int code = EXIT_NO_ENGINE;
    if (OpenSharedQueue(client.queueName, &client.queue) == QUEUE_OK) {
        client.producer = MakeProducer(ProcessNumber(), ProcessAlive);
        if (script) {
            code = RunLines(&client, script, script == stdin ? "stdin" : scriptPath, prompt);
        } else {
            code = RunOne(&client, &command.record);
        }
        if (!SharedQueueLost(&client.queue)) FreeAbandonedBeforeExit(&client);
        CloseSharedQueue(&client.queue);
    }
    if (script && script != stdin) std::fclose(script);
    return code;
}

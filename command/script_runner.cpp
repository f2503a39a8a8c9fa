// The engine's own script producer. The script is kept as its text, one
// buffer, and each line is parsed again when it is posted: a line costs
// its own bytes, whatever the script's length. A line that uses a name
// ("$floor") is posted with 0 in its place and gets the kept answer just
// before it runs, so names cost no frames: the lines still go in as
// records free up, and run in one drain as before.
#include "command/script_runner.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "command/queue.h"
#include "core/command_ring.h"
#include "core/command_text.h"
#include "core/printable.h"
#include "core/script_names.h"
#include "platform/log.h"

namespace {

// Far above any hand-written script; a larger file is a mistake.
constexpr long MAX_SCRIPT_BYTES = 16L << 20;

// Which script line went into a record of the ring, so that a stop or the
// end of a run can name the line.
struct cPostedLine {
    int line = 0;  // 0: no line of the script, or it has run
    size_t offset = 0;
    int usesNames = 0;
    char kept[SCRIPT_NAME_CHARS + 1] = {};  // the name its answer goes to
};

struct cLoadedScript {
    std::string path;
    std::string text;
    size_t next = 0;    // where the next line to post starts
    int nextLine = 1;   // and its number
    long commands = 0;  // command lines in the whole script
    long posted = 0;    // command lines posted so far
    long consumed = 0;  // of those, the ones the drain is done with
    // Rendered frames since every line had run (a wait at the end passed)
    // or the script stopped; -1 before then.
    int64_t endedFrames = -1;
    int waitFrames = 0;
    int stopChecked = 0;   // the queue's stop has been looked at
    int stopReported = 0;  // and it was on a line of the script
    // The first line using a name no line before it sets: the script stops
    // there, as on an unknown keyword (0: none).
    int nameStopLine = 0;
    std::string nameStopWhy;
    cPostedLine ringLines[COMMAND_RECORDS];
    cScriptNames names;  // the answers kept so far, as the lines run
};

cLoadedScript sScript;
// The run reached the line of an unknown name. Kept past unloading: the
// exit status is decided after shutdown.
int sStoppedAtName = 0;

// Parses the line at offset; *end is where the next one starts.
int ParseLineAt(size_t offset, cNamedLine* line, size_t* end) {
    const std::string& text = sScript.text;
    size_t stop = text.find('\n', offset);
    if (stop == std::string::npos) stop = text.size();
    *end = stop + 1;
    return ParseNamedLine(text.data() + offset, stop - offset, line);
}

// Reads the whole file, refusing one over the limit before reading it.
int ReadScriptText(const char* path, std::string* text) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        LogMessage(LOG_ERROR, "command script %s cannot be opened", path);
        return 0;
    }
    struct stat info;
    bool tooLarge = false;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        tooLarge = info.st_size > MAX_SCRIPT_BYTES;
        // One allocation of the file's size, not a doubling string.
        if (!tooLarge) text->reserve(static_cast<size_t>(info.st_size) + 1);
    }
    char buffer[4096];
    size_t got = 0;
    while (!tooLarge && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text->append(buffer, got);
        tooLarge = static_cast<long>(text->size()) > MAX_SCRIPT_BYTES;
    }
    const bool failed = !tooLarge && std::ferror(file) != 0;
    std::fclose(file);
    if (failed || tooLarge) {
        LogMessage(LOG_ERROR, "command script %s cannot be read%s", path,
                   failed ? "" : ": larger than 16 MB");
        return 0;
    }
    return 1;
}

// 1 when the ring record at index still holds the script line posted there.
bool StillPending(const cQueueBlock* ring, int index, cNamedLine* line) {
    const cPostedLine& posted = sScript.ringLines[index];
    if (posted.line == 0) return false;
    const cCommandRecord& record = ring->records[index];
    const uint8_t category = LoadCategory(&record);
    if (category == COMMAND_EMPTY) return false;
    size_t next = 0;
    if (ParseLineAt(posted.offset, line, &next) != SCRIPT_LINE_COMMAND) return false;
    return category == line->line.record.category &&
           std::memcmp(record.name, line->line.record.name, sizeof record.name) == 0;
}

// Just before a line of ours runs: its names get the answers kept by now,
// the lines before it having run. A name without one (its line was
// withdrawn by another program) consumes the line without running it.
int BeforeRecordRuns(int index, cCommandRecord* record) {
    const cPostedLine& posted = sScript.ringLines[index];
    if (posted.line == 0 || !posted.usesNames) return 1;
    cNamedLine line;
    size_t next = 0;
    if (ParseLineAt(posted.offset, &line, &next) != SCRIPT_LINE_COMMAND) return 1;
    char why[160];
    if (!ApplyNames(&sScript.names, &line, why, sizeof why)) {
        LogMessage(LOG_ERROR, "%s:%d: %s: the line is not run", sScript.path.c_str(), posted.line,
                   why);
        return 0;
    }
    for (int i = 0; i < line.useCount; ++i) {
        const int arg = line.uses[i].arg;
        record->args[arg] = line.line.record.args[arg];
    }
    return 1;
}

// The drain is done with a record: a line of ours keeps its answer.
void AfterRecordRan(int index, int ran, int32_t result) {
    cPostedLine& posted = sScript.ringLines[index];
    if (posted.line == 0) return;
    ++sScript.consumed;
    if (posted.kept[0] && ran) {
        KeepName(&sScript.names, posted.kept, static_cast<float>(result), posted.line);
    } else if (posted.kept[0]) {
        ForgetName(&sScript.names, posted.kept, posted.line);
    }
    posted = cPostedLine();
}

const cRecordWatch SCRIPT_WATCH = {BeforeRecordRuns, AfterRecordRan};

// Where a run would first meet a name no line before it sets: every name
// is set by a line of the script itself, so this is known before anything
// runs. declared collects the names of the lines before.
void NoteNames(const cNamedLine& line, int lineNumber, cScriptNames* declared) {
    if (sScript.nameStopLine) return;
    char why[160];
    if (!FollowNames(declared, line, lineNumber, why, sizeof why)) {
        sScript.nameStopLine = lineNumber;
        sScript.nameStopWhy = why;
    }
}

// Once the queue has stopped on a line of the script, names the line.
void ReportStop() {
    if (sScript.stopChecked || sScript.text.empty() || !CommandQueueStopped()) return;
    sScript.stopChecked = 1;
    const cQueueBlock* ring = CommandQueueBlock();
    const int index = static_cast<int>(LoadQueueWord(&ring->readIndex) % COMMAND_RECORDS);
    cNamedLine line;
    // Another producer on a named queue may have posted the unknown keyword.
    if (!StillPending(ring, index, &line)) return;
    sScript.stopReported = 1;
    char name[COMMAND_NAME_BYTES + 1];
    CopyCommandName(&line.line.record, name);
    LogMessage(LOG_ERROR, "%s:%d: unrecognized command: <%s>", sScript.path.c_str(),
               sScript.ringLines[index].line, name);
    // On a shared queue the script ends here, and other programs go on:
    // none of its later lines runs.
    int pending[COMMAND_RECORDS];
    int count = 0;
    for (int i = 0; i < COMMAND_RECORDS; ++i) {
        if (StillPending(ring, i, &line)) pending[count++] = i;
    }
    const int withdrawn = WithdrawAfterStop(pending, count);
    if (withdrawn > 1) {
        LogMessage(LOG_INFO, "%s: %d later line%s withdrawn; the queue goes on for other programs",
                   sScript.path.c_str(), withdrawn - 1, withdrawn == 2 ? "" : "s");
    }
}

}  // namespace

int LoadCommandScript(const char* path) {
    UnloadCommandScript();
    sStoppedAtName = 0;
    std::string text;
    if (!ReadScriptText(path, &text)) return 0;
    // Every line is checked now, so that a malformed one fails the start.
    long commands = 0;
    int lineNumber = 0;
    int nulLines = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        ++lineNumber;
        const char* line = text.data() + start;
        if (std::memchr(line, '\0', end - start) && nulLines++ == 0) {
            LogMessage(LOG_WARNING,
                       "%s:%d: a NUL byte in the line: the rest of the line is ignored", path,
                       lineNumber);
        }
        cNamedLine parsed;
        const int kind = ParseNamedLine(line, end - start, &parsed);
        if (kind == SCRIPT_LINE_ERROR) {
            LogMessage(LOG_ERROR, "command script %s line %d: %s", path, lineNumber,
                       parsed.line.error);
            UnloadCommandScript();
            return 0;
        }
        if (kind == SCRIPT_LINE_COMMAND) {
            ++commands;
            NoteNames(parsed, lineNumber, &sScript.names);
        }
        start = end + 1;
    }
    if (nulLines > 1) {
        LogMessage(LOG_WARNING, "%s: %d more line%s a NUL byte (the rest of each is ignored)",
                   path, nulLines - 1, nulLines == 2 ? " holds" : "s hold");
    }
    sScript.path = path;
    sScript.text = std::move(text);
    sScript.commands = commands;
    ClearNames(&sScript.names);
    WatchCommandRecords(&SCRIPT_WATCH);
    return 1;
}

void UnloadCommandScript() {
    WatchCommandRecords(nullptr);
    sScript = cLoadedScript();
}

void FeedCommandScript(cScript* script) {
    if (sScript.stopReported) return;  // the script ended at its failure
    while (sScript.next < sScript.text.size() && sScript.waitFrames == 0) {
        if (sScript.nextLine == sScript.nameStopLine) {
            if (!sStoppedAtName) {
                LogMessage(LOG_ERROR, "%s:%d: %s: the script stops here", sScript.path.c_str(),
                           sScript.nameStopLine, sScript.nameStopWhy.c_str());
            }
            sStoppedAtName = 1;
            return;
        }
        cNamedLine line;
        size_t end = 0;
        const int kind = ParseLineAt(sScript.next, &line, &end);
        if (kind == SCRIPT_LINE_WAIT) {
            sScript.waitFrames = line.line.waitFrames;
        } else if (kind == SCRIPT_LINE_COMMAND) {
            const int index = PostCommandRecord(script, &line.line.record);
            if (index < 0) return;  // ring full: the rest goes in after the next drain
            cPostedLine& posted = sScript.ringLines[index];
            posted.line = sScript.nextLine;
            posted.offset = sScript.next;
            posted.usesNames = line.useCount > 0;
            std::memcpy(posted.kept, line.kept, sizeof posted.kept);
            ++sScript.posted;
        }
        sScript.next = end;
        ++sScript.nextLine;
    }
}

// Every line has run, or the script stopped on one of its lines.
bool ScriptEnded() {
    if (sScript.stopReported) return true;
    const bool allPosted = sStoppedAtName || sScript.next >= sScript.text.size();
    return allPosted && sScript.waitFrames == 0 && sScript.consumed == sScript.posted;
}

void CountScriptFrame() {
    // A frame a wait held does not end the script: a wait at its end
    // counts as the lines after it would, which would run in the next frame.
    const bool held = sScript.waitFrames > 0;
    if (held) --sScript.waitFrames;
    // The drain that stopped ran in this frame.
    ReportStop();
    if (sScript.endedFrames >= 0) {
        ++sScript.endedFrames;
    } else if (!sScript.path.empty() && !held && ScriptEnded()) {
        sScript.endedFrames = 0;
    }
}

int64_t FramesSinceScriptEnded() { return sScript.endedFrames; }

int CommandScriptDone() { return sScript.next >= sScript.text.size() && sScript.waitFrames == 0; }

int CommandScriptStopped() { return sStoppedAtName; }

void ReportScriptNotRun(int64_t frames) {
    if (sScript.text.empty()) return;
    ReportStop();
    // The stop said where it ended.
    if (sScript.stopReported || sStoppedAtName) return;
    // Lines posted but not yet executed (a drain interval) were not run
    // either; they come before every line not posted.
    const cQueueBlock* ring = CommandQueueBlock();
    long pending = 0;
    int first = 0;
    for (int i = 0; i < COMMAND_RECORDS; ++i) {
        cNamedLine line;
        if (!StillPending(ring, i, &line)) continue;
        ++pending;
        const int number = sScript.ringLines[i].line;
        if (first == 0 || number < first) first = number;
    }
    const long notRun = sScript.commands - sScript.posted + pending;
    if (notRun <= 0) return;
    if (first == 0) {
        size_t at = sScript.next;
        for (int number = sScript.nextLine; at < sScript.text.size(); ++number) {
            cNamedLine line;
            if (ParseLineAt(at, &line, &at) == SCRIPT_LINE_COMMAND) {
                first = number;
                break;
            }
        }
    }
    LogMessage(LOG_WARNING,
               "%s: %ld command line%s from line %d on %s not run: the run ended after %lld "
               "frame%s",
               sScript.path.c_str(), notRun, notRun == 1 ? "" : "s", first,
               notRun == 1 ? "was" : "were", static_cast<long long>(frames),
               frames == 1 ? "" : "s");
}

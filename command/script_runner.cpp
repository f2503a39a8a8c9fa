// The engine's own script producer.
#include "command/script_runner.h"

#include <cstdio>
#include <string>
#include <vector>

#include "command/queue.h"
#include "core/command_text.h"
#include "platform/log.h"

namespace {

// Far above any hand-written script; a larger file is a mistake.
constexpr long MAX_SCRIPT_BYTES = 16L << 20;

std::vector<cScriptLine> gLines;
size_t gNext = 0;
int gWaitFrames = 0;

}  // namespace

int LoadCommandScript(const char* path) {
    UnloadCommandScript();
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        LogMessage(LOG_ERROR, "command script %s cannot be opened", path);
        return 0;
    }
    std::string text;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, got);
        if (static_cast<long>(text.size()) > MAX_SCRIPT_BYTES) break;
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || static_cast<long>(text.size()) > MAX_SCRIPT_BYTES) {
        LogMessage(LOG_ERROR, "command script %s cannot be read%s", path,
                   failed ? "" : ": larger than 16 MB");
        return 0;
    }
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        cScriptLine parsed;
        const int kind = ParseScriptLine(line.c_str(), &parsed);
        if (kind == SCRIPT_LINE_ERROR) {
            LogMessage(LOG_ERROR, "command script %s line %d: %s", path, lineNumber, parsed.error);
            UnloadCommandScript();
            return 0;
        }
        if (kind != SCRIPT_LINE_EMPTY) gLines.push_back(parsed);
    }
    return 1;
}

void UnloadCommandScript() {
    gLines.clear();
    gNext = 0;
    gWaitFrames = 0;
}

void FeedCommandScript(cScript* script) {
    while (gNext < gLines.size() && gWaitFrames == 0) {
        const cScriptLine& line = gLines[gNext];
        if (line.kind == SCRIPT_LINE_WAIT) {
            gWaitFrames = line.waitFrames;
        } else if (PostCommandRecord(script, &line.record) < 0) {
            return;  // ring full: the rest goes in after the next drain
        }
        ++gNext;
    }
}

void CountScriptFrame() {
    if (gWaitFrames > 0) --gWaitFrames;
}

int CommandScriptDone() { return gNext >= gLines.size() && gWaitFrames == 0; }

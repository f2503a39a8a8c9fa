// Diagnostics on standard error, with levels and once-only keys.
#include "platform/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/printable.h"

namespace {

constexpr int MAX_MESSAGE = 1024;
constexpr int MAX_ONCE_KEYS = 256;
constexpr int MAX_ONCE_KEY = 128;

int sLevel = LOG_INFO;
LogSink sSink = nullptr;
char sOnceKeys[MAX_ONCE_KEYS][MAX_ONCE_KEY];
int sOnceCount = 0;

const char* LevelName(int level) {
    switch (level) {
        case LOG_DEBUG: return "debug";
        case LOG_INFO: return "info";
        case LOG_WARNING: return "warning";
        default: return "error";
    }
}

}  // namespace

void SetLogLevel(int level) { sLevel = level; }

int GetLogLevel() { return sLevel; }

void LogMessage(int level, const char* format, ...) {
    if (level < sLevel) return;
    char message[MAX_MESSAGE + 1];
    va_list args;
    va_start(args, format);
    const int formatted = std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // Names from producers and files end up in messages: their control
    // bytes are shown, never sent to the terminal, and a message stays one line.
    char shown[PrintableSize(MAX_MESSAGE)];
    const size_t length = formatted < 0 ? 0 : std::strlen(message);
    CopyPrintable(message, length, shown, sizeof shown);
    if (sSink) {
        sSink(level, shown);
        return;
    }
    std::fprintf(stderr, "vandrel: %s: %s\n", LevelName(level), shown);
}

int LogFirstTime(const char* key) {
    if (!key) return 0;
    for (int i = 0; i < sOnceCount; ++i) {
        if (std::strncmp(sOnceKeys[i], key, MAX_ONCE_KEY - 1) == 0) return 0;
    }
    if (sOnceCount == MAX_ONCE_KEYS) return 0;
    std::snprintf(sOnceKeys[sOnceCount++], MAX_ONCE_KEY, "%s", key);
    return 1;
}

void ClearLogOnce() { sOnceCount = 0; }

void SetLogSink(LogSink sink) { sSink = sink; }

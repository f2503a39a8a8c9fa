// Diagnostics: one line per message on standard error, "vandrel: " and the
// level first. Messages are at most 1024 characters; a line feed is added.
// Failures are logged once, where they are found, with what failed and why;
// nothing is logged per frame. Control bytes in a message (from names that
// producers and files supply) are written as escapes (\n, \x1b).
#pragma once

enum cLogLevel : int {
    LOG_DEBUG = 0,    // shown with --verbose only
    LOG_INFO = 1,
    LOG_WARNING = 2,
    LOG_ERROR = 3,
};

// Messages below this level are dropped (LOG_INFO unless changed).
void SetLogLevel(int level);
int GetLogLevel();

#ifdef __MINGW32__
// MinGW's printf is checked against Microsoft's formats, which lack %zu;
// its C++ library prints with the standard ones.
#define VANDREL_LOG_FORMAT gnu_printf
#else
#define VANDREL_LOG_FORMAT printf
#endif
void LogMessage(int level, const char* format, ...)
    __attribute__((format(VANDREL_LOG_FORMAT, 2, 3)));

// 1 the first time key is seen in this process, 0 after: for failures that
// the same input would repeat ("texture x missing" for every object that
// names it). Keys are remembered up to a fixed number; past it every key
// counts as seen, so a flood of distinct failures stays quiet.
int LogFirstTime(const char* key);
// Forgets every key (tests, and a new engine start).
void ClearLogOnce();

// Tests catch the lines instead of standard error; null restores it.
using LogSink = void (*)(int level, const char* line);
void SetLogSink(LogSink sink);

// The engine's own producer: a script file of commands, one a line, posted
// into the engine's ring as records free up, before each drain; "wait N"
// holds the rest for N rendered frames; "NAME = COMMAND" keeps an answer
// that "$NAME" gives to a later line's numbers.
#pragma once

#include <cstdint>

struct cScript;

// Reads and checks the whole script. Answers 0 (logged with the file name
// and line) when it cannot be read or a line is malformed; a NUL byte in a
// line is a warning (file:line), and the rest of that line is ignored.
int LoadCommandScript(const char* path);
void UnloadCommandScript();

// Posts pending lines while records are free and no wait holds them.
void FeedCommandScript(cScript* script);
// One rendered frame has passed. When the queue stopped on an unknown
// keyword of the script, says so once on standard error with file:line.
void CountScriptFrame();
// 1 when every line has been posted.
int CommandScriptDone();
// Rendered frames counted since the script ended, -1 before: 0 after the
// frame whose drain ran its last command (a wait at the end holds that for
// its frames), or stopped it on a line (an unknown keyword or name).
int64_t FramesSinceScriptEnded();
// 1 once the script stopped at a line using a name that no line before it
// sets (said then, with file:line and the name); the lines before it ran.
int CommandScriptStopped();
// At the end of a run: warns once when command lines of the script were
// not run (how many, from which line, after how many frames); says nothing
// when the queue stopped on a line of the script, as that was said then.
void ReportScriptNotRun(int64_t frames);

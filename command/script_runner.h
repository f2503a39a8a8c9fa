// The engine's own producer: a script file of commands, one a line, posted
// into the engine's ring as records free up, before each drain; "wait N"
// holds the rest for N rendered frames.
#pragma once

struct cScript;

// Reads and checks the whole script. Answers 0 (logged with the file name
// and line) when it cannot be read or a line is malformed.
int LoadCommandScript(const char* path);
void UnloadCommandScript();

// Posts pending lines while records are free and no wait holds them.
void FeedCommandScript(cScript* script);
// One rendered frame has passed.
void CountScriptFrame();
// 1 when every line has been posted.
int CommandScriptDone();

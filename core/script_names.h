// Named answers in command scripts: "NAME = COMMAND ..." keeps the answer
// of the command under NAME, and "$NAME" as one of a later command's
// numbers stands for it. Shared by the client and the engine's script
// runner, so both read a script alike. A line holding neither "=" nor "$"
// (before its comment) is parsed exactly as before.
//
// Rules: NAME is a letter or "_" and then letters, digits or "_", at most
// 31 characters, case-sensitive. A name may be set again; a use takes the
// answer of the latest line that set it before the use. "$NAME" stands only
// for a whole number argument (a0 ... a4), never for a category, a keyword
// or a wait's frames. The value kept is the command's answer as the engine
// stores it in the record (a float; a failed load keeps what the load
// answers, 0 or -1).
#pragma once

#include <cstddef>

#include "core/command_record.h"
#include "core/command_text.h"

constexpr int SCRIPT_NAME_CHARS = 31;
// Distinct names in one script; a script naming more is refused at the
// first name too many.
constexpr int SCRIPT_NAMES_MAX = 1000;

struct cNameUse {
    int arg = 0;  // the number it stands for: 0 for a0 ... 4 for a4
    char name[SCRIPT_NAME_CHARS + 1] = {};
};

struct cNamedLine {
    cScriptLine line;  // the command; a number given by a name is 0 until ApplyNames
    // "NAME = ..." keeps the answer under this name; "" when the line keeps
    // none. Also set when the rest of the line is refused, so that a checker
    // does not report every later use of the name as well.
    char kept[SCRIPT_NAME_CHARS + 1] = {};
    int useCount = 0;
    cNameUse uses[COMMAND_ARGS];
};

// Parses one line of length bytes at text (stopping early at a NUL byte),
// with the same requirement on text[length] as ParseScriptText. Answers the
// line's kind; an error names the word at fault.
int ParseNamedLine(const char* text, size_t length, cNamedLine* out);
int ParseNamedLine(const char* line, cNamedLine* out);

struct cNameEntry {
    char name[SCRIPT_NAME_CHARS + 1];
    float value;
    int hasValue;  // 0: named, but its command was skipped (or is still to run)
    int line;      // the line that last set it, or tried to
};

// The names of one script, in a fixed table (no allocation).
struct cScriptNames {
    static constexpr int SLOTS = 2048;  // open addressing, at most half full
    cNameEntry entries[SLOTS];  // an empty name: a free slot
    int count;
};

void ClearNames(cScriptNames* names);
// Makes name known without a value yet (the line that sets it is posted
// but has not run, or was skipped). Answers 0 when the table already holds
// SCRIPT_NAMES_MAX other names.
int DeclareName(cScriptNames* names, const char* name, int line);
// Keeps value under name (known or new). 0 when the table is full.
int KeepName(cScriptNames* names, const char* name, float value, int line);
// Leaves name known but without a value: its command was skipped.
void ForgetName(cScriptNames* names, const char* name, int line);
// The entry of name, or null when the script has not named it.
const cNameEntry* FindName(const cScriptNames* names, const char* name);

// Makes the name the line sets ("NAME = ...") known from lineNumber on.
// Answers 1; 0 when the script names more than SCRIPT_NAMES_MAX, with why
// saying so.
int DeclareKeptName(cScriptNames* names, const cNamedLine& line, int lineNumber, char* why,
                    size_t size);
// Follows a script's names in line order without running it, as a run
// meets them: every name the line uses must be set by a line before it;
// then the name it sets is known (also when a use is refused, so that a
// checker does not report every later use as well). Answers 1; 0 with why
// naming the first unknown name, or the table being full.
int FollowNames(cScriptNames* names, const cNamedLine& line, int lineNumber, char* why,
                size_t size);

// Writes the kept values into the line's record for each "$NAME". Answers
// 1; 0 when a name is unknown or has no value, with why saying which
// ("unknown name $floor").
int ApplyNames(const cScriptNames* names, cNamedLine* line, char* why, size_t size);

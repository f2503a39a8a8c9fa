// The text form of commands, shared by the client and the engine's script
// runner: one command a line, "CATEGORY KEYWORD [a0 ... a4]", CATEGORY a
// number 0..255 or a word, "#" to the end of the line a comment, and
// "wait N" holding the rest of a script for N frames.
#pragma once

#include <cstddef>

#include "core/command_record.h"

enum {
    SCRIPT_LINE_EMPTY = 0,  // blank or comment only
    SCRIPT_LINE_COMMAND,    // record holds the command (category set last by the poster)
    SCRIPT_LINE_WAIT,       // waitFrames holds N
    SCRIPT_LINE_ERROR,      // error holds why
};

struct cScriptLine {
    int kind = SCRIPT_LINE_EMPTY;
    cCommandRecord record = {};
    int waitFrames = 0;
    char error[160] = {};
};

// Parses one line (without or with its line feed). Answers the kind.
int ParseScriptLine(const char* line, cScriptLine* out);
// The same for the line of length bytes at text, which stops early at a
// NUL byte. text[length] must be readable and end a word (the line feed or
// the NUL after the last line), as numbers are read up to a character
// that ends them.
int ParseScriptText(const char* text, size_t length, cScriptLine* out);
// Parses the words of one command given as separate arguments (the
// client's command line). Answers SCRIPT_LINE_COMMAND or SCRIPT_LINE_ERROR.
int ParseCommandWords(int count, const char* const* words, cScriptLine* out);
// "scene" .. "glow" are 0..16, "load", "delete", "new", "status" 50..53;
// a decimal number 0..255 is itself. Answers -1 for anything else.
int CategoryFromWord(const char* word);
// The word of a category, or null when it has none.
const char* CategoryWord(int category);

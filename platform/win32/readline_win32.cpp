// The line editor's interface over the Windows console's line input.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editline/readline.h"

const char* rl_readline_name = "";
rl_completion_func_t* rl_attempted_completion_function = nullptr;
int rl_catch_signals = 1;
int rl_attempted_completion_over = 0;
char* rl_line_buffer = nullptr;

namespace {

// Ctrl-C ends a console read at once, and its handler runs on a thread of
// its own a moment later: wait that moment, so the caller sees the
// interrupt rather than an end of input.
constexpr DWORD INTERRUPT_SETTLE_MS = 200;

char* Copy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

char* readline(const char* prompt) {
    std::fputs(prompt ? prompt : "", stdout);
    std::fflush(stdout);
    std::string line;
    char piece[512];
    while (std::fgets(piece, sizeof piece, stdin)) {
        line += piece;
        if (!line.empty() && line.back() == '\n') break;
    }
    if (line.empty()) {
        DWORD mode = 0;
        if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode)) Sleep(INTERRUPT_SETTLE_MS);
        return nullptr;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return Copy(line);
}

void using_history() {}

void add_history(const char*) {}

// readline() above never calls the completion hook: defined for the linker only.
char** rl_completion_matches(const char*, rl_compentry_func_t*) { return nullptr; }

// The line editor's interface over the Windows console's line input.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

char** rl_completion_matches(const char* text, rl_compentry_func_t* generator) {
    std::vector<char*> found;
    for (int state = 0; char* word = generator(text, state); ++state) found.push_back(word);
    if (found.empty()) return nullptr;
    // The common beginning of every match first, as the editor expects.
    std::string common = found[0];
    for (char* word : found) {
        size_t same = 0;
        while (same < common.size() && word[same] == common[same]) ++same;
        common.resize(same);
    }
    char** list = static_cast<char**>(std::calloc(found.size() + 2, sizeof(char*)));
    if (!list) {
        for (char* word : found) std::free(word);
        return nullptr;
    }
    list[0] = Copy(common);
    for (size_t i = 0; i < found.size(); ++i) list[i + 1] = found[i];
    return list;
}

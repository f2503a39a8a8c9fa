// The part of the line editor's interface (BSD libedit, GNU readline) that
// the command client uses, for Windows, where neither library is built: the
// console's own line input edits the line and keeps its history (arrows,
// F7); completion is not offered.
#pragma once

using rl_compentry_func_t = char*(const char* text, int state);
using rl_completion_func_t = char**(const char* text, int start, int end);

extern const char* rl_readline_name;
extern rl_completion_func_t* rl_attempted_completion_function;
extern int rl_catch_signals;
extern int rl_attempted_completion_over;
extern char* rl_line_buffer;

// The line typed after prompt, without its line end, in memory the caller
// frees; null at the end of input.
char* readline(const char* prompt);
void using_history();
void add_history(const char* line);
// Every word generator answers for text, as a null-ended list the caller
// frees (its first entry the common part); null when there is none.
char** rl_completion_matches(const char* text, rl_compentry_func_t* generator);

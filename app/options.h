// Command-line options for people and tests; none changes the default
// behaviour of the engine.
#pragma once

#include "app/main_loop.h"

// Answers 1 when the options were understood, 0 otherwise (usage printed
// to stderr). Writes "help" to wantsHelp for --help.
int ParseOptions(int argc, char** argv, EngineOptions* options, int* wantsHelp);
void PrintUsage(const char* program);

// Command-line options for people and tests; none changes the default
// behaviour of the engine.
#pragma once

#include "app/main_loop.h"

// Everything the command line asks for.
struct cCommandLine {
    EngineOptions engine;
    int wantsHelp = 0;  // --help: print the usage and end
    int verbose = 0;    // --verbose: debug-level diagnostics
};

// Answers 1 when the options were understood, 0 otherwise (usage printed
// to stderr).
int ParseOptions(int argc, char** argv, cCommandLine* line);
void PrintUsage(const char* program);

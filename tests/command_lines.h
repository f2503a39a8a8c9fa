// Commands written as script lines ("object position 3 0 100 0"), run at
// once through the dispatcher: scenes for tests and benchmarks read as the
// example scripts do.
#pragma once

#include <cstdint>
#include <cstdio>

#include "command/execute.h"
#include "core/command_text.h"

// False when the line is not a command or the dispatcher refused it;
// result, when given, receives the command's answer.
inline bool RunCommandLine(cScene* scene, const char* line, int32_t* result = nullptr) {
    cScriptLine parsed;
    if (ParseScriptLine(line, &parsed) != SCRIPT_LINE_COMMAND) return false;
    const cCommandRecord& r = parsed.record;
    return ExecuteCommand(scene, r.category, r.name, r.args[0], r.args[1], r.args[2], r.args[3],
                          r.args[4], result) == 0;
}

// The same with a printf format.
template <typename... Args>
bool RunCommandf(cScene* scene, int32_t* result, const char* format, Args... args) {
    char line[160];
    std::snprintf(line, sizeof line, format, args...);
    return RunCommandLine(scene, line, result);
}

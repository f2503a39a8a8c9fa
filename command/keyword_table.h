// The dispatcher's keyword tables: each category is one ordered table of
// (keyword, handler) rows. A keyword matches when it occurs anywhere in the
// command's name; the first matching row wins, so the order of the rows is
// part of the behaviour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/kinds.h"

struct cScene;

// One command on its way through a handler.
struct cCommandContext {
    cScene* scene;
    void* element;     // the addressed record; null in categories without one
    int32_t index;     // its slot; -1 for single records and categories without one
    const char* name;  // never null
    float a[5];        // the record's five numbers
    int32_t result;    // 0 unless the handler answers something
};

// A handler answers 0 on success and 1 on failure (the queue then stops).
using cCommandHandler = int (*)(cCommandContext* c);

struct cKeyword {
    const char* keyword;
    cCommandHandler run;
};

struct cKeywordTable {
    const cKeyword* rows;
    int count;
};

// The first row whose keyword occurs in name (case-sensitive), or null.
const cKeyword* MatchKeyword(const cKeyword* table, int count, const char* name);

// The tables of the categories, in the order their rows are tried: the
// scene's and the load, delete, new and status commands', and each kind's
// own (OBJECT_COMMANDS, ...: the commands column of core/kinds.h).
extern const cKeywordTable SCENE_COMMANDS;   // category 0, the scene
extern const cKeywordTable LOAD_COMMANDS;    // 50
extern const cKeywordTable DELETE_COMMANDS;  // 51
extern const cKeywordTable NEW_COMMANDS;     // 52
extern const cKeywordTable STATUS_COMMANDS;  // 53
#define VANDREL_DECLARE_TABLE_COMMANDS(Kind, Record, slots, count, capacity, category, commands, \
                                       ...)                                                     \
    extern const cKeywordTable commands;
#define VANDREL_DECLARE_SINGLE_COMMANDS(Kind, Record, slot, category, commands, ...) \
    extern const cKeywordTable commands;
VANDREL_TABLE_KINDS(VANDREL_DECLARE_TABLE_COMMANDS)
VANDREL_SINGLE_KINDS(VANDREL_DECLARE_SINGLE_COMMANDS)
#undef VANDREL_DECLARE_TABLE_COMMANDS
#undef VANDREL_DECLARE_SINGLE_COMMANDS

// Builds a table from a row array.
template <int N>
constexpr cKeywordTable KeywordTable(const cKeyword (&rows)[N]) {
    return {rows, N};
}
template <size_t N>
constexpr cKeywordTable KeywordTable(const std::array<cKeyword, N>& rows) {
    return {rows.data(), static_cast<int>(N)};
}

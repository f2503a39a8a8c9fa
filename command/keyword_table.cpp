// Keyword matching of the dispatcher's tables.
#include "command/keyword_table.h"

#include <cstring>

// Scans a table's rows in order, passing over null keywords; a null table or name, or the empty
// NO_COMMANDS, yields no match.
const cKeywordTable NO_COMMANDS = {nullptr, 0};

const cKeyword* MatchKeyword(const cKeyword* table, int count, const char* name) {
    if (!table || !name) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (table[i].keyword && std::strstr(name, table[i].keyword)) return &table[i];
    }
    return nullptr;
}

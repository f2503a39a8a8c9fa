// The dispatch of one command: category row, element check, keyword match.
#include "command/execute.h"

#include "command/keyword_table.h"
#include "core/convert.h"
#include "core/scene.h"

namespace {

// Finds the element a command addresses from its first number; null when
// the index lies outside the table, the slot is empty or the single record
// is absent. index receives the slot (-1 for single records).
using cFindElement = void* (*)(cScene* scene, float a0, int32_t* index);

template <auto SLOTS, int CAPACITY>
void* FindInTable(cScene* scene, float a0, int32_t* index) {
    const int32_t i = CommandInt(a0);
    if (i < 0 || i >= CAPACITY || !(scene->*SLOTS)[i]) return nullptr;
    *index = i;
    return (scene->*SLOTS)[i];
}

template <auto SLOT>
void* FindSingle(cScene* scene, float, int32_t* index) {
    *index = -1;
    return scene->*SLOT;
}

struct cCategory {
    uint8_t category;
    const cKeywordTable* keywords;
    cFindElement find;  // null: the category addresses no element
};

// One row per category with commands; every other category succeeds.
const cCategory CATEGORIES[] = {
    {0, &SCENE_COMMANDS, nullptr},
#define VANDREL_TABLE_CATEGORY(Kind, Record, slots, count, capacity, category, commands, ...) \
    {category, &commands, FindInTable<&cScene::slots, capacity>},
#define VANDREL_SINGLE_CATEGORY(Kind, Record, slot, category, commands, ...) \
    {category, &commands, FindSingle<&cScene::slot>},
    VANDREL_TABLE_KINDS(VANDREL_TABLE_CATEGORY)
    VANDREL_SINGLE_KINDS(VANDREL_SINGLE_CATEGORY)
#undef VANDREL_TABLE_CATEGORY
#undef VANDREL_SINGLE_CATEGORY
    {50, &LOAD_COMMANDS, nullptr},
    {51, &DELETE_COMMANDS, nullptr},
    {52, &NEW_COMMANDS, nullptr},
    {53, &STATUS_COMMANDS, nullptr},
};

const cCategory* FindCategory(uint8_t category) {
    for (const cCategory& row : CATEGORIES) {
        if (row.category == category) return &row;
    }
    return nullptr;
}

}  // namespace

int ExecuteCommand(cScene* scene, uint8_t category, const char* name, float a0, float a1,
                   float a2, float a3, float a4, int32_t* result) {
    int32_t unused = 0;
    if (!result) result = &unused;
    *result = 0;
    const cCategory* kind = FindCategory(category);
    if (!scene || !kind) return 0;

    cCommandContext c = {scene, nullptr, -1, name ? name : "", {a0, a1, a2, a3, a4}, 0};
    if (kind->find) {
        c.element = kind->find(scene, a0, &c.index);
        if (!c.element) return 0;
    }
    const cKeyword* row = MatchKeyword(kind->keywords->rows, kind->keywords->count, c.name);
    if (!row) return 1;
    const int failed = row->run(&c);
    *result = c.result;
    return failed;
}

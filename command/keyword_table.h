// The dispatcher's keyword tables: each category is one ordered table of
// (keyword, handler) rows. A keyword matches when it occurs anywhere in the
// command's name; the first matching row wins, so the order of the rows is
// part of the behaviour.
#pragma once

#include <cstdint>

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

// The tables of the categories, in the order their rows are tried.
extern const cKeywordTable SCENE_COMMANDS;   // category 0, the scene
extern const cKeywordTable OBJECT_COMMANDS;  // 1, cObject
extern const cKeywordTable LIGHT_COMMANDS;   // 6, cLight
extern const cKeywordTable LOAD_COMMANDS;    // 50
extern const cKeywordTable DELETE_COMMANDS;  // 51
extern const cKeywordTable NEW_COMMANDS;     // 52
extern const cKeywordTable STATUS_COMMANDS;  // 53
extern const cKeywordTable TEXGFX_COMMANDS;    // 2, cTexgfx
extern const cKeywordTable WATER_COMMANDS;     // 3, cWater
extern const cKeywordTable PARTICLE_COMMANDS;  // 4, cParticle
extern const cKeywordTable FLARE_COMMANDS;     // 5, cFlare
extern const cKeywordTable SKYBOX_COMMANDS;    // 7, cSkybox
extern const cKeywordTable FRAMER_COMMANDS;    // 8, cFramer
extern const cKeywordTable DEFORM_COMMANDS;    // 9, cDeform
extern const cKeywordTable RADIO_COMMANDS;     // 10, cRadio
extern const cKeywordTable BLOOM_COMMANDS;     // 11, cBloom
extern const cKeywordTable BLUR_COMMANDS;      // 12, cBlur
extern const cKeywordTable SHADOW_COMMANDS;    // 13, cShadow
extern const cKeywordTable CSG_COMMANDS;       // 14, cCSG
extern const cKeywordTable FLUID_COMMANDS;     // 15, cFluide
extern const cKeywordTable GLOW_COMMANDS;      // 16, cGlow

// Builds a table from a row array.
template <int N>
constexpr cKeywordTable KeywordTable(const cKeyword (&rows)[N]) {
    return {rows, N};
}

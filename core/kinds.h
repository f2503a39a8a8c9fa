// Every kind of scene element, each named once. An element lives in a slot
// of the scene: one of the numbered slots of its kind's table, or its
// kind's single slot. The scene record's slots and counts, their reset,
// the registry's tables, "cleanup", the dispatcher's categories, the rows
// of the new, delete and status commands and the frame's update pass are
// all expanded from the two lists below (X-macros); CONVENTIONS.md says
// how to add a kind.
//
// Function names are pasted onto Kind: the kind's own module makes one
// record with New<Kind> and frees it with Free<Kind>; the registry puts a
// new element into a slot with Create<Kind> and takes it out with
// Delete<Kind>. Names in the lists that belong to upper layers (keyword
// tables, update functions) are only ever expanded up there.
#pragma once

struct cScene;

constexpr int MAX_SLOTS = 999;  // indices 0..998 of every kind with a table
constexpr int MAX_LIGHTS = 8;   // lights 0..7

// A kind's row in the delete, new or status command: its place in the
// order the rows are tried (the first keyword found in a command's name
// wins, so the order is part of the vocabulary), and its keyword.
struct cKindRow {
    int place;            // from 1; 0: the kind has no row there
    const char* keyword;  // null: the name of the kind's record type
    constexpr cKindRow(int at, const char* word = nullptr) : place(at), keyword(word) {}
};

// A kind's part in the frame's update pass.
struct cKindUpdate {
    int place;                      // from 1; 0: not updated
    void (*update)(cScene* scene);  // every element of the kind, in slot order
    constexpr cKindUpdate(int at, void (*run)(cScene*) = nullptr) : place(at), update(run) {}
};

// clang-format off

// Kinds held in a table of numbered slots, in the order "cleanup" frees
// them, after every single slot: records that name objects go first.
//   X(Kind, Record, slots, count, capacity, category, commands, deleted, made, asked, updated)
//   slots, count  the cScene members: `capacity` slots, and one above the
//                 highest index occupied
//   category      of the kind's own commands; commands: their keyword table
//   deleted, made, asked
//                 cKindRow of the kind in the delete, new and status
//                 commands. Two keywords are not the record's name: status
//                 spells texture graphics "cTextgfx", and new takes every
//                 name holding "cRad" for the lightmap run.
//   updated       cKindUpdate: place and function in the update pass
#define VANDREL_TABLE_KINDS(X) \
    X(Texgfx,         cTexgfx,   texgfxs,   texgfxCount,   MAX_SLOTS,   2, TEXGFX_COMMANDS,   (11), (13), (13, "cTextgfx"), (4, UpdateTexgfxs))   \
    X(Flare,          cFlare,    flares,    flareCount,    MAX_SLOTS,   5, FLARE_COMMANDS,    (8),  (5),  (5),              (0))                  \
    X(ParticleSystem, cParticle, particles, particleCount, MAX_SLOTS,   4, PARTICLE_COMMANDS, (12), (3),  (3),              (0))                  \
    X(Deformer,       cDeform,   deforms,   deformCount,   MAX_SLOTS,   9, DEFORM_COMMANDS,   (14), (2),  (2),              (5, UpdateDeformers)) \
    X(Water,          cWater,    waters,    waterCount,    MAX_SLOTS,   3, WATER_COMMANDS,    (9),  (6),  (6),              (2, UpdateWaters))    \
    X(Fluid,          cFluide,   fluids,    fluidCount,    MAX_SLOTS,  15, FLUID_COMMANDS,    (10), (12), (7),              (3, UpdateFluids))    \
    X(Shadow,         cShadow,   shadows,   shadowCount,   MAX_SLOTS,  13, SHADOW_COMMANDS,   (2),  (10), (11),             (0))                  \
    X(CSG,            cCSG,      csgs,      csgCount,      MAX_SLOTS,  14, CSG_COMMANDS,      (6),  (11), (12),             (0))                  \
    X(Object,         cObject,   objects,   objectCount,   MAX_SLOTS,   1, OBJECT_COMMANDS,   (1),  (0),  (15),             (0))                  \
    X(Framer,         cFramer,   framers,   framerCount,   MAX_SLOTS,   8, FRAMER_COMMANDS,   (15), (1),  (1),              (1, UpdatePaths))     \
    X(Light,          cLight,    lights,    lightCount,    MAX_LIGHTS,  6, LIGHT_COMMANDS,    (7),  (4),  (4),              (0))

// Kinds held in one slot, in the order "cleanup" frees them, first of all.
//   X(Kind, Record, slot, category, commands, replaced, deleted, made, asked)
//   replaced      a new record replaces the one in the slot; otherwise the
//                 slot keeps it and the create answers 0
#define VANDREL_SINGLE_KINDS(X) \
    X(Radio,  cRadio,  radio,  10, RADIO_COMMANDS,  true,  (16), (15, "cRad"), (0))  \
    X(Skybox, cSkybox, skybox,  7, SKYBOX_COMMANDS, false, (13), (14),         (14)) \
    X(Blur,   cBlur,   blur,   12, BLUR_COMMANDS,   false, (3),  (9),          (10)) \
    X(Glow,   cGlow,   glow,   16, GLOW_COMMANDS,   false, (4),  (8),          (9))  \
    X(Bloom,  cBloom,  bloom,  11, BLOOM_COMMANDS,  false, (5),  (7),          (8))

// clang-format on

// The place of a cKindRow or cKindUpdate column, without naming what the
// column names above this layer.
#define VANDREL_KIND_PLACE(place, ...) place

// What the lists promise, checked where they are written: each order
// numbers its kinds 1, 2, 3, ... without a gap or a repeat, and no two
// kinds share a category.
namespace kinds_check {

struct cFacts {
    int category;
    int deleted, made, asked, updated;  // places
};

#define VANDREL_TABLE_FACTS(Kind, Record, slots, count, capacity, category, commands, deleted,   \
                            made, asked, updated)                                               \
    {category, VANDREL_KIND_PLACE deleted, VANDREL_KIND_PLACE made, VANDREL_KIND_PLACE asked,   \
     VANDREL_KIND_PLACE updated},
#define VANDREL_SINGLE_FACTS(Kind, Record, slot, category, commands, replaced, deleted, made,    \
                             asked)                                                             \
    {category, VANDREL_KIND_PLACE deleted, VANDREL_KIND_PLACE made, VANDREL_KIND_PLACE asked, 0},
constexpr cFacts FACTS[] = {VANDREL_TABLE_KINDS(VANDREL_TABLE_FACTS)
                                VANDREL_SINGLE_KINDS(VANDREL_SINGLE_FACTS)};
#undef VANDREL_TABLE_FACTS
#undef VANDREL_SINGLE_FACTS

constexpr bool IsOrder(int cFacts::*column) {
    int placed = 0;
    for (const cFacts& kind : FACTS) placed += kind.*column > 0 ? 1 : 0;
    for (int want = 1; want <= placed; ++want) {
        int found = 0;
        for (const cFacts& kind : FACTS) found += kind.*column == want ? 1 : 0;
        if (found != 1) return false;
    }
    return true;
}

constexpr bool CategoriesDiffer() {
    for (const cFacts& a : FACTS)
        for (const cFacts& b : FACTS)
            if (&a != &b && a.category == b.category) return false;
    return true;
}

static_assert(IsOrder(&cFacts::deleted), "delete: the places run 1, 2, 3, ...");
static_assert(IsOrder(&cFacts::made), "new: the places run 1, 2, 3, ...");
static_assert(IsOrder(&cFacts::asked), "status: the places run 1, 2, 3, ...");
static_assert(IsOrder(&cFacts::updated), "update pass: the places run 1, 2, 3, ...");
static_assert(CategoriesDiffer(), "each kind has a category of its own");

}  // namespace kinds_check

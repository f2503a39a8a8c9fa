// Categories 50 to 53: load an asset by name, delete, create and query the
// elements of every kind. In delete, new and status the keyword names a
// kind; these commands answer results (an index, an id, a flag, a
// coordinate) that the queue writes back into the record.
#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "assets/asset_name.h"
#include "assets/model.h"
#include "assets/programs.h"
#include "assets/texture.h"
#include "command/keyword_table.h"
#include "core/convert.h"
#include "core/csg.h"
#include "core/deform.h"
#include "core/flare.h"
#include "core/fluid.h"
#include "core/framer.h"
#include "core/object.h"
#include "core/particle.h"
#include "core/post_effects.h"
#include "core/scene.h"
#include "core/shadow.h"
#include "core/skybox.h"
#include "core/texgfx.h"
#include "core/water.h"
#include "effects/water.h"
#include "platform/log.h"
#include "registry/registry.h"
#include "scene/camera.h"
#include "scene/light.h"

namespace {

// ---- load (50): the whole name is the asset name

// Said once per name: a failed load stops the queue, and a script that
// retries the same name would repeat it.
void ReportLoadFailure(const char* name, const char* why, const char* folder) {
    char key[300];
    std::snprintf(key, sizeof key, "load %.280s", name);
    if (!LogFirstTime(key)) return;
    LogMessage(LOG_ERROR, "load \"%.200s\" failed: %s%s", name, why, folder);
}

int Load(cCommandContext* c) {
    cScene* scene = c->scene;
    if (!IsSafeAssetName(c->name)) {
        ReportLoadFailure(c->name, "the name leaves the data folder", "");
        return 1;
    }
    switch (ProbeDataAssetKind(scene, c->name)) {
        case ASSET_MODEL:
            // The slot is answered even when the model then fails to read.
            c->result = CreateObject(scene, c->name);
            return 0;
        case ASSET_TEXTURE: c->result = LoadTexture(scene, c->name, GL_REPEAT); return 0;
        case ASSET_VERTEX_PROGRAM:
        case ASSET_FRAGMENT_PROGRAM: c->result = LoadArbProgram(scene, c->name); return 0;
        case ASSET_GLSL_VERTEX:
        case ASSET_GLSL_FRAGMENT: c->result = LoadGlslProgram(scene, c->name); return 0;
        default: {
            char folders[2 * MAX_PATH_CHARS + 8];
            DescribeDataFolders(scene, folders, sizeof folders);
            ReportLoadFailure(c->name, "no model, texture or program of that name in ", folders);
            return 1;
        }
    }
}

const cKeyword LOAD_ROWS[] = {
    {"", Load},  // every name
};

// ---- delete (51), new (52) and status (53): a row for each kind, placed
// in the order of tries that core/kinds.h gives

// A kind's row and its place; place 0: the kind has no row.
struct cPlacedRow {
    int place;
    cKeyword row;
};

constexpr cPlacedRow Placed(cKindRow kind, const char* recordName, cCommandHandler run) {
    return {kind.place, {kind.keyword ? kind.keyword : recordName, run}};
}

template <size_t N>
constexpr size_t CountPlaced(const cPlacedRow (&kinds)[N]) {
    size_t placed = 0;
    for (const cPlacedRow& kind : kinds) placed += kind.place > 0 ? 1 : 0;
    return placed;
}

// The kinds' rows in their places, then the command's own rows after them.
// core/kinds.h checks that the places run 1, 2, 3, ...
template <size_t PLACED, size_t MORE = 0, size_t N>
constexpr std::array<cKeyword, PLACED + MORE> InTriedOrder(const cPlacedRow (&kinds)[N],
                                                           const cKeyword* more = nullptr) {
    std::array<cKeyword, PLACED + MORE> rows{};
    for (const cPlacedRow& kind : kinds) {
        if (kind.place > 0) rows[kind.place - 1] = kind.row;
    }
    for (size_t i = 0; i < MORE; ++i) rows[PLACED + i] = more[i];
    return rows;
}

// ---- delete (51): every delete answers 1, also for an empty slot

template <int (*DELETE)(cScene*, int)>
int DeleteAt(cCommandContext* c) {
    c->result = DELETE(c->scene, CommandInt(c->a[0]));
    return 0;
}

template <int (*DELETE)(cScene*)>
int DeleteSingle(cCommandContext* c) {
    c->result = DELETE(c->scene);
    return 0;
}

// The queue owner stays: this command runs inside its drain.
int DeleteEverything(cCommandContext* c) {
    DeleteAll(c->scene);
    c->result = 1;
    return 0;
}

constexpr cPlacedRow DELETE_KINDS[] = {
#define VANDREL_DELETE_TABLE(Kind, Record, slots, count, capacity, category, commands, deleted, \
                             ...)                                                              \
    Placed(cKindRow deleted, #Record, DeleteAt<Delete##Kind>),
#define VANDREL_DELETE_SINGLE(Kind, Record, slot, category, commands, replaced, deleted, ...) \
    Placed(cKindRow deleted, #Record, DeleteSingle<Delete##Kind>),
    VANDREL_TABLE_KINDS(VANDREL_DELETE_TABLE) VANDREL_SINGLE_KINDS(VANDREL_DELETE_SINGLE)
#undef VANDREL_DELETE_TABLE
#undef VANDREL_DELETE_SINGLE
};

constexpr cKeyword DELETE_MORE[] = {
    {"all", DeleteEverything},
};

constexpr auto DELETE_ROWS =
    InTriedOrder<CountPlaced(DELETE_KINDS), std::size(DELETE_MORE)>(DELETE_KINDS, DELETE_MORE);

// ---- new (52): create, then store the first number into one field

// The new command of a kind with a table: what it does with the record's
// numbers is the kind's own.
template <typename T>
int NewElement(cCommandContext*) {
    static_assert(!std::is_same_v<T, T>, "a kind placed in new needs its NewElement");
    return 1;
}

template <>
int NewElement<cFramer>(cCommandContext* c) {
    c->result = CreateFramer(c->scene);
    if (c->result >= 0) c->scene->framers[c->result]->object = CommandInt(c->a[0]);
    return 0;
}

template <>
int NewElement<cDeform>(cCommandContext* c) {
    c->result = CreateDeformer(c->scene);
    if (c->result >= 0) c->scene->deforms[c->result]->object = CommandShort(c->a[0]);
    return 0;
}

template <>
int NewElement<cParticle>(cCommandContext* c) {
    c->result = CreateParticleSystem(c->scene);
    if (c->result >= 0) c->scene->particles[c->result]->object = CommandInt(c->a[0]);
    return 0;
}

template <>
int NewElement<cLight>(cCommandContext* c) {
    c->result = CreateLight(c->scene);
    if (c->result >= 0) AttachLight(c->scene->lights[c->result], CommandInt(c->a[0]));
    return 0;
}

template <>
int NewElement<cFlare>(cCommandContext* c) {
    c->result = CreateFlare(c->scene);
    if (c->result >= 0) c->scene->flares[c->result]->object = CommandInt(c->a[0]);
    return 0;
}

// Attached to surface 0 of the object, as "defobj" would.
template <>
int NewElement<cWater>(cCommandContext* c) {
    c->result = CreateWater(c->scene);
    if (c->result >= 0) AttachWater(c->scene->waters[c->result], CommandInt(c->a[0]), 0);
    return 0;
}

template <>
int NewElement<cShadow>(cCommandContext* c) {
    c->result = CreateShadow(c->scene, CommandInt(c->a[0]), CommandShort(c->a[1]));
    return 0;
}

template <>
int NewElement<cCSG>(cCommandContext* c) {
    c->result = CreateCSG(c->scene, CommandShort(c->a[0]), CommandInt(c->a[1]));
    return 0;
}

// The registry attaches it to surface 0 of the object at creation.
template <>
int NewElement<cFluide>(cCommandContext* c) {
    c->result = CreateFluid(c->scene, CommandInt(c->a[0]));
    return 0;
}

// The object is the low 8 bits of the number.
template <>
int NewElement<cTexgfx>(cCommandContext* c) {
    c->result = CreateTexgfx(c->scene);
    if (c->result >= 0) {
        const uint32_t bits = static_cast<uint32_t>(CommandInt(c->a[0]));
        c->scene->texgfxs[c->result]->object = static_cast<int32_t>(bits & 0xFFu);
    }
    return 0;
}

// Only a kind placed in new has a NewElement to name.
template <int PLACE, typename T>
constexpr cCommandHandler NewTableRow() {
    if constexpr (PLACE > 0) return NewElement<T>;
    return nullptr;
}

template <int (*CREATE)(cScene*)>
int NewSingle(cCommandContext* c) {
    c->result = CREATE(c->scene);
    return 0;
}

constexpr cPlacedRow NEW_KINDS[] = {
#define VANDREL_NEW_TABLE(Kind, Record, slots, count, capacity, category, commands, deleted, \
                          made, ...)                                                         \
    Placed(cKindRow made, #Record, NewTableRow<VANDREL_KIND_PLACE made, Record>()),
#define VANDREL_NEW_SINGLE(Kind, Record, slot, category, commands, replaced, deleted, made, \
                           ...)                                                             \
    Placed(cKindRow made, #Record, NewSingle<Create##Kind>),
    VANDREL_TABLE_KINDS(VANDREL_NEW_TABLE) VANDREL_SINGLE_KINDS(VANDREL_NEW_SINGLE)
#undef VANDREL_NEW_TABLE
#undef VANDREL_NEW_SINGLE
};

constexpr auto NEW_ROWS = InTriedOrder<CountPlaced(NEW_KINDS)>(NEW_KINDS);

// ---- status (53): an index outside the table, an empty slot or an absent
// single record answers 0

// What status answers: the record's active flag; a light's enabled flag
// and a CSG pairing's applied flag.
template <typename T>
int32_t StatusFlag(const T* record) {
    return record->active;
}
int32_t StatusFlag(const cLight* light) { return light->enabled; }
int32_t StatusFlag(const cCSG* csg) { return csg->applied; }

// The record of slot int(a0) of a scene table, or null.
template <auto SLOTS, int CAPACITY>
auto* RecordAt(const cCommandContext* c) {
    const int32_t i = CommandInt(c->a[0]);
    auto* slots = c->scene->*SLOTS;
    return i >= 0 && i < CAPACITY ? slots[i] : nullptr;
}

template <auto SLOTS, int CAPACITY>
int TableFlag(cCommandContext* c) {
    const auto* record = RecordAt<SLOTS, CAPACITY>(c);
    c->result = record ? StatusFlag(record) : 0;
    return 0;
}

template <auto SLOT>
int SingleFlag(cCommandContext* c) {
    const auto* record = c->scene->*SLOT;
    c->result = record ? StatusFlag(record) : 0;
    return 0;
}

// Only a kind placed in status has a flag to answer.
template <int PLACE, auto SLOTS, int CAPACITY>
constexpr cCommandHandler StatusTableRow() {
    if constexpr (PLACE > 0) return TableFlag<SLOTS, CAPACITY>;
    return nullptr;
}

template <int PLACE, auto SLOT>
constexpr cCommandHandler StatusSingleRow() {
    if constexpr (PLACE > 0) return SingleFlag<SLOT>;
    return nullptr;
}

// Stored values: an object's z is the negation of the one its commands give.
template <auto FIELD, int AXIS>
int ObjectCoordinate(cCommandContext* c) {
    const cObject* object = RecordAt<&cScene::objects, MAX_SLOTS>(c);
    c->result = object ? CommandInt((object->*FIELD)[AXIS]) : 0;
    return 0;
}

template <auto FIELD, int AXIS>
int CameraCoordinate(cCommandContext* c) {
    c->result = CommandInt((c->scene->*FIELD)[AXIS]);
    return 0;
}

int KeyState(cCommandContext* c) {
    c->result = CommandInt(c->a[0]) == c->scene->mouseButton ? 1 : 0;
    return 0;
}

int Selection(cCommandContext* c) {
    c->result = PickCentreObject();
    return 0;
}

constexpr cPlacedRow STATUS_KINDS[] = {
#define VANDREL_STATUS_TABLE(Kind, Record, slots, count, capacity, category, commands, deleted, \
                             made, asked, ...)                                                 \
    Placed(cKindRow asked, #Record,                                                            \
           StatusTableRow<VANDREL_KIND_PLACE asked, &cScene::slots, capacity>()),
#define VANDREL_STATUS_SINGLE(Kind, Record, slot, category, commands, replaced, deleted, made, \
                              asked)                                                          \
    Placed(cKindRow asked, #Record, StatusSingleRow<VANDREL_KIND_PLACE asked, &cScene::slot>()),
    VANDREL_TABLE_KINDS(VANDREL_STATUS_TABLE) VANDREL_SINGLE_KINDS(VANDREL_STATUS_SINGLE)
#undef VANDREL_STATUS_TABLE
#undef VANDREL_STATUS_SINGLE
};

constexpr cKeyword STATUS_MORE[] = {
    {"cObjPX", ObjectCoordinate<&cObject::position, 0>},
    {"cObjPY", ObjectCoordinate<&cObject::position, 1>},
    {"cObjPZ", ObjectCoordinate<&cObject::position, 2>},
    {"cObjRX", ObjectCoordinate<&cObject::rotation, 0>},
    {"cObjRY", ObjectCoordinate<&cObject::rotation, 1>},
    {"cObjRZ", ObjectCoordinate<&cObject::rotation, 2>},
    {"cCamPX", CameraCoordinate<&cScene::cameraPosition, 0>},
    {"cCamPY", CameraCoordinate<&cScene::cameraPosition, 1>},
    {"cCamPZ", CameraCoordinate<&cScene::cameraPosition, 2>},
    {"cCamRX", CameraCoordinate<&cScene::cameraRotation, 0>},
    {"cCamRY", CameraCoordinate<&cScene::cameraRotation, 1>},
    {"cCamRZ", CameraCoordinate<&cScene::cameraRotation, 2>},
    {"keystate", KeyState},
    {"selection", Selection},
};

constexpr auto STATUS_ROWS =
    InTriedOrder<CountPlaced(STATUS_KINDS), std::size(STATUS_MORE)>(STATUS_KINDS, STATUS_MORE);

}  // namespace

const cKeywordTable LOAD_COMMANDS = KeywordTable(LOAD_ROWS);
const cKeywordTable DELETE_COMMANDS = KeywordTable(DELETE_ROWS);
const cKeywordTable NEW_COMMANDS = KeywordTable(NEW_ROWS);
const cKeywordTable STATUS_COMMANDS = KeywordTable(STATUS_ROWS);

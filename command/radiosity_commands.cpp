// Category 10: the lightmap and radiosity computer (single record, values
// from a0 on; "lmoangle" and "polyodiv" address object int(a0)).
#include "command/keyword_table.h"
#include "core/convert.h"
#include "core/object.h"
#include "core/radio.h"
#include "core/scene.h"
#include "lightmap/radiosity.h"

namespace {

// Runs the lightmap commands by writing settings into one radiosity record, starting its
// computation or removing the scene's lightmaps. Each handler reads its numbers from the command
// context and returns 0. The record is reached through an unchecked cast of the context's element,
// so this table must be paired with that record type. View angle and subdivision are also copied
// into the scene's objects, where a later per-object command can replace them.
cRadio* Radio(const cCommandContext* c) { return static_cast<cRadio*>(c->element); }

// The object of slot int(a), or null when the slot is outside or empty.
cObject* AddressedObject(const cCommandContext* c, float a) {
    const int32_t i = CommandInt(a);
    if (i < 0 || i >= MAX_SLOTS) return nullptr;
    return c->scene->objects[i];
}

int Calc(cCommandContext* c) {
    ComputeRadiosity(Radio(c));
    return 0;
}

int LightPower(cCommandContext* c) {
    Radio(c)->lightPower = c->a[0];
    return 0;
}

int LightmapSize(cCommandContext* c) {
    Radio(c)->lightmapSize = CommandInt(c->a[0]);
    return 0;
}

int SampleSize(cCommandContext* c) {
    Radio(c)->sampleSize = CommandInt(c->a[0]);
    return 0;
}

int ViewAngle(cCommandContext* c) {
    const int32_t angle = CommandInt(c->a[0]);
    Radio(c)->viewAngle = angle;
    cScene* s = c->scene;
    // Overwrites angles set earlier by "lmoangle", so exceptions for single objects must follow
    // "lmangle". Empty slots are skipped.
    for (int i = 0; i < s->objectCount && i < MAX_SLOTS; ++i) {
        if (s->objects[i]) s->objects[i]->lightmapAngle = angle;
    }
    return 0;
}

int ObjectViewAngle(cCommandContext* c) {
    if (cObject* object = AddressedObject(c, c->a[0])) object->lightmapAngle = CommandInt(c->a[1]);
    return 0;
}

int Subdivision(cCommandContext* c) {
    const int32_t depth = CommandInt(c->a[0]);
    Radio(c)->subdivision = depth;
    cScene* s = c->scene;
    for (int i = 0; i < s->objectCount && i < MAX_SLOTS; ++i) {
        if (s->objects[i]) s->objects[i]->polygonDivision = depth;
    }
    return 0;
}

int ObjectSubdivision(cCommandContext* c) {
    // a0 picks the slot and a1 holds the depth; an outside or empty slot changes nothing and still
    // answers 0.
    if (cObject* object = AddressedObject(c, c->a[0]))
        object->polygonDivision = CommandInt(c->a[1]);
    return 0;
}

int DarkLevel(cCommandContext* c) {
    Radio(c)->darkLevel = CommandInt(c->a[0]);
    return 0;
}

int SaveMode(cCommandContext* c) {
    // The integer conversion comes first: 0.9 becomes 0 and stores 0, while 2 stores 1.
    Radio(c)->saveMode = CommandInt(c->a[0]) != 0 ? 1 : 0;
    return 0;
}

int TextureReset(cCommandContext* c) {
    RemoveAllLightmaps(c->scene);
    return 0;
}

const cKeyword ROWS[] = {
    {"calc", Calc},           {"litpower", LightPower},        {"lmsize", LightmapSize},
    {"scrsize", SampleSize},  {"lmangle", ViewAngle},          {"lmoangle", ObjectViewAngle},
    {"polydiv", Subdivision}, {"polyodiv", ObjectSubdivision}, {"darklevel", DarkLevel},
    {"lowshadow", DarkLevel}, {"savemode", SaveMode},          {"texreset", TextureReset},
};

}  // namespace

const cKeywordTable RADIO_COMMANDS = KeywordTable(ROWS);

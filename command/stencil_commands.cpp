// Categories 13 and 14: stencil shadow volumes and CSG pairings (slot
// int(a0); values start at a1).
#include "command/keyword_table.h"
#include "core/convert.h"
#include "effects/csg.h"
#include "effects/shadow.h"

namespace {

// Carries out shadow volume and CSG commands, each group through its own keyword table, so
// "active" can name a different handler in each. The handlers cast the context's element without a
// check, which makes the pairing of table and record type a precondition. a0 has served to pick
// the slot, so values are read from a1 on, and every handler returns 0.
cShadow* Shadow(const cCommandContext* c) { return static_cast<cShadow*>(c->element); }
cCSG* Csg(const cCommandContext* c) { return static_cast<cCSG*>(c->element); }

int ShadowObjects(cCommandContext* c) {
    DefineShadowObjects(Shadow(c), CommandInt(c->a[1]), CommandInt(c->a[2]));
    return 0;
}

int ShadowActive(cCommandContext* c) {
    ActivateShadow(Shadow(c));
    return 0;
}

int ShadowColor(cCommandContext* c) {
    // The four components come from a1 to a4, the last of the record's five arguments: i = 3 reads
    // a[4].
    for (int i = 0; i < 4; ++i) Shadow(c)->color[i] = c->a[1 + i];
    return 0;
}

int ShadowNoLight(cCommandContext* c) {
    SetShadowIgnoreLightState(Shadow(c), CommandFlag(c->a[1]));
    return 0;
}

int ShadowVolume(cCommandContext* c) {
    Shadow(c)->singlePass = static_cast<uint8_t>(CommandFlag(c->a[1]));
    return 0;
}

int ShadowLength(cCommandContext* c) {
    SetShadowExtrude(Shadow(c), CommandInt(c->a[1]));
    return 0;
}

int CsgActive(cCommandContext* c) {
    ArmCSG(Csg(c));
    return 0;
}

// Sets both objects and the mode in one command and clears applied, which the single-field
// handlers below leave as it is.
int CsgSettings(cCommandContext* c) {
    cCSG* csg = Csg(c);
    csg->first = CommandShort(c->a[1]);
    csg->second = CommandInt(c->a[2]);
    csg->opmode = static_cast<uint8_t>(CommandFlag(c->a[3]));
    csg->applied = 0;
    return 0;
}

int CsgOpmode(cCommandContext* c) {
    Csg(c)->opmode = static_cast<uint8_t>(CommandFlag(c->a[1]));
    return 0;
}

int CsgFirst(cCommandContext* c) {
    // The first object goes through the short conversion, the second through the int one, just as
    // in "settings".
    Csg(c)->first = CommandShort(c->a[1]);
    return 0;
}

int CsgSecond(cCommandContext* c) {
    Csg(c)->second = CommandInt(c->a[1]);
    return 0;
}

// clang-format off
const cKeyword SHADOW_ROWS[] = {
    {"defobj", ShadowObjects},
    {"active", ShadowActive},
    {"color", ShadowColor},
    {"nolight", ShadowNoLight},
    {"volume", ShadowVolume},
    {"setlen", ShadowLength},
};

const cKeyword CSG_ROWS[] = {
    {"active", CsgActive},
    {"settings", CsgSettings},
    {"opmode", CsgOpmode},
    {"object1", CsgFirst},
    {"object2", CsgSecond},
};
// clang-format on

}  // namespace

const cKeywordTable SHADOW_COMMANDS = KeywordTable(SHADOW_ROWS);
const cKeywordTable CSG_COMMANDS = KeywordTable(CSG_ROWS);

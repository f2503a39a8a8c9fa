// Category 6: commands on one light (slot int(a0), lights 0..7); values
// start at a1.
#include "command/keyword_table.h"
#include "core/convert.h"
#include "scene/light.h"

namespace {

// Turns light commands into setter calls on the light held in the command's element. A row of ROWS
// is chosen by a keyword in the command's name; its handler gets the light through Target and
// passes the numbers on, converting the flag and the object number first. Target casts without a
// check, so element must point to a cLight before a handler runs. Handlers answer 0 whatever the
// setter did, so none of them stops the queue.
cLight* Target(const cCommandContext* c) { return static_cast<cLight*>(c->element); }

int Active(cCommandContext* c) {
    SetLightEnabled(Target(c), CommandFlag(c->a[1]));
    return 0;
}

int Diffuse(cCommandContext* c) {
    SetLightDiffuse(Target(c), c->a[1], c->a[2], c->a[3]);
    return 0;
}

int Ambient(cCommandContext* c) {
    SetLightAmbient(Target(c), c->a[1], c->a[2], c->a[3]);
    return 0;
}

int Specular(cCommandContext* c) {
    SetLightSpecular(Target(c), c->a[1], c->a[2], c->a[3]);
    return 0;
}

int Position(cCommandContext* c) {
    SetLightPosition(Target(c), c->a[1], c->a[2], c->a[3]);
    return 0;
}

int Object(cCommandContext* c) {
    // The object number arrives as a float like every argument, so it is converted before it can
    // serve as an integer.
    AttachLight(Target(c), CommandInt(c->a[1]));
    return 0;
}

int Exponent(cCommandContext* c) {
    SetLightSpotExponent(Target(c), c->a[1]);
    return 0;
}

int Cutoff(cCommandContext* c) {
    SetLightSpotCutoff(Target(c), c->a[1]);
    return 0;
}

int Attenuation(cCommandContext* c) {
    SetLightAttenuation(Target(c), c->a[1]);
    return 0;
}

int Direction(cCommandContext* c) {
    SetLightSpotDirection(Target(c), c->a[1], c->a[2], c->a[3]);
    return 0;
}

// clang-format off
const cKeyword ROWS[] = {
    {"active", Active},
    {"diffuse", Diffuse},
    {"ambient", Ambient},
    {"specular", Specular},
    {"position", Position},
    {"object", Object},
    {"exponent", Exponent},
    {"cutoff", Cutoff},
    {"attenuation", Attenuation},
    {"direction", Direction},
};
// clang-format on

}  // namespace

// The row count comes from the array type, so a row added to ROWS needs no second edit.
const cKeywordTable LIGHT_COMMANDS = KeywordTable(ROWS);

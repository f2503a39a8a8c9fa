// Categories 3, 8, 9 and 15: water, key-frame paths, deformers and fluids.
// The element is slot int(a0) of the kind's table; values start at a1.
#include <cmath>

#include "command/keyword_table.h"
#include "core/convert.h"
#include "core/scene.h"
#include "effects/fluid.h"
#include "effects/water.h"
#include "scene/deformer.h"
#include "scene/framer.h"

namespace {

// Next-time fields hold the frame clock as a signed 32-bit value.
int32_t ClockPlus(const cCommandContext* c, int32_t interval) {
    // The sum is made in 64 bits, so it cannot overflow, and is then cut to 32 bits, where it
    // wraps. A clock of 2147483640 plus 11 gives 2147483651, stored as -2147483645; code that
    // compares such times has to allow for the wrap.
    return static_cast<int32_t>(static_cast<int64_t>(c->scene->frameClock) + interval);
}

// Numbers a simulation keeps stepping with must be finite; others keep
// the value they had.
void SetFinite(float* field, float value) {
    // Infinities and NaN are dropped without an error, so the command still succeeds.
    if (std::isfinite(value)) *field = value;
}

namespace water {

// The cast is unchecked and needs no null test: ExecuteCommand looks the element up first and
// returns before running a handler when there is none. The table must stay paired with the
// category whose slots hold this type.
cWater* Target(const cCommandContext* c) { return static_cast<cWater*>(c->element); }

int Active(cCommandContext* c) {
    Target(c)->active = CommandInt(c->a[1]) != 0 ? 1 : 0;
    return 0;
}

// a1 is the object and a2 the surface of it that becomes the water.
int DefineObject(cCommandContext* c) {
    AttachWater(Target(c), CommandInt(c->a[1]), CommandInt(c->a[2]));
    return 0;
}

// Only attaching corrects an interval below 1: 0 steps every frame.
int Speed(cCommandContext* c) {
    // Both next times restart from the current clock, so new intervals count from this command and
    // not from the old schedule. At clock 1000, intervals of 20 and 500 give an update at 1020 and
    // a drop at 1500.
    cWater* w = Target(c);
    w->updateInterval = CommandShort(c->a[1]);
    w->dropInterval = CommandShort(c->a[2]);
    w->nextUpdateTime = ClockPlus(c, w->updateInterval);
    w->nextDropTime = ClockPlus(c, w->dropInterval);
    return 0;
}

// Each number is judged alone: a NaN stiffness keeps the old stiffness while the new type and
// height are still stored.
int Wave(cCommandContext* c) {
    cWater* w = Target(c);
    w->waveType = CommandShort(c->a[1]);
    SetFinite(&w->waveHeight, c->a[2]);
    SetFinite(&w->stiffness, c->a[3]);
    return 0;
}

// The drop position is stored as given; no check against the grid's size is made here.
int Coord(cCommandContext* c) {
    Target(c)->dropX = CommandShort(c->a[1]);
    Target(c)->dropY = CommandShort(c->a[2]);
    return 0;
}

int SortTriangles(cCommandContext* c) {
    RebuildWaterTriangles(Target(c));
    return 0;
}

// Rows are tried from the top, and a keyword matches when it occurs anywhere in the name. A new
// keyword that is contained in another one therefore has to stand below it, unless both run the
// same handler. A name that matches no row makes ExecuteCommand answer 1.
const cKeyword ROWS[] = {
    {"active", Active}, {"defobj", DefineObject}, {"speed", Speed},
    {"wave", Wave},     {"coord", Coord},         {"sorttriangles", SortTriangles},
};

}  // namespace water

namespace framer {

cFramer* Target(const cCommandContext* c) { return static_cast<cFramer*>(c->element); }

// Key int(a1), or null when the path has no such key.
cFramerKey* Key(const cCommandContext* c) {
    // The path may have no key array yet, and the index comes straight from a script, so both are
    // tested. With 4 keys, 0 to 3 are accepted. Callers skip their write on null and still report
    // success.
    cFramer* f = Target(c);
    const int32_t k = CommandInt(c->a[1]);
    return f->keys && k >= 0 && k < f->keyCount ? &f->keys[k] : nullptr;
}

int Active(cCommandContext* c) {
    Target(c)->active = CommandInt(c->a[1]) != 0 ? 1 : 0;
    return 0;
}

// The object index is stored without looking the object up.
int Object(cCommandContext* c) {
    Target(c)->object = CommandInt(c->a[1]);
    return 0;
}

int Speed(cCommandContext* c) {
    Target(c)->interval = CommandInt(c->a[1]);
    return 0;
}

int Loop(cCommandContext* c) {
    Target(c)->loop = static_cast<uint8_t>(CommandFlag(c->a[1]));
    return 0;
}

int Start(cCommandContext* c) {
    PreparePath(Target(c));
    return 0;
}

// "total" and "totalkeys" (which contains it).
int Total(cCommandContext* c) {
    // a1 is the number of keys and a2 the value handed on for them. "total" with 1 and 30 makes
    // the same call as "addkey" with 30.
    AddKeys(Target(c), CommandInt(c->a[1]), CommandShort(c->a[2]));
    return 0;
}

int AddKey(cCommandContext* c) {
    AddKeys(Target(c), 1, CommandShort(c->a[1]));
    return 0;
}

// a1 picks the key, so the value moves along to a2.
int Frames(cCommandContext* c) {
    if (cFramerKey* key = Key(c)) key->frame = CommandShort(c->a[2]);
    return 0;
}

// One handler for both vectors of a key; the member pointer chooses which. a1 is the key and a2 to
// a4 are x, y and z, stored as given with no change of sign on z.
template <float (cFramerKey::*FIELD)[3]>
int KeyVector(cCommandContext* c) {
    if (cFramerKey* key = Key(c)) {
        for (int axis = 0; axis < 3; ++axis) (key->*FIELD)[axis] = c->a[2 + axis];
    }
    return 0;
}

// Rotation and position have separate tensions; this one leaves positionTension alone.
int TrimAngle(cCommandContext* c) {
    Target(c)->rotationTension = c->a[1];
    return 0;
}

int TrimPosition(cCommandContext* c) {
    Target(c)->positionTension = c->a[1];
    return 0;
}

int FreeAngle(cCommandContext* c) {
    Target(c)->freeAngle = static_cast<uint8_t>(CommandFlag(c->a[1]));
    return 0;
}

// "total" also catches "totalkeys", which does no harm because both rows run Total.
const cKeyword ROWS[] = {
    {"active", Active},
    {"object", Object},
    {"speed", Speed},
    {"loop", Loop},
    {"start", Start},
    {"total", Total},
    {"totalkeys", Total},
    {"addkey", AddKey},
    {"frames", Frames},
    {"position", KeyVector<&cFramerKey::position>},
    {"rotation", KeyVector<&cFramerKey::rotation>},
    {"trimangle", TrimAngle},
    {"trimpos", TrimPosition},
    {"freeangle", FreeAngle},
};

}  // namespace framer

namespace deform {

cDeform* Target(const cCommandContext* c) { return static_cast<cDeform*>(c->element); }

int Active(cCommandContext* c) {
    Target(c)->active = CommandInt(c->a[1]) != 0 ? 1 : 0;
    return 0;
}

// Sets two fields: a2 overwrites the interval even when the script only meant to change the
// object. Values 7 and 20 give object 7 and interval 20; a later "speed" changes the interval
// alone.
int Object(cCommandContext* c) {
    Target(c)->object = CommandShort(c->a[1]);
    Target(c)->interval = CommandShort(c->a[2]);
    return 0;
}

int Speed(cCommandContext* c) {
    Target(c)->interval = CommandShort(c->a[1]);
    return 0;
}

// Storing the steps also switches the effect on. No handler here writes the flag back to 0, so a
// script stills the spin with steps of 0 or stops the whole deformer with "active". Move, Blend
// and Scale follow the same pattern.
int Spin(cCommandContext* c) {
    cDeform* d = Target(c);
    for (int axis = 0; axis < 3; ++axis) d->spinStep[axis] = c->a[1 + axis];
    d->spinOn = 1;
    return 0;
}

int Move(cCommandContext* c) {
    cDeform* d = Target(c);
    for (int axis = 0; axis < 3; ++axis) d->moveStep[axis] = c->a[1 + axis];
    d->moveOn = 1;
    return 0;
}

// All four colour channels are used, which takes every number after the slot.
int Blend(cCommandContext* c) {
    cDeform* d = Target(c);
    for (int channel = 0; channel < 4; ++channel) d->colorStep[channel] = c->a[1 + channel];
    d->colorOn = 1;
    return 0;
}

// a1 to a3 are the factors for each axis, and a4 is one step shared by them.
int Scale(cCommandContext* c) {
    cDeform* d = Target(c);
    for (int axis = 0; axis < 3; ++axis) d->scaleFactors[axis] = c->a[1 + axis];
    d->scaleStep = c->a[4];
    d->scaleOn = 1;
    return 0;
}

// The object's current first surface becomes the next vertex frame; the
// frame's index is the result.
int AddFrame(cCommandContext* c) {
    c->result = StoreDeformerFrame(Target(c));
    return 0;
}

int ClearFrames(cCommandContext* c) {
    ClearDeformerFrames(Target(c));
    return 0;
}

// The keyword for Move is "position", although its numbers are steps and not a place.
const cKeyword ROWS[] = {
    {"active", Active}, {"object", Object},     {"speed", Speed},
    {"spin", Spin},     {"position", Move},     {"blend", Blend},
    {"scale", Scale},   {"addframe", AddFrame}, {"clearframes", ClearFrames},
};

}  // namespace deform

namespace fluid {

cFluide* Target(const cCommandContext* c) { return static_cast<cFluide*>(c->element); }

int Active(cCommandContext* c) {
    Target(c)->active = static_cast<uint8_t>(CommandFlag(c->a[1]));
    return 0;
}

int DefineObject(cCommandContext* c) {
    AttachFluid(Target(c), CommandInt(c->a[1]), CommandInt(c->a[2]));
    return 0;
}

// Fluids keep a full integer interval, where water narrows its own to a short. The next update is
// counted from this command.
int Speed(cCommandContext* c) {
    cFluide* f = Target(c);
    f->updateInterval = CommandInt(c->a[1]);
    f->nextUpdateTime = ClockPlus(c, f->updateInterval);
    return 0;
}

// The sources run again for duration ms from the next update.
int Duration(cCommandContext* c) {
    cFluide* f = Target(c);
    f->duration = CommandInt(c->a[1]);
    f->sourcesOn = 1;
    // With no end time set, the next update can fix it, so the full duration counts from there and
    // not from this command.
    f->sourceEndTime = 0;
    return 0;
}

int WaveTime(cCommandContext* c) {
    SetFinite(&Target(c)->wavetime, c->a[1]);
    return 0;
}

int WaveWeight(cCommandContext* c) {
    SetFinite(&Target(c)->waveweight, c->a[1]);
    return 0;
}

int AddImpulse(cCommandContext* c) {
    // A non-finite value drops the whole impulse, before anything reaches the grid. The answer is
    // still 0, so the command counts as a success.
    if (!std::isfinite(c->a[3]) || !std::isfinite(c->a[4])) return 0;
    AddFluidImpulse(Target(c), CommandInt(c->a[1]), CommandInt(c->a[2]), c->a[3], c->a[4]);
    return 0;
}

// Takes one value, a3, at the place given by a1 and a2; a4 is ignored.
int AddPerturbation(cCommandContext* c) {
    if (!std::isfinite(c->a[3])) return 0;
    AddFluidPerturbation(Target(c), CommandInt(c->a[1]), CommandInt(c->a[2]), c->a[3]);
    return 0;
}

int SortFaces(cCommandContext* c) {
    RebuildFluidTriangles(Target(c));
    return 0;
}

// Calls the update while the command runs, so the fluid's state may have moved on before the next
// command is read.
int Update(cCommandContext* c) {
    UpdateFluid(Target(c));
    return 0;
}

const cKeyword ROWS[] = {
    {"active", Active},         {"defobj", DefineObject},        {"speed", Speed},
    {"duration", Duration},     {"wavetime", WaveTime},          {"waveweight", WaveWeight},
    {"addimpulse", AddImpulse}, {"addperturb", AddPerturbation}, {"sortfaces", SortFaces},
    {"update", Update},
};

}  // namespace fluid

}  // namespace

// ExecuteCommand reaches a table through a pointer in its category row and takes both the rows and
// their count from it, so adding a row above needs no change here.
const cKeywordTable WATER_COMMANDS = KeywordTable(water::ROWS);
const cKeywordTable FRAMER_COMMANDS = KeywordTable(framer::ROWS);
const cKeywordTable DEFORM_COMMANDS = KeywordTable(deform::ROWS);
const cKeywordTable FLUID_COMMANDS = KeywordTable(fluid::ROWS);

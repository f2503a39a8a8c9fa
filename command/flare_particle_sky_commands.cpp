// Categories 4, 5 and 7: particle systems, lens flares and the sky box.
// Particles and flares address slot int(a0) and read their values from
// a1; the sky box has no index and reads from a0.
#include <cstdint>

#include "command/keyword_table.h"
#include "core/convert.h"
#include "effects/flare.h"
#include "effects/particle.h"
#include "effects/skybox.h"

namespace {

// ---- category 4, cParticle

cParticle* Particle(const cCommandContext* c) { return static_cast<cParticle*>(c->element); }

// Writes three components only. Callers with a four-part colour set the fourth themselves, and
// callers that need z mirrored negate it before the call.
void Set3(float out[3], float x, float y, float z) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// a0 has already been used to find the slot, so the flag is a1.
int ParticleActive(cCommandContext* c) {
    Particle(c)->active = CommandInt(c->a[1]) != 0 ? 1 : 0;
    return 0;
}

// The cast wraps modulo 65536 before the pool limit applies: 70000 becomes 4464, and -1 becomes
// 65535, which asks for a very large pool and not for none.
int ParticleTotal(cCommandContext* c) {
    // Taken as unsigned 16-bit, then held to the largest pool.
    SetParticleCount(Particle(c), static_cast<uint16_t>(CommandInt(c->a[1])));
    return 0;
}

// The record has no number left for alpha after the slot and three colours would be followed by
// only one more, so alpha is fixed at 1 and a4 is ignored.
int ParticleRgb1(cCommandContext* c) {
    SetStartColor(Particle(c), c->a[1], c->a[2], c->a[3], 1.0f);
    return 0;
}

// The end colour is written straight into the record, while the start colour goes through
// SetStartColor.
int ParticleRgb2(cCommandContext* c) {
    cParticle* p = Particle(c);
    Set3(p->endColor, c->a[1], c->a[2], c->a[3]);
    p->endColor[3] = 1.0f;
    return 0;
}

int ParticleSize(cCommandContext* c) {
    Particle(c)->size = c->a[1];
    return 0;
}

int ParticleTest(cCommandContext* c) {
    SetDepthTest(Particle(c), CommandInt(c->a[1]));
    return 0;
}

int ParticleBlend(cCommandContext* c) {
    Particle(c)->additive = CommandInt(c->a[1]) != 0 ? 1 : 0;
    return 0;
}

int ParticleTexture(cCommandContext* c) {
    Particle(c)->texture = CommandShort(c->a[1]);
    return 0;
}

int ParticleLife(cCommandContext* c) {
    Particle(c)->life = CommandShort(c->a[1]);
    return 0;
}

// Despite the keyword "dead", this sets whether the particles age; it removes none of them.
int ParticleDead(cCommandContext* c) {
    Particle(c)->aging = CommandFlag(c->a[1]);
    return 0;
}

// Direction and acceleration keep the sign of z, unlike the emitter position below.
int ParticleDirect(cCommandContext* c) {
    Set3(Particle(c)->direction, c->a[1], c->a[2], c->a[3]);
    return 0;
}

int ParticleAccel(cCommandContext* c) {
    Set3(Particle(c)->acceleration, c->a[1], c->a[2], c->a[3]);
    return 0;
}

int ParticleRadius(cCommandContext* c) {
    Particle(c)->radius = c->a[1];
    return 0;
}

int ParticleSpeed(cCommandContext* c) {
    Particle(c)->speed = CommandShort(c->a[1]);
    return 0;
}

int ParticleVolume(cCommandContext* c) {
    SetSpawnVolume(Particle(c), c->a[1], c->a[2], c->a[3]);
    return 0;
}

int ParticleCasual(cCommandContext* c) {
    Particle(c)->randomColor = static_cast<uint8_t>(CommandFlag(c->a[1]));
    return 0;
}

// a1 is an integer and a2 to a4 are passed on as floats, in the order given.
int ParticleSingle(cCommandContext* c) {
    EmitSingle(Particle(c), CommandInt(c->a[1]), c->a[2], c->a[3], c->a[4]);
    return 0;
}

// The sense is reversed: 0 selects world space and any other value clears it. The float itself is
// compared, with no conversion to an integer, so 0.5 clears it too.
int ParticleSpace(cCommandContext* c) {
    Particle(c)->worldSpace = c->a[1] == 0.0f ? 1 : 0;
    return 0;
}

// The slot and three integers leave one number in the record, too few for an offset. The point
// therefore starts with offset 0, 0, 0, and "offset" sets it in a second command.
int ParticleAdd(cCommandContext* c) {
    AddEmitterPoint(Particle(c), CommandInt(c->a[1]), CommandInt(c->a[2]), CommandInt(c->a[3]),
                    0.0f, 0.0f, 0.0f);
    return 0;
}

// a1 chooses the emitter point, and a2 to a4 are its offset, with z passed on as given.
int ParticleOffset(cCommandContext* c) {
    SetEmitterOffset(Particle(c), CommandInt(c->a[1]), c->a[2], c->a[3], c->a[4]);
    return 0;
}

// Stored z is the negation of the command's z: 10, 5, 30 becomes (10, 5, -30). Code that reads the
// field back has to undo this to get the script's value.
int ParticlePosition(cCommandContext* c) {
    Set3(Particle(c)->emitter, c->a[1], c->a[2], -c->a[3]);
    return 0;
}

int ParticleRotation(cCommandContext* c) {
    Set3(Particle(c)->rotation, c->a[1], c->a[2], c->a[3]);
    return 0;
}

// clang-format off
const cKeyword PARTICLE_ROWS[] = {
    {"active", ParticleActive},
    {"total", ParticleTotal},
    {"rgb1", ParticleRgb1},
    {"rgb2", ParticleRgb2},
    {"size", ParticleSize},
    {"test", ParticleTest},
    {"blend", ParticleBlend},
    {"texture", ParticleTexture},
    {"life", ParticleLife},
    {"dead", ParticleDead},
    {"direct", ParticleDirect},
    {"accel", ParticleAccel},
    {"radius", ParticleRadius},
    {"speed", ParticleSpeed},
    {"volume", ParticleVolume},
    {"casual", ParticleCasual},
    {"single", ParticleSingle},
    {"space", ParticleSpace},
    {"add", ParticleAdd},
    {"offset", ParticleOffset},
    {"position", ParticlePosition},
    {"rotation", ParticleRotation},
};
// clang-format on

// ---- category 5, cFlare

cFlare* Flare(const cCommandContext* c) { return static_cast<cFlare*>(c->element); }

// Flares follow the particles' layout, with the slot in a0 and the values from a1.
int FlareActive(cCommandContext* c) {
    Flare(c)->active = CommandInt(c->a[1]) != 0 ? 1 : 0;
    return 0;
}

int FlareTest(cCommandContext* c) {
    SetFlareOcclusion(Flare(c), CommandInt(c->a[1]));
    return 0;
}

int FlareSpeed(cCommandContext* c) {
    SetFlareFadeSpeed(Flare(c), CommandShort(c->a[1]));
    return 0;
}

// Alpha comes from a4 here, so a script that gives only three colours also overwrites alpha with
// whatever a4 holds.
int FlareColor(cCommandContext* c) {
    float* color = Flare(c)->color;
    for (int i = 0; i < 4; ++i) color[i] = c->a[1 + i];
    return 0;
}

int FlareSize(cCommandContext* c) {
    Flare(c)->size = c->a[1];
    return 0;
}

// Adds a frame through AddFlareFrame, where a particle system's "texture" replaces a single value.
// The delay that goes with the frames is set by "change".
int FlareTexture(cCommandContext* c) {
    AddFlareFrame(Flare(c), CommandShort(c->a[1]));
    return 0;
}

int FlareChange(cCommandContext* c) {
    Flare(c)->frameDelay = CommandShort(c->a[1]);
    return 0;
}

// z is negated as for the particle emitter, so the same script numbers name the same place for
// both.
int FlarePosition(cCommandContext* c) {
    Set3(Flare(c)->position, c->a[1], c->a[2], -c->a[3]);
    return 0;
}

// As with emitter points, the three integers leave no room for an offset; FlareOffset supplies it
// afterwards.
int FlareAdd(cCommandContext* c) {
    AddFlareAttachment(Flare(c), CommandInt(c->a[1]), CommandInt(c->a[2]), CommandInt(c->a[3]));
    return 0;
}

int FlareOffset(cCommandContext* c) {
    SetFlareOffset(Flare(c), CommandInt(c->a[1]), c->a[2], c->a[3], c->a[4]);
    return 0;
}

// One command replaces all four lens settings, so a script that wants to change one has to repeat
// the other three.
int FlareLens(cCommandContext* c) {
    cFlare* flare = Flare(c);
    flare->lensIntensity = c->a[1];
    flare->glare = c->a[2];
    flare->segments = CommandShort(c->a[3]);
    flare->filledGhosts = static_cast<uint8_t>(CommandFlag(c->a[4]));
    return 0;
}

// Chooses the lens type alone; the settings stored by "lens" stay as they are.
int FlareSet(cCommandContext* c) {
    Flare(c)->lensType = CommandShort(c->a[1]);
    return 0;
}

// "set" comes last: "offset" contains it.
// clang-format off
const cKeyword FLARE_ROWS[] = {
    {"active", FlareActive},
    {"test", FlareTest},
    {"speed", FlareSpeed},
    {"color", FlareColor},
    {"size", FlareSize},
    {"texture", FlareTexture},
    {"change", FlareChange},
    {"position", FlarePosition},
    {"add", FlareAdd},
    {"offset", FlareOffset},
    {"lens", FlareLens},
    {"set", FlareSet},
};
// clang-format on

// ---- category 7, cSkybox

cSkybox* Skybox(const cCommandContext* c) { return static_cast<cSkybox*>(c->element); }

// The sky box is a single record with no slot number, so its values start at a0.
int SkyActive(cCommandContext* c) {
    Skybox(c)->active = CommandInt(c->a[0]) != 0 ? 1 : 0;
    return 0;
}

// The command gives the full edge length and the record keeps half of it. The integer division
// drops the remainder: 101 gives 50, and 1 gives 0.
int SkySize(cCommandContext* c) {
    Skybox(c)->halfSize = CommandInt(c->a[0]) / 2;
    return 0;
}

int SkyRotation(cCommandContext* c) {
    Set3(Skybox(c)->rotation, c->a[0], c->a[1], c->a[2]);
    return 0;
}

// Alpha is fixed at 1, since Set3 leaves the fourth component untouched.
int SkyColor(cCommandContext* c) {
    float* color = Skybox(c)->color;
    Set3(color, c->a[0], c->a[1], c->a[2]);
    color[3] = 1.0f;
    return 0;
}

// Any other name is the base name of six sky faces; none found fails.
int SkyTextures(cCommandContext* c) { return LoadSkyboxTextures(Skybox(c), c->name) != 0 ? 0 : 1; }

// The empty keyword occurs in every name, so it catches the rest.
// clang-format off
const cKeyword SKYBOX_ROWS[] = {
    {"active", SkyActive},
    {"size", SkySize},
    {"rotation", SkyRotation},
    {"color", SkyColor},
    {"", SkyTextures},
};
// clang-format on

}  // namespace

const cKeywordTable PARTICLE_COMMANDS = KeywordTable(PARTICLE_ROWS);
const cKeywordTable FLARE_COMMANDS = KeywordTable(FLARE_ROWS);
// Because the last keyword is empty, a sky box command always finds a row, and a failure can only
// come from SkyTextures. The other rows are tried first, so a base name that contains one of their
// keywords, such as "watercolor", sets the colour and loads nothing.
const cKeywordTable SKYBOX_COMMANDS = KeywordTable(SKYBOX_ROWS);

// Categories 2, 11, 12 and 16: texture graphics (slot int(a0)), bloom, blur
// and glow (single records). Values start at a1 in all four.
#include "command/keyword_table.h"
#include "core/convert.h"
#include "core/post_effects.h"
#include "core/texgfx.h"
#include "effects/post_effects.h"
#include "effects/texgfx.h"
#include "gl/gl_extensions.h"

namespace {

// ---- category 2, cTexgfx

cTexgfx* Texgfx(const cCommandContext* c) { return static_cast<cTexgfx*>(c->element); }

int TexgfxActive(cCommandContext* c) {
    // Stored as exactly 0 or 1, whatever nonzero number was posted.
    Texgfx(c)->active = CommandInt(c->a[1]) != 0 ? 1 : 0;
    return 0;
}

int TexgfxDefineObject(cCommandContext* c) {
    cTexgfx* t = Texgfx(c);
    // The three numbers together name one place: object, surface within it, group within that.
    // They are replaced as a set, so a command must post all three even to change one.
    t->object = CommandInt(c->a[1]);
    t->surface = CommandInt(c->a[2]);
    t->group = CommandInt(c->a[3]);
    return 0;
}

int TexgfxShift(cCommandContext* c) {
    cTexgfx* t = Texgfx(c);
    t->shiftU = c->a[1];
    t->shiftV = c->a[2];
    t->shiftInterval = CommandShort(c->a[3]);
    // Posting a shift also switches it on, even when both amounts are 0; no handler in this table
    // writes 0 to shiftOn.
    t->shiftOn = 1;
    return 0;
}

// Accepted for old scripts; the texture size comes from the window.
int TexgfxSize(cCommandContext*) { return 0; }

int TexgfxAddFrame(cCommandContext* c) {
    // Frames are added one per command, so a sequence of frames is built by posting this
    // repeatedly in the wanted order.
    AddTexgfxFrame(Texgfx(c), CommandShort(c->a[1]));
    return 0;
}

int TexgfxChange(cCommandContext* c) {
    Texgfx(c)->frameDelay = CommandShort(c->a[1]);
    // Sets the delay between frames and starts the animation in one step. The frames themselves
    // come from TexgfxAddFrame.
    Texgfx(c)->animate = 1;
    return 0;
}

int TexgfxPosition(cCommandContext* c) {
    cTexgfx* t = Texgfx(c);
    // Numbers 1 to 3 go to elements 0 to 2 as posted; z keeps its sign here, unlike in the object
    // category's position command.
    for (int a = 0; a < 3; ++a) t->viewPosition[a] = c->a[1 + a];
    // Position, angle and reflect each set renderOn, so any one of them is enough to switch it on,
    // in whatever order they arrive.
    t->renderOn = 1;
    return 0;
}

int TexgfxAngle(cCommandContext* c) {
    cTexgfx* t = Texgfx(c);
    // Only the angle is replaced; a view position set earlier stays as it was.
    for (int a = 0; a < 3; ++a) t->viewAngle[a] = c->a[1 + a];
    t->renderOn = 1;
    return 0;
}

// The second number is not read.
int TexgfxReflect(cCommandContext* c) {
    cTexgfx* t = Texgfx(c);
    // With numbers 2, 9, 60 after the slot, the interval becomes 2 and the field of view 60.
    t->renderInterval = CommandShort(c->a[1]);
    t->renderFov = CommandInt(c->a[3]);
    t->renderOn = 1;
    return 0;
}

int TexgfxTarget(cCommandContext* c) {
    // Cube map support is read from gExt when the command runs, so the extensions must have been
    // looked up before then.
    SetTexgfxTarget(Texgfx(c), CommandInt(c->a[1]), gExt.offered.textureCubeMap);
    return 0;
}

// clang-format off
const cKeyword TEXGFX_ROWS[] = {
    {"active", TexgfxActive},
    {"defobj", TexgfxDefineObject},
    {"shift", TexgfxShift},
    {"size", TexgfxSize},
    {"addtex", TexgfxAddFrame},
    {"change", TexgfxChange},
    {"position", TexgfxPosition},
    {"angle", TexgfxAngle},
    {"reflect", TexgfxReflect},
    {"target", TexgfxTarget},
};
// clang-format on

// ---- category 11, cBloom

cBloom* Bloom(const cCommandContext* c) { return static_cast<cBloom*>(c->element); }

int BloomActive(cCommandContext* c) {
    // Bloom is switched through a setter, whereas blur and glow write their active field directly.
    SetBloomActive(Bloom(c), CommandFlag(c->a[1]));
    return 0;
}

int BloomColor(cCommandContext* c) {
    // The four components use up a1 to a4, so the record has no room for a further number.
    for (int i = 0; i < 4; ++i) Bloom(c)->color[i] = c->a[1 + i];
    return 0;
}

int BloomFullscreen(cCommandContext* c) {
    Bloom(c)->fullscreen = static_cast<uint8_t>(CommandFlag(c->a[1]));
    return 0;
}

int BloomSettings(cCommandContext* c) {
    cBloom* b = Bloom(c);
    // Size, numelems and offset are set together. BloomCopies and BloomOffset can later change the
    // last two singly; size has no row of its own, so changing it means posting all three again.
    b->size = CommandInt(c->a[1]);
    b->numelems = CommandInt(c->a[2]);
    b->offset = CommandInt(c->a[3]);
    return 0;
}

int BloomCopies(cCommandContext* c) {
    // Writes the same field as the second number of BloomSettings, so whichever command runs later
    // wins.
    Bloom(c)->numelems = CommandInt(c->a[1]);
    return 0;
}

int BloomOffset(cCommandContext* c) {
    Bloom(c)->offset = CommandInt(c->a[1]);
    return 0;
}

// clang-format off
const cKeyword BLOOM_ROWS[] = {
    {"active", BloomActive},
    {"color", BloomColor},
    {"fullscreen", BloomFullscreen},
    {"settings", BloomSettings},
    {"numelems", BloomCopies},
    {"offset", BloomOffset},
};
// clang-format on

// ---- category 12, cBlur

cBlur* Blur(const cCommandContext* c) { return static_cast<cBlur*>(c->element); }

int BlurActive(cCommandContext* c) {
    Blur(c)->active = static_cast<uint8_t>(CommandFlag(c->a[1]));
    return 0;
}

int BlurColor(cCommandContext* c) {
    // All four components are replaced, so a command that should change only one must repeat the
    // other three.
    for (int i = 0; i < 4; ++i) Blur(c)->color[i] = c->a[1 + i];
    return 0;
}

int BlurDuration(cCommandContext* c) {
    // The duration is kept as an integer, unlike the colour and scale, which stay floats.
    Blur(c)->duration = CommandInt(c->a[1]);
    return 0;
}

int BlurScale(cCommandContext* c) {
    // The two factors are independent, so an even scale needs the same number posted twice.
    Blur(c)->scale[0] = c->a[1];
    Blur(c)->scale[1] = c->a[2];
    return 0;
}

// clang-format off
const cKeyword BLUR_ROWS[] = {
    {"active", BlurActive},
    {"color", BlurColor},
    {"duration", BlurDuration},
    {"scale", BlurScale},
};
// clang-format on

// ---- category 16, cGlow

cGlow* Glow(const cCommandContext* c) { return static_cast<cGlow*>(c->element); }

int GlowActive(cCommandContext* c) {
    Glow(c)->active = static_cast<uint8_t>(CommandFlag(c->a[1]));
    return 0;
}

int GlowColor(cCommandContext* c) {
    cGlow* g = Glow(c);
    // Unlike bloom and blur, glow keeps its fourth component in a separate field, so the loop
    // stops at three and a4 goes to alpha.
    for (int i = 0; i < 3; ++i) g->color[i] = c->a[1 + i];
    g->alpha = c->a[4];
    return 0;
}

int GlowSettings(cCommandContext* c) {
    cGlow* g = Glow(c);
    // The same number order as BloomSettings: 8, 4, 2 gives size 8, numelems 4 and offset 2.
    g->size = CommandInt(c->a[1]);
    g->numelems = CommandInt(c->a[2]);
    g->offset = CommandInt(c->a[3]);
    return 0;
}

int GlowCopies(cCommandContext* c) {
    Glow(c)->numelems = CommandInt(c->a[1]);
    return 0;
}

int GlowOffset(cCommandContext* c) {
    // Leaves size and numelems alone; a later "settings" command overwrites this value.
    Glow(c)->offset = CommandInt(c->a[1]);
    return 0;
}

// clang-format off
const cKeyword GLOW_ROWS[] = {
    {"active", GlowActive},
    {"color", GlowColor},
    {"settings", GlowSettings},
    {"numelems", GlowCopies},
    {"offset", GlowOffset},
};
// clang-format on

}  // namespace

// These four tables are built from constant rows by a constexpr function, so they are ready before
// any dynamic initializer runs. Each must be paired with the rows of its own record type, because
// the handlers cast the element without a check.
const cKeywordTable TEXGFX_COMMANDS = KeywordTable(TEXGFX_ROWS);
const cKeywordTable BLOOM_COMMANDS = KeywordTable(BLOOM_ROWS);
const cKeywordTable BLUR_COMMANDS = KeywordTable(BLUR_ROWS);
const cKeywordTable GLOW_COMMANDS = KeywordTable(GLOW_ROWS);

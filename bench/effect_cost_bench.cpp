// What each effect costs, as a multiple of one plain frame of a fixed
// scene: the demonstration seeded with 7 (the room, its light and 256
// bouncing cubes), mono, 600 x 400, with a 64 x 64 grid lying on the floor
// for the surface effects. Each case adds one effect to that scene and
// draws frames with it switched off and on in turn, so that both see the
// same scene and the same machine load; the cost is the median over the
// pairs of the frame with the effect over the frame without, less one.
// Afterwards GL must hold its resting state. Needs a GL context (run under
// Xvfb).
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "app/main_loop.h"
#include "command_lines.h"
#include "core/flare.h"
#include "core/fluid.h"
#include "core/object.h"
#include "core/particle.h"
#include "core/post_effects.h"
#include "core/scene.h"
#include "core/texgfx.h"
#include "core/water.h"
#include "effects/post_effects.h"
#include "bench_engine.h"
#include "gl/gl_state.h"

namespace {

enum eEffect : int {
    NO_EFFECT = 0,  // both frames plain: the measurement's own spread
    SHADOWS,
    MIRROR,           // a view rendered into a 2D texture every frame
    CUBE_REFLECTION,  // six views into a cube map every frame
    WATER,
    FLUID,
    PARTICLES,
    FLARE,
    BLUR,
    GLOW,
    BLOOM,
    FOG,
    EMBOSS,
    NORMAL_MAP,
    SPHERE_MAP,
    CUBE_MAP,
    ARB_PROGRAM,
    GLSL_PROGRAM,
    EFFECTS,
};

const char* const EFFECT_NAMES[EFFECTS] = {
    "none",       "shadows",  "mirror",      "cube reflection", "water", "fluid",  "particles",
    "flare",      "blur",     "glow",        "bloom",           "fog",   "emboss", "normal map",
    "sphere map", "cube map", "ARB program", "GLSL program"};

constexpr int FIRST_CUBE = 3;  // slots 0..2 hold the room
constexpr int FLOOR = 0;       // always in view: the reflections are drawn on it

struct cEffectCase {
    cScene* scene;
    int effect;
    int grid;             // object slot of the grid on the floor
    int32_t program;      // program of the program cases
    int32_t first, last;  // cube slots
};

int32_t Answer(cScene* scene, const char* line) {
    int32_t result = 0;
    return RunCommandLine(scene, line, &result) ? result : -1;
}

// The grid every case draws, plain, on the floor.
int AddGrid(cScene* scene) {
    const int32_t grid = Answer(scene, "load grid64");
    if (grid < 0) return -1;
    RunCommandf(scene, nullptr, "object position %d 0 55 0", grid);
    RunCommandf(scene, nullptr, "object diffuse %d 0.2 0.35 0.5", grid);
    RunCommandf(scene, nullptr, "object active %d 1", grid);
    return grid;
}

// Every cube gets texture in one slot.
void GiveCubes(const cEffectCase& c, int32_t texture, int slot) {
    for (int i = c.first; i <= c.last; ++i)
        RunCommandf(c.scene, nullptr, "object deftex %d %d %d", i, texture, slot);
}

// Builds the effect, switched on. Answers false when the data or the
// driver lacks what it needs.
bool MakeEffect(cEffectCase* c) {
    cScene* s = c->scene;
    switch (c->effect) {
        case NO_EFFECT: return true;
        case SHADOWS:
            RunCommandLine(s, "light position 0 900 3200 -1200");
            for (int i = c->first; i <= c->last; ++i) {
                int32_t shadow = -1;
                if (!RunCommandf(s, &shadow, "new cShadow %d -1", i) || shadow < 0) return false;
                RunCommandf(s, nullptr, "shadow active %d", shadow);
            }
            return true;
        case MIRROR:
        case CUBE_REFLECTION: {
            int32_t texgfx = -1;
            if (!RunCommandf(s, &texgfx, "new cTexgfx %d", FLOOR) || texgfx < 0) return false;
            if (c->effect == MIRROR) {
                const int32_t target = Answer(s, "load fxmirror");
                if (target <= 0) return false;
                RunCommandf(s, nullptr, "object texture %d %d", FLOOR, target);
                RunCommandf(s, nullptr, "texgfx reflect %d 0 0 60", texgfx);
            } else {
                const int32_t shiny = Answer(s, "load fxshiny");  // brings its cube map
                if (shiny < 0 || !s->objects[shiny] || s->objects[shiny]->cubeMap == 0)
                    return false;
                s->objects[FLOOR]->cubeMap = s->objects[shiny]->cubeMap;
                const int32_t env = Answer(s, "load fxmirror");
                RunCommandf(s, nullptr, "object deftex %d %d 1", FLOOR, env);
                RunCommandf(s, nullptr, "texgfx target %d 999", texgfx);
                RunCommandf(s, nullptr, "texgfx reflect %d 0 0 -1", texgfx);
            }
            RunCommandf(s, nullptr, "texgfx active %d 1", texgfx);
            return true;
        }
        case WATER:
            RunCommandf(s, nullptr, "new cWater %d", c->grid);
            RunCommandLine(s, "water speed 0 10 60");
            RunCommandLine(s, "water wave 0 0 25 0.02");
            RunCommandLine(s, "water coord 0 -1 -1");
            return RunCommandLine(s, "water active 0 1") && s->waters[0];
        case FLUID:
            RunCommandf(s, nullptr, "new cFluide %d", c->grid);
            RunCommandLine(s, "fluid addimpulse 0 20 18 12 40");
            RunCommandLine(s, "fluid addimpulse 0 42 44 12 55");
            RunCommandLine(s, "fluid speed 0 10");
            return RunCommandLine(s, "fluid active 0 1") && s->fluids[0];
        case PARTICLES: {
            const int32_t spark = Answer(s, "load fx_spark");
            RunCommandLine(s, "new cParticle -1");
            if (!s->particles[0] || spark <= 0) return false;
            RunCommandLine(s, "particle total 0 500");
            RunCommandf(s, nullptr, "particle texture 0 %d", spark);
            RunCommandLine(s, "particle position 0 0 60 0");
            RunCommandLine(s, "particle volume 0 6 0 6");
            RunCommandLine(s, "particle radius 0 4");
            RunCommandLine(s, "particle direct 0 0 17 0");
            RunCommandLine(s, "particle accel 0 0 -0.6 0");
            RunCommandLine(s, "particle life 0 60");
            RunCommandLine(s, "particle size 0 9");
            RunCommandLine(s, "particle speed 0 20");
            return RunCommandLine(s, "particle active 0 1");
        }
        case FLARE: {
            const int32_t sprite = Answer(s, "load fx_sunflare");
            RunCommandLine(s, "new cFlare -1");
            if (!s->flares[0] || sprite <= 0) return false;
            RunCommandf(s, nullptr, "flare texture 0 %d", sprite);
            RunCommandLine(s, "flare position 0 0 200 0");  // over the middle of the room
            RunCommandLine(s, "flare size 0 400");
            RunCommandLine(s, "flare color 0 1 0.9 0.7 1");
            RunCommandLine(s, "flare lens 0 0.45 0.25 24 1");
            RunCommandLine(s, "flare set 0 0");
            return RunCommandLine(s, "flare active 0 1");
        }
        case BLUR:
            RunCommandLine(s, "new cBlur");
            RunCommandLine(s, "blur active 0 1");
            return s->blur != nullptr;
        case GLOW:
            RunCommandLine(s, "new cGlow");
            RunCommandLine(s, "glow active 0 1");
            return s->glow != nullptr;
        case BLOOM:
            RunCommandLine(s, "new cBloom");
            RunCommandLine(s, "bloom active 0 1");
            return s->bloom != nullptr && s->bloom->active;
        case FOG: return RunCommandLine(s, "scene fogrange 500 4000");
        case EMBOSS: {
            // The pair: heights, then their inverse in the next slot.
            const int32_t bump = Answer(s, "load pass_bump");
            if (bump <= 0 || Answer(s, "load pass_bump_inv") != bump + 1) return false;
            GiveCubes(*c, bump, TEXTURE_SLOT_BUMP);
            return true;
        }
        case NORMAL_MAP: {
            const int32_t normal = Answer(s, "load pass_normal");
            if (normal <= 0) return false;
            GiveCubes(*c, normal, TEXTURE_SLOT_NORMAL_MAP);
            return true;
        }
        case SPHERE_MAP:
        case CUBE_MAP: {
            const int32_t env = Answer(s, "load pass_sky");
            if (env <= 0) return false;
            GiveCubes(*c, env, TEXTURE_SLOT_ENVIRONMENT);
            if (c->effect == CUBE_MAP) {
                const int32_t orb = Answer(s, "load pass_orb_cube");  // brings its cube map
                if (orb < 0 || !s->objects[orb] || s->objects[orb]->cubeMap == 0) return false;
                for (int i = c->first; i <= c->last; ++i)
                    s->objects[i]->cubeMap = s->objects[orb]->cubeMap;
            }
            return true;
        }
        case ARB_PROGRAM:
            c->program = Answer(s, "load pass_arb");
            return c->program >= 0 && s->programsAvailable;
        case GLSL_PROGRAM: c->program = Answer(s, "load pass_glsl"); return c->program >= 0;
        default: return false;
    }
}

void SwitchEffect(const cEffectCase& c, int on) {
    cScene* s = c.scene;
    const uint8_t flag = static_cast<uint8_t>(on);
    switch (c.effect) {
        case SHADOWS: s->shadowsEnabled = flag; break;
        case MIRROR:
        case CUBE_REFLECTION:
            s->texgfxs[0]->active = flag;
            s->texgfxs[0]->nextRenderTime = static_cast<int32_t>(s->frameClock);  // due now
            break;
        case WATER: s->waters[0]->active = flag; break;
        case FLUID: s->fluids[0]->active = flag; break;
        case PARTICLES: s->particles[0]->active = flag; break;
        case FLARE: s->flares[0]->active = flag; break;
        case BLUR: s->blur->active = flag; break;
        case GLOW: s->glow->active = flag; break;
        case BLOOM: SetBloomActive(s->bloom, on); break;
        case FOG: RunCommandLine(s, on ? "scene fogrange 500 4000" : "scene fogrange 0 0"); break;
        case EMBOSS: s->bumpMaps = flag; break;
        case NORMAL_MAP: s->normalMaps = flag; break;
        case SPHERE_MAP:
        case CUBE_MAP: s->environmentMaps = flag; break;
        case ARB_PROGRAM:
        case GLSL_PROGRAM:
            for (int i = c.first; i <= c.last; ++i) {
                int32_t* program = c.effect == ARB_PROGRAM ? &s->objects[i]->fragmentProgram
                                                           : &s->objects[i]->glslProgram;
                *program = on ? c.program : -1;
            }
            break;
        default: break;
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

void BM_EffectCost(benchmark::State& state) {
    if (!StartBenchEngine(state, 600, 400, 1, 7)) return;
    cEffectCase c = {gScene,          static_cast<int>(state.range(0)), -1, -1, FIRST_CUBE,
                     FIRST_CUBE + 255};
    state.SetLabel(EFFECT_NAMES[c.effect]);
    c.grid = AddGrid(c.scene);
    if (c.grid < 0 || c.scene->objectCount <= c.last || !MakeEffect(&c)) {
        state.SkipWithError("the data folder or the driver lacks what the effect needs");
        ShutdownEngine();
        return;
    }
    // The cubes fall; caches and the driver's shader variants fill both ways.
    for (int i = 0; i < 10; ++i) {
        SwitchEffect(c, i % 2);
        TimeFrame();
    }
    std::vector<double> plain, with, ratio;
    for (auto _ : state) {
        SwitchEffect(c, 0);
        plain.push_back(TimeFrame());
        SwitchEffect(c, c.effect != NO_EFFECT);
        with.push_back(TimeFrame());
        if (plain.back() > 0.0) ratio.push_back(with.back() / plain.back());
    }
    char what[256] = "";
    if (!CheckRestingGLState(what, sizeof what)) state.SkipWithError(what);
    // Medians: a frame the shared machine holds up says nothing of the effect.
    if (!ratio.empty()) {
        state.counters["ms_plain"] = Median(plain);
        state.counters["ms_with"] = Median(with);
        // The effect's own cost in plain frames, pair by pair.
        state.counters["cost_in_plain_frames"] = Median(ratio) - 1.0;
    }
    ShutdownEngine();
}
BENCHMARK(BM_EffectCost)
    ->DenseRange(NO_EFFECT, EFFECTS - 1)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

// One read of the clock the main loop times its passes with: a frame
// reads it twice per timed pass (about 20 times in stereo).
void BM_PassClockRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
BENCHMARK(BM_PassClockRead);

}  // namespace

// Particle systems: billboard particles from an emitter point or object
// vertices, drawn in the additive pass.
#include "effects/particle.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/object.h"
#include "core/scene.h"
#include "core/step_due.h"
#include "effects/attachments.h"
#include "gl/gl_draw.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "scene/object.h"
#include "scene/render.h"

namespace {

// Runs particle systems and draws each particle as a quad facing the viewer. DrawParticleSystem
// sets the GL state, and UpdateParticles then gives birth to or advances the particles and writes
// their quads into client arrays, which DrawPool draws. The emitter is a fixed point or, through
// DrawOnObject, each attached vertex in turn, with one pool shared by all of them. The timer is
// only tested during updates and moves on after the last one. A remaining count of 0 marks a
// particle due for rebirth.
constexpr float CORNER_TEX_COORDS[8] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f};

// A spawn size that keeps the divisor positive: below 0, NaN and infinity
// count as 0, and the box stays within what an int holds.
float UsableVolume(float v) {
    // The negated comparison also catches NaN, which fails every ordering test.
    if (!(v > 0.0f) || std::isinf(v)) return 0.0f;
    return v < 1.0e9f ? v : 1.0e9f;
}

int RandomBelow(int n) { return n > 0 ? std::rand() % n : 0; }

// A life of 0 or less would divide by zero; such a system lives one tick.
int32_t NewLife(const cParticle* system) {
    // A life of 5 gives 1 to 5. The result is never 0, which StartColourRun needs for its
    // division.
    return RandomBelow(system->life > 0 ? system->life : 1) + 1;
}

// Needs remaining to be set first. From 1 to 0 over 4 ticks the step is -0.25, so with an aging of
// 1 the end colour is reached as the life runs out.
void StartColourRun(const cParticle* system, cParticleState* p) {
    for (int c = 0; c < 4; ++c) {
        p->colour[c] = system->startColor[c];
        p->colourStep[c] =
            (system->endColor[c] - system->startColor[c]) / static_cast<float>(p->remaining);
    }
}

// Overwrites the system's own start colour, so it must run before StartColourRun copies it into
// the particle.
void DrawRandomStartColor(cParticle* system) {
    for (int c = 0; c < 3; ++c) system->startColor[c] = RandomBelow(101) / 100.0f;
    system->startColor[3] = 1.0f;
}

void Rebirth(cParticle* system, cParticleState* p) {
    p->remaining = NewLife(system);
    if (system->randomColor) DrawRandomStartColor(system);
    // In single mode EmitSingle places the particles, so a rebirth only renews the life count and
    // leaves position and motion alone.
    if (system->singleMode) return;
    StartColourRun(system, p);
    for (int a = 0; a < 3; ++a) p->drift[a] = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float v = UsableVolume(system->volume[a]);
        // Offsets are whole numbers centred on the emitter: a volume of 4 draws 0 to 4 and shifts
        // by -2, giving -2 to 2. A volume of 0 puts the particle on the emitter.
        const int spread = static_cast<int>(v + 1.0f);
        p->position[a] = static_cast<float>(RandomBelow(spread)) + system->emitter[a] - v * 0.5f;
    }
    // Each axis gets a factor from -1.0 to 0.98 in steps of 0.02, times radius.
    for (int a = 0; a < 3; ++a) p->velocity[a] = (RandomBelow(100) / 50.0f - 1.0f) * system->radius;
}

void Advance(const cParticle* system, cParticleState* p) {
    p->remaining -= system->aging;
    // Aging only counts down; a count that went below zero waits for rebirth.
    if (p->remaining < 0) p->remaining = 0;
    for (int a = 0; a < 3; ++a) {
        // Uses the drift from before this tick: an acceleration of 1 adds 0, 1 and then 2 to the
        // first three moves.
        p->position[a] += p->velocity[a] + system->direction[a] + p->drift[a];
        p->drift[a] += system->acceleration[a];
    }
    for (int c = 0; c < 4; ++c) p->colour[c] += p->colourStep[c];
}

// Each particle owns 12 vertex floats and 16 colour floats, so particle 3 starts at 36 and 48. The
// corner order must match CORNER_TEX_COORDS.
void WriteQuad(cParticle* system, int i, const float A[3], const float D[3]) {
    const cParticleState& p = system->particles[i];
    float* v = system->vertices + i * 12;
    for (int a = 0; a < 3; ++a) {
        v[0 + a] = p.position[a] - A[a] + D[a];
        v[3 + a] = p.position[a] + A[a] + D[a];
        v[6 + a] = p.position[a] + A[a] - D[a];
        v[9 + a] = p.position[a] - A[a] - D[a];
    }
    float* c = system->colors + i * 16;
    for (int corner = 0; corner < 4; ++corner) std::memcpy(c + corner * 4, p.colour, 16);
}

// Right and up billboard vectors from the current modelview matrix.
void BillboardVectors(float size, float A[3], float D[3]) {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int a = 0; a < 3; ++a) {
        A[a] = size * m[a * 4 + 0];
        D[a] = size * m[a * 4 + 1];
    }
}

void DrawPool(cParticle* system) {
    // activated can exceed count after SetParticleCount shrinks the pool, so the smaller one
    // limits the draw.
    const int drawn = system->activated < system->count ? system->activated : system->count;
    if (drawn <= 0) return;
    DrawArrays(GL_QUADS, 0, drawn * 4);
    system->scene->trianglesDrawn += drawn * 2;
}

// The matrix is stored by columns and the point has an implied w of 1, so the translation in
// m[12..14] applies.
void TransformPoint(const float m[16], const float p[3], float out[3]) {
    for (int a = 0; a < 3; ++a)
        out[a] = m[a] * p[0] + m[4 + a] * p[1] + m[8 + a] * p[2] + m[12 + a];
}

// Updates and draws the whole pool once per usable point. With three points, a due tick advances
// the particles three times, and those reborn during a pass start at that pass's emitter.
void DrawOnObject(cParticle* system, cObject* object) {
    if (!object->inView || !object->active) return;
    // In world space the object's matrix is applied to the emitter only, so particles already born
    // do not follow the object. Otherwise the whole pool moves with it.
    if (!system->worldSpace) ApplyDrawTransform(object);
    float A[3], D[3];
    BillboardVectors(system->size, A, D);
    const int points = AttachmentsInUse(system->emitterPointCount, MAX_EMITTER_POINTS);
    for (int i = 0; i < points; ++i) {
        const cEmitterPoint& point = system->emitterPoints[i];
        const cSurface* surface = AttachedSurface(object, point.surface, point.vertex);
        if (!surface) continue;
        // A point on a surface out of view keeps the emitter where it was;
        // the pool still advances and draws once for it.
        if (surface->inView) {
            const float* vertex = surface->positions + point.vertex * 3;
            float local[3];
            for (int a = 0; a < 3; ++a) local[a] = vertex[a] + system->emitterOffsets[i][a];
            if (system->worldSpace) {
                TransformPoint(object->matrix, local, system->emitter);
            } else {
                std::memcpy(system->emitter, local, sizeof local);
            }
        }
        UpdateParticles(system, A, D);
        DrawPool(system);
    }
    // Matches the transform applied above, which happens only outside world space.
    if (!system->worldSpace) glPopMatrix();
}

GLuint TextureName(const cScene* scene, int id) {
    if (id < 0 || id >= MAX_TEXTURES || !scene->textures[id].inUse) return 0;
    return scene->textures[id].glName;
}

}  // namespace

cParticle* NewParticleSystem(cScene* scene) {
    cParticle* system = new cParticle();
    system->scene = scene;
    system->nextTick = static_cast<int32_t>(scene->frameClock + 10);
    SetParticleCount(system, DEFAULT_PARTICLE_COUNT);
    return system;
}

void FreeParticleSystem(cParticle* system) {
    system->active = 0;
    FreeParticleArrays(system);
    delete system;
}

// Clearing the pointers makes a second call harmless and lets other methods test particles for an
// empty pool.
void FreeParticleArrays(cParticle* system) {
    std::free(system->particles);
    std::free(system->vertices);
    std::free(system->texCoords);
    std::free(system->colors);
    system->particles = nullptr;
    system->vertices = nullptr;
    system->texCoords = nullptr;
    system->colors = nullptr;
}

// The old pool is dropped, not copied. count stays 0 until all four arrays exist, so a failed
// allocation leaves an empty system that draws nothing.
int SetParticleCount(cParticle* system, int n) {
    FreeParticleArrays(system);
    system->count = 0;
    if (n > MAX_PARTICLE_COUNT) n = MAX_PARTICLE_COUNT;
    if (n <= 0) return 0;
    const size_t entries = static_cast<size_t>(n);
    // Zeroed states have remaining 0, so each particle goes through Rebirth the first time it is
    // reached.
    system->particles = static_cast<cParticleState*>(std::calloc(entries, sizeof(cParticleState)));
    system->vertices = static_cast<float*>(std::calloc(entries * 12, sizeof(float)));
    system->texCoords = static_cast<float*>(std::malloc(entries * 8 * sizeof(float)));
    system->colors = static_cast<float*>(std::calloc(entries * 16, sizeof(float)));
    if (!system->particles || !system->vertices || !system->texCoords || !system->colors) {
        LogMessage(LOG_ERROR, "particle system: no memory for a pool of %d particles", n);
        FreeParticleArrays(system);
        return 0;
    }
    for (size_t i = 0; i < entries; ++i)
        std::memcpy(system->texCoords + i * 8, CORNER_TEX_COORDS, sizeof CORNER_TEX_COORDS);
    // The cast holds only while MAX_PARTICLE_COUNT fits in 16 bits.
    system->count = static_cast<int16_t>(n);
    return n;
}

void SetStartColor(cParticle* system, float r, float g, float b, float a) {
    const float colour[4] = {r, g, b, a};
    std::memcpy(system->startColor, colour, sizeof colour);
    // With aging, particles pick up the new colour at their next rebirth. Without it their lives
    // do not run out, so the colour is written into them directly.
    if (system->aging != 0) return;
    for (int i = 0; i < system->count; ++i)
        std::memcpy(system->particles[i].colour, colour, sizeof colour);
}

int AddEmitterPoint(cParticle* system, int32_t object, int32_t surface, int32_t vertex, float ox,
                    float oy, float oz) {
    // The last entry of the arrays is never filled: a system holds 998 points.
    const float offset[3] = {ox, oy, oz};
    const int count =
        AppendAttachment(system->emitterPoints, system->emitterOffsets, &system->emitterPointCount,
                         MAX_EMITTER_POINTS - 1, surface, vertex, offset);
    // All points share one object slot, so a point on another object moves the earlier points
    // there as well.
    if (count) system->object = object;
    return count;
}

int SetEmitterOffset(cParticle* system, int32_t index, float x, float y, float z) {
    return SetAttachmentOffset(system->emitterOffsets, MAX_EMITTER_POINTS, index, x, y, z);
}

// Switches the whole system to single mode, and nothing here switches it back. The particle is
// drawn only once UpdateParticles has activated its slot.
int EmitSingle(cParticle* system, int32_t index, float dx, float dy, float dz) {
    if (index < 0 || index >= system->count || !system->particles) return 0;
    system->singleMode = 1;
    cParticleState* p = &system->particles[index];
    const float d[3] = {dx, dy, dz};
    for (int a = 0; a < 3; ++a) {
        p->position[a] = system->emitter[a] + d[a];
        p->drift[a] = 0.0f;
    }
    // A life above 0 keeps the next update from treating the particle as due for rebirth, and the
    // colour run divides by it.
    p->remaining = NewLife(system);
    if (system->randomColor) DrawRandomStartColor(system);
    StartColourRun(system, p);
    return 1;
}

// Only stores the setting; the one-argument SetDepthTest used while drawing is the GL state call.
void SetDepthTest(cParticle* system, int32_t v) {
    if (v == 0 || v == 1) system->depthTest = v;
}

void SetSpawnVolume(cParticle* system, float x, float y, float z) {
    const float v[3] = {x, y, z};
    // The arguments are half extents: 3 is stored as 6, and births then fall from -3 to 3 around
    // the emitter.
    for (int a = 0; a < 3; ++a) system->volume[a] = UsableVolume(2.0f * v[a]);
}

void UpdateParticles(cParticle* system, const float A[3], const float D[3]) {
    if (!system->particles) return;
    const int32_t entry = system->activated;
    // Tested without moving the timer, so each emitter point in one draw gets the same answer.
    const int tickDue =
        IsStepDue(system->nextTick, system->scene->frameClock, STEP_ON_REACHING);
    for (int i = 0; i < system->count; ++i) {
        // Brings the pool in gradually. With an activationStep of 10 the first call reaches
        // particles 0 to 10, so 11 are active, and the next call makes it 22.
        if (system->activated < system->count && i > entry + system->activationStep) break;
        system->activated = i + 1;
        cParticleState* p = &system->particles[i];
        // Rebirth does not wait for a tick, and a newborn is not advanced in the same call.
        if (p->remaining == 0) {
            Rebirth(system, p);
        } else if (tickDue) {
            Advance(system, p);
        }
        // Written even when no tick is due, because the billboard vectors follow the viewer.
        WriteQuad(system, i, A, D);
    }
}

int DrawParticleSystem(cParticle* system) {
    if (!system || !system->active) return 0;
    cScene* s = system->scene;
    cObject* object = nullptr;
    if (system->object != -1) {
        // An emitter on an object that is gone or out of the table draws nothing.
        if (system->object < 0 || system->object >= MAX_SLOTS) return 0;
        object = s->objects[system->object];
        if (!object) return 0;
    }
    if (!system->particles || system->count <= 0) return 0;
    if (system->depthTest != 1) {
        if (!object && !PointInFrustum(system->emitter)) return 0;
        SetDepthTest(0);
    }
    const GLuint texture = TextureName(s, system->texture);
    SetTexturing2D(texture ? 1 : 0);
    if (texture) BindTexture2D(texture);
    // The pass blends additively; a system with additive 0 uses ordinary alpha blending, undone at
    // the end.
    if (system->additive == 0) SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    SetClientArrays(CLIENT_VERTICES | CLIENT_TEX_COORDS | CLIENT_COLORS);
    // GL reads these arrays at the draw call, so UpdateParticles may fill them afterwards, but
    // they must not be reallocated before the pool is drawn.
    glVertexPointer(3, GL_FLOAT, 0, system->vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, system->texCoords);
    glColorPointer(4, GL_FLOAT, 0, system->colors);
    glPushMatrix();
    if (!object) {
        glPushMatrix();
        // The rotation comes before BillboardVectors, so positions turn while each quad still
        // faces the viewer.
        glRotatef(system->rotation[0], 1, 0, 0);
        glRotatef(system->rotation[1], 0, 1, 0);
        glRotatef(system->rotation[2], 0, 0, 1);
        float A[3], D[3];
        BillboardVectors(system->size, A, D);
        UpdateParticles(system, A, D);
        DrawPool(system);
        glPopMatrix();
    } else {
        DrawOnObject(system, object);
    }
    // Moves the timer only now, after each emitter point has used the same tick.
    StepDue(&system->nextTick, s->frameClock, system->speed, STEP_ON_REACHING);
    glPopMatrix();
    SetClientArrays(0);

    // Puts back the state of the additive pass, which the next system starts from.
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE);
    SetDepthWrites(0);
    SetDepthTest(1);
    SetTexturing2D(1);
    return system->count;
}

void DrawParticleSystems(cScene* scene) {
    for (int i = 0; i < scene->particleCount && i < MAX_SLOTS; ++i) {
        if (scene->particles[i]) DrawParticleSystem(scene->particles[i]);
    }
}

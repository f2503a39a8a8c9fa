// Lens flares: sprites at positions or object vertices, with ghosts.
#include "effects/flare.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "core/object.h"
#include "core/scene.h"
#include "core/step_due.h"
#include "effects/attachments.h"
#include "gl/gl_draw.h"
#include "gl/gl_state.h"
#include "platform/platform.h"
#include "scene/object.h"
#include "scene/render.h"

namespace {

// Draws lens flares: a sprite that faces the viewer and, when the lens intensity is not zero, a
// tint over the whole view and a row of ghost circles. DrawFlares walks the slots and DrawFlare
// sets up one flare, then follows either its own position or, through DrawAttached, each attached
// vertex. Both paths store the point in position and the alpha in color[3] before DrawWithLens,
// because the helpers below read them from the record. Sprite axes and projection come from the
// current GL matrices, so any object transform must be applied first.
constexpr float TWO_PI = 6.2831855f;
constexpr int LENS_TYPES = 6;

// How a ghost is drawn: as the flare says, or forced to a ring or a disc.
enum cGhostStyle : int { GHOST_AS_SET = -1, GHOST_RING = 0, GHOST_DISC = 1 };

// One circle of a lens pattern, scaled at draw time. The factor k runs along the line from the
// flare through the screen centre: 1 is the flare itself, 0 the centre, negative the far side. A
// flare at x = 0.5 puts a ghost with k = -0.4 at x = -0.2.
struct cGhost {
    float k;       // position factor along the line through the centre
    float rad;     // radius factor
    float rgb[3];  // negative red: the flare's own colour
    int style;
};

// Entries using this give red only; green and blue become 0 and are not read, since DrawLensEffect
// tests red alone before choosing the flare's colour.
constexpr float FLARE_RGB = -1.0f;

// clang-format off
constexpr cGhost TYPE_1[] = {
    {0.6f, 0.3f, {1.0f, 0.3f, 0.3f}, GHOST_AS_SET}, {0.3f, 0.6f, {0.8f, 0.8f, 0.3f}, GHOST_AS_SET},
    {-0.1f, 0.4f, {0.3f, 1.0f, 0.3f}, GHOST_AS_SET}, {-0.4f, 0.2f, {0.3f, 0.8f, 0.8f}, GHOST_AS_SET},
    {-0.7f, 0.5f, {0.3f, 0.3f, 1.0f}, GHOST_AS_SET}, {-0.9f, 0.5f, {0.8f, 0.3f, 0.8f}, GHOST_AS_SET},
    {1.4f, 0.2f, {0.3f, 0.3f, 0.8f}, GHOST_AS_SET}, {1.8f, 0.4f, {0.3f, 0.3f, 0.8f}, GHOST_AS_SET},
};
constexpr cGhost TYPE_2[] = {
    {0.5f, 0.6f, {0.2f, 0.8f, 1.0f}, GHOST_AS_SET}, {-0.1f, 0.3f, {0.2f, 0.8f, 1.0f}, GHOST_AS_SET},
    {-0.5f, 0.3f, {0.2f, 0.8f, 1.0f}, GHOST_AS_SET}, {-0.9f, 0.6f, {0.2f, 0.8f, 1.0f}, GHOST_AS_SET},
    {1.2f, 0.3f, {0.2f, 0.8f, 1.0f}, GHOST_AS_SET}, {1.4f, 0.6f, {0.2f, 0.8f, 1.0f}, GHOST_AS_SET},
    {0.7f, 0.3f, {1.0f, 1.0f, 0.5f}, GHOST_AS_SET}, {-1.1f, 0.3f, {1.0f, 1.0f, 0.5f}, GHOST_AS_SET},
    {-1.0f, 1.0f, {1.0f, 1.0f, 0.4f}, GHOST_AS_SET},
};
// Unlike types 1, 2 and 4, this table and TYPE_5 fix ring or disc for each ghost, so the flare's
// own setting has no say in them.
constexpr cGhost TYPE_3[] = {
    {-1.0f, 0.6f, {FLARE_RGB}, GHOST_RING}, {-0.8f, 0.4f, {FLARE_RGB}, GHOST_RING},
    {-0.6f, 0.6f, {FLARE_RGB}, GHOST_DISC}, {0.4f, 0.6f, {FLARE_RGB}, GHOST_RING},
    {0.2f, 0.8f, {FLARE_RGB}, GHOST_RING}, {0.3f, 0.6f, {FLARE_RGB}, GHOST_DISC},
    {1.2f, 0.4f, {FLARE_RGB}, GHOST_RING},
};
constexpr cGhost TYPE_4[] = {
    {0.7f, 0.2f, {FLARE_RGB}, GHOST_AS_SET}, {0.4f, 0.4f, {FLARE_RGB}, GHOST_AS_SET},
    {0.2f, 0.5f, {FLARE_RGB}, GHOST_AS_SET}, {-0.2f, 0.3f, {FLARE_RGB}, GHOST_AS_SET},
    {-0.6f, 0.4f, {FLARE_RGB}, GHOST_AS_SET}, {-0.8f, 0.6f, {FLARE_RGB}, GHOST_AS_SET},
    {-1.2f, 0.3f, {FLARE_RGB}, GHOST_AS_SET},
};
constexpr cGhost TYPE_5[] = {
    {-1.0f, 1.0f, {0.4f, 0.4f, 0.6f}, GHOST_RING}, {-0.6f, 0.5f, {0.3f, 0.5f, 0.2f}, GHOST_RING},
    {-0.3f, 0.4f, {0.0f, 0.0f, 1.0f}, GHOST_DISC}, {-0.25f, 0.2f, {0.3f, 0.5f, 0.2f}, GHOST_RING},
    {0.0f, 0.4f, {0.7f, 0.5f, 0.2f}, GHOST_RING}, {0.1f, 0.6f, {0.7f, 0.5f, 0.2f}, GHOST_DISC},
    {0.2f, 0.1f, {0.7f, 0.5f, 0.2f}, GHOST_RING}, {0.5f, 0.2f, {0.7f, 0.5f, 0.2f}, GHOST_RING},
    {0.7f, 0.1f, {0.2f, 0.5f, 0.7f}, GHOST_RING}, {1.7f, 0.3f, {0.4f, 0.4f, 0.6f}, GHOST_RING},
};
// clang-format on

struct cGhostRun {
    // Points at one of the tables above. Null goes with count 0, so the draw loop never follows
    // it.
    const cGhost* ghosts;
    int count;
};

// Takes N from the array's type, so a count cannot drift when entries are added to a table.
template <int N>
constexpr cGhostRun Run(const cGhost (&ghosts)[N]) {
    return {ghosts, N};
}

// Type 0 is type 4 followed by type 1.
constexpr cGhostRun PATTERNS[LENS_TYPES][2] = {
    {Run(TYPE_4), Run(TYPE_1)},  {Run(TYPE_1), {nullptr, 0}}, {Run(TYPE_2), {nullptr, 0}},
    {Run(TYPE_3), {nullptr, 0}}, {Run(TYPE_4), {nullptr, 0}}, {Run(TYPE_5), {nullptr, 0}},
};

// Answers 0 for an id outside the table or a slot not in use, which BindSprite takes as "draw
// without a texture".
GLuint TextureName(const cScene* scene, int id) {
    if (id < 0 || id >= MAX_TEXTURES || !scene->textures[id].inUse) return 0;
    return scene->textures[id].glName;
}

// The frame index is checked against the array size here and the id stored there in TextureName,
// so either kind of bad index ends as 0.
GLuint SpriteTexture(const cFlare* flare) {
    const int frame = flare->currentFrame;
    if (frame < 0 || frame >= MAX_FLARE_ENTRIES) return 0;
    return TextureName(flare->scene, flare->frames[frame]);
}

// Without a texture the quad is drawn in the plain flare colour. DrawWithLens calls this again
// because the lens effect switches texturing off.
void BindSprite(const cFlare* flare) {
    const GLuint texture = SpriteTexture(flare);
    SetTexturing2D(texture ? 1 : 0);
    if (texture) BindTexture2D(texture);
}

// Window position of an object-space point through the current matrices
// and viewport; false when it cannot be projected.
bool ProjectPoint(const float point[3], double window[3], const GLint viewport[4]) {
    // Read afresh on each call: for an attached flare the modelview already holds the object's
    // transform, so the point may be in object space.
    double modelview[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    return gluProject(point[0], point[1], point[2], modelview, projection, viewport, &window[0],
                      &window[1], &window[2]) == GL_TRUE;
}

// The depth read-back test: visible when the projected depth is not behind
// the depth buffer's value at that pixel. A point outside the viewport has
// no pixel to read and counts as hidden.
bool DepthVisible(const float point[3]) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    double w[3];
    if (!ProjectPoint(point, w, viewport)) return false;
    // Written as a negated "inside" test so that a NaN coordinate also counts as hidden. The upper
    // bounds are exclusive: a viewport 640 wide from 0 accepts 0 up to just below 640.
    if (!(w[0] >= viewport[0] && w[0] < viewport[0] + viewport[2] && w[1] >= viewport[1] &&
          w[1] < viewport[1] + viewport[3]))
        return false;
    // If the read fails and stores nothing, the point is compared with 1.0, the far end of the
    // default depth range.
    float depth = 1.0f;
    // Reading the depth buffer back waits for the drawing issued before it, and this happens for
    // each sprite tested in mode 2.
    glReadPixels(static_cast<GLint>(w[0]), static_cast<GLint>(w[1]), 1, 1, GL_DEPTH_COMPONENT,
                 GL_FLOAT, &depth);
    return w[2] <= depth;
}

// One fade step of a level toward visible or hidden; whole steps, unclamped.
void StepFade(int16_t* level, int16_t step, bool visible) {
    int v = *level;
    // Only a level below 255 climbs and only one above 0 falls, so it may overshoot and rest
    // there. With step 127 it goes 0, 127, 254, 381 and stops; once hidden it returns through 254
    // and 127 to 0.
    if (visible && v < 255) v += step;
    if (!visible && v > 0) v -= step;
    *level = static_cast<int16_t>(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
}

// The visibility alpha of one sprite. due is the shared "a fade step is
// due in this draw" answer, found by the first sprite that asks.
float VisibilityAlpha(cFlare* flare, int mode, int16_t* level, uint32_t tick, int* due) {
    // Modes 0 and 1 draw at full alpha and leave the stored fade level alone.
    if (mode != 2) return 1.0f;
    const bool visible = DepthVisible(flare->position);
    // The caller passes -1 for "not asked yet". StepDue gets the timer by address, so it is asked
    // once per draw and the answer is shared; all attachments then fade on the same step.
    if (*due < 0) {
        *due = StepDue(&flare->nextFadeTime, tick, flare->fadeInterval, STEP_ON_PASSING);
    }
    if (*due) StepFade(level, flare->fadeStep, visible);
    return static_cast<float>(*level) / 255.0f;
}

// right and up are half edges: with an unscaled modelview a size of 2 gives a quad 4 units wide.
// Colour and texture must be set by the caller.
void DrawSprite(cFlare* flare, const float right[3], const float up[3]) {
    const float* p = flare->position;
    BeginPrimitives(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex3f(p[0] - right[0] + up[0], p[1] - right[1] + up[1], p[2] - right[2] + up[2]);
    glTexCoord2f(1, 0);
    glVertex3f(p[0] + right[0] + up[0], p[1] + right[1] + up[1], p[2] + right[2] + up[2]);
    glTexCoord2f(1, 1);
    glVertex3f(p[0] + right[0] - up[0], p[1] + right[1] - up[1], p[2] + right[2] - up[2]);
    glTexCoord2f(0, 1);
    glVertex3f(p[0] - right[0] - up[0], p[1] - right[1] - up[1], p[2] - right[2] - up[2]);
    EndPrimitives(4);
    flare->scene->trianglesDrawn += 2;
}

// A triangle fan whose colour runs from the centre to the rim. A disc is coloured in the middle
// and fades out at the edge; a ring is the reverse. This needs smooth shading, which
// DrawLensEffect turns on.
void DrawGhost(float cx, float cy, float radius, const float rgb[3], float alpha, int filled,
               int segments) {
    if (segments < 1) return;
    const float step = TWO_PI / static_cast<float>(segments);
    BeginPrimitives(GL_TRIANGLE_FAN);
    if (filled) {
        glColor4f(rgb[0], rgb[1], rgb[2], alpha);
    } else {
        glColor4f(0, 0, 0, 0);
    }
    glVertex3f(cx, cy, 0);
    if (filled) {
        glColor4f(0, 0, 0, 0);
    } else {
        glColor4f(rgb[0], rgb[1], rgb[2], alpha);
    }
    int vertices = 1;
    // The angle is summed in floats, so rounding can decide the last vertex. Hence the count
    // follows what was really sent, starting at 1 for the centre. GhostRimVertexCount repeats this
    // loop and must change with it.
    for (float a = 0.0f; a < TWO_PI; a += step, ++vertices)
        glVertex3f(std::sin(a) * radius + cx, std::cos(a) * radius + cy, 0);
    EndPrimitives(vertices);
}

// The flare must be projected before PushScreenMatrices, while the scene's matrices are still
// current. The result is then used in screen coordinates from -1 to 1.
void DrawLensEffect(cFlare* flare) {
    cScene* s = flare->scene;
    if (s->renderingToTexture) return;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    double w[3];
    // An empty viewport is refused here because its width and height are divisors below.
    if (!ProjectPoint(flare->position, w, viewport) || viewport[2] <= 0 || viewport[3] <= 0) return;
    // Maps window pixels to -1..1: in a viewport 800 wide from 0, pixel 600 becomes 0.5 and pixel
    // 400 the centre, 0.
    const float x = static_cast<float>((w[0] - viewport[0]) / viewport[2] * 2.0 - 1.0);
    const float y = static_cast<float>((w[1] - viewport[1]) / viewport[3] * 2.0 - 1.0);
    // The strength falls with the distance from the centre, from 1.2 there to 0.2 at distance 1.
    // color[3] holds the sprite's fade alpha, so ghosts and glare fade along with the sprite.
    const float f = (1.2f - std::sqrt(x * x + y * y)) * flare->color[3] * flare->lensIntensity;

    // The glare quad and the fans run clockwise on the screen, so this makes them front faces
    // should culling be on.
    SetFrontFace(GL_CW);
    SetDepthTest(0);
    SetTexturing2D(0);
    SetSmoothShading(1);
    // From here to PopScreenMatrices the scene's matrices are set aside. A return in between would
    // leave the next sprite projected through the wrong ones.
    PushScreenMatrices();

    if (flare->glare != 0.0f) {
        glColor4f(flare->color[0], flare->color[1], flare->color[2], flare->glare * f);
        BeginPrimitives(GL_QUADS);
        glVertex3f(-1, 1, 0);
        glVertex3f(1, 1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(-1, -1, 0);
        EndPrimitives(4);
    }
    if (flare->lensType >= 0 && flare->lensType < LENS_TYPES) {
        for (const cGhostRun& run : PATTERNS[flare->lensType]) {
            for (int g = 0; g < run.count; ++g) {
                const cGhost& ghost = run.ghosts[g];
                // A forced style is written into the flare because DrawGhost is handed that field;
                // GHOST_AS_SET leaves the flare's choice in place.
                if (ghost.style != GHOST_AS_SET)
                    flare->filledGhosts = static_cast<uint8_t>(ghost.style);
                const float* rgb = ghost.rgb[0] < 0.0f ? flare->color : ghost.rgb;
                // Radius and alpha both follow f. At the centre with full alpha and intensity, f
                // is 1.2, so a ghost of rad 0.3 gets radius 0.36 and alpha 0.6.
                DrawGhost(ghost.k * x, ghost.k * y, ghost.rad * f, rgb, f / 2.0f,
                          flare->filledGhosts, flare->segments);
            }
        }
        // Types 3 and 5 wrote their forced styles into the record; this leaves it at ring
        // whichever entry came last.
        if (flare->lensType == 3 || flare->lensType == 5) flare->filledGhosts = 0;
    }

    PopScreenMatrices();
    SetSmoothShading(0);
}

// Expects position and color[3] to be set for this sprite. The early return comes before any state
// change, so only the lens path has to restore the depth test and the sprite texture for the next
// attachment.
void DrawWithLens(cFlare* flare, const float right[3], const float up[3]) {
    glColor4fv(flare->color);
    DrawSprite(flare, right, up);
    if (flare->lensIntensity == 0.0f || flare->scene->renderingToTexture) return;
    DrawLensEffect(flare);
    // The lens effect ends with the depth test on, whatever the mode: the
    // attachments drawn after it are depth-tested.
    SetDepthTest(1);
    BindSprite(flare);
}

// The first two rows of the modelview matrix, stored by columns, are the viewer's right and up
// axes in object space. Quads built on them face the viewer, provided this runs after the object's
// transform is applied.
void SpriteVectors(float size, float right[3], float up[3]) {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int a = 0; a < 3; ++a) {
        right[a] = size * m[a * 4 + 0];
        up[a] = size * m[a * 4 + 1];
    }
}

// The attachment's vertex when its surface and vertex exist and the
// surface is in view; null else.
const float* AttachmentVertex(const cObject* object, const cFlareAttachment& at) {
    const cSurface* surface = AttachedSurface(object, at.surface, at.vertex);
    if (!surface || !surface->inView) return nullptr;
    return surface->positions + at.vertex * 3;
}

// Draws one sprite per usable attachment inside the object's transform, so vertices and offsets
// are in object space. position and color[3] serve as scratch space and keep the last values
// written.
void DrawAttached(cFlare* flare, int mode, uint32_t tick) {
    cScene* s = flare->scene;
    if (flare->object < 0 || flare->object >= MAX_SLOTS) return;
    cObject* object = s->objects[flare->object];
    if (!object || !object->active || object->surfaceCount <= 0 || !object->surfaces) return;
    // Paired with the glPopMatrix at the end; an early return belongs above this line.
    ApplyDrawTransform(object);
    float right[3], up[3];
    SpriteVectors(flare->size, right, up);
    int due = -1;
    const int count = AttachmentsInUse(flare->attachmentCount, MAX_FLARE_ENTRIES);
    for (int i = 0; i < count; ++i) {
        const float* vertex = AttachmentVertex(object, flare->attachments[i]);
        if (!vertex) continue;
        for (int a = 0; a < 3; ++a) flare->position[a] = vertex[a] + flare->offsets[i][a];
        const float alpha = VisibilityAlpha(flare, mode, &flare->fadeLevel[i], tick, &due);
        // The fade step has already been taken, so a sprite skipped here can still come back once
        // its point is visible.
        if (alpha == 0.0f) continue;
        flare->color[3] = alpha;
        DrawWithLens(flare, right, up);
    }
    glPopMatrix();
}

}  // namespace

cFlare* NewFlare(cScene* scene) {
    cFlare* flare = new cFlare();
    flare->scene = scene;
    flare->nextFrameTime = static_cast<int32_t>(scene->frameClock + 10);
    flare->nextFadeTime = static_cast<int32_t>(scene->frameClock + 10);
    flare->occlusion = scene->flareDepthTest ? 2 : 1;
    return flare;
}

void FreeFlare(cFlare* flare) {
    flare->active = 0;
    delete flare;
}

void SetFlareOcclusion(cFlare* flare, int32_t mode) {
    if (mode < 0 || mode > 2) return;
    if (mode == 2 && !flare->scene->flareDepthTest) mode = 1;
    flare->occlusion = mode;
}

// A larger s both waits longer and steps less. With 5 the step is 51 and a full fade takes 5
// steps; with 10 the step is 25 and it takes 11, because 250 is still below 255.
void SetFlareFadeSpeed(cFlare* flare, int16_t s) {
    if (s == 0) return;
    flare->fadeInterval = s;
    flare->fadeStep = static_cast<int16_t>(255 / s);
}

// The texture id is not checked here but at each draw, in TextureName. Adding a frame also
// restarts the animation at frame 0.
int AddFlareFrame(cFlare* flare, int16_t texture) {
    if (flare->frameTotal < 0 || flare->frameTotal >= MAX_FLARE_ENTRIES) return 0;
    flare->frames[flare->frameTotal] = texture;
    flare->frameTotal = static_cast<int16_t>(flare->frameTotal + 1);
    flare->currentFrame = 0;
    return flare->frameTotal;
}

// The record has one object slot for all attachments, so attaching to another object moves the
// earlier ones there too. When the list is full the slot stays as it was.
int AddFlareAttachment(cFlare* flare, int32_t object, int32_t surface, int32_t vertex) {
    const float noOffset[3] = {0.0f, 0.0f, 0.0f};
    const int count = AppendAttachment(flare->attachments, flare->offsets, &flare->attachmentCount,
                                       MAX_FLARE_ENTRIES, surface, vertex, noOffset);
    if (count) flare->object = object;
    return count;
}

// The index is checked against the table size, not the attachments in use. Since adding an
// attachment stores a zero offset, set the offset afterwards.
int SetFlareOffset(cFlare* flare, int32_t index, float x, float y, float z) {
    return SetAttachmentOffset(flare->offsets, MAX_FLARE_ENTRIES, index, x, y, z);
}

// Counts by running the same float loop as DrawGhost, so that rounding falls the same way in both.
int GhostRimVertexCount(int segments) {
    if (segments < 1) return 0;
    const float step = TWO_PI / static_cast<float>(segments);
    int n = 0;
    for (float a = 0.0f; a < TWO_PI; a += step) ++n;
    return n;
}

void DrawFlare(cFlare* flare) {
    if (!flare || !flare->active) return;
    cScene* s = flare->scene;
    // Only a free-standing flare is tested here; attached ones depend on their surface being in
    // view. Mode 0 skips the test.
    if (flare->object == -1 && flare->occlusion != 0 && !PointInFrustum(flare->position)) return;
    int mode = flare->occlusion;
    if (s->renderingToTexture && mode == 2) mode = 1;
    // The fade follows the wall clock, unless the run draws on simulated time.
    const uint32_t tick = s->fixedClock ? s->frameClock : PlatformGetTickCount();

    // A delay of 0 holds the current frame, and the timer is then not touched.
    if (flare->frameDelay != 0 && StepDue(&flare->nextFrameTime, s->frameClock, flare->frameDelay,
                                          STEP_ON_PASSING)) {
        flare->currentFrame = static_cast<int16_t>(flare->currentFrame + 1);
        // With 3 frames the index runs 0, 1, 2, 0. The test for a negative value catches a 16-bit
        // wrap.
        if (flare->currentFrame >= flare->frameTotal || flare->currentFrame < 0)
            flare->currentFrame = 0;
    }
    // Mode 1 lets the depth buffer hide parts of the sprite. Mode 0 ignores depth, and mode 2 has
    // its own test at the centre point, so the sprite shows whole or fades as a whole.
    if (mode != 1) SetDepthTest(0);
    BindSprite(flare);

    if (flare->object == -1) {
        float right[3], up[3];
        SpriteVectors(flare->size, right, up);
        int due = -1;
        const float alpha = VisibilityAlpha(flare, mode, &flare->fadeLevel[0], tick, &due);
        if (alpha != 0.0f) {
            flare->color[3] = alpha;
            DrawWithLens(flare, right, up);
        }
    } else {
        DrawAttached(flare, mode, tick);
    }
    SetDepthTest(1);
    SetTexturing2D(1);
}

void DrawFlares(cScene* scene) {
    for (int i = 0; i < scene->flareCount && i < MAX_SLOTS; ++i) {
        if (scene->flares[i]) DrawFlare(scene->flares[i]);
    }
}

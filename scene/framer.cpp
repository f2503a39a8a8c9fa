// Key-frame paths: move an object or the camera along a curve through keys.
#include "scene/framer.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>

#include "assets/text.h"
#include "core/object.h"
#include "core/scene.h"
#include "core/step_due.h"
#include "core/transform.h"
#include "gl/gl_draw.h"
#include "gl/gl_state.h"
#include "platform/log.h"

namespace {

// The key count is a 16-bit field.
constexpr int32_t MAX_KEYS = INT16_MAX;

// One of a key's three-float members.
using cKeyVector = float (cFramerKey::*)[3];

// Tangent j from the neighbours' values; the first and last keys take
// their own value, the one before the last keeps its tangent.
void ComputeTangents(cFramer* framer, cKeyVector value, cKeyVector tangent, float tension) {
    // The member pointers let one loop serve both position and rotation. At least two keys are
    // required, because the first and last are written without a test; PreparePath ensures that.
    cFramerKey* keys = framer->keys;
    const int32_t n = framer->keyCount;
    for (int axis = 0; axis < 3; ++axis) {
        (keys[0].*tangent)[axis] = (keys[0].*value)[axis];
        // Half-open neighbours are avoided by stopping at n - 3. With neighbours at 2 and 8 and a
        // tension of 0.5 the tangent is (8 - 2) * 0.5 = 3. With three keys or fewer the loop does
        // not run.
        for (int32_t j = 1; j <= n - 3; ++j) {
            (keys[j].*tangent)[axis] =
                ((keys[j + 1].*value)[axis] - (keys[j - 1].*value)[axis]) * tension;
        }
        (keys[n - 1].*tangent)[axis] = (keys[n - 1].*value)[axis];
    }
}

// Cubic Hermite blend: t = 0 gives exactly a's value and t = 1 exactly b's, so the curve passes
// through the keys. At t = 0.5 the weights are 0.5 and 0.5 for the values, 0.125 and -0.125 for
// the tangents.
void Hermite(const cFramerKey& a, const cFramerKey& b, float t, cKeyVector value,
             cKeyVector tangent, float out[3]) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float h1 = 1.0f - 3.0f * t2 + 2.0f * t3;
    const float h2 = 3.0f * t2 - 2.0f * t3;
    const float h3 = t - 2.0f * t2 + t3;
    const float h4 = t3 - t2;
    for (int axis = 0; axis < 3; ++axis) {
        out[axis] = h1 * (a.*value)[axis] + h2 * (b.*value)[axis] + h3 * (a.*tangent)[axis] +
                    h4 * (b.*tangent)[axis];
    }
}

}  // namespace

cFramer* NewFramer(cScene* scene) {
    cFramer* framer = new cFramer();
    framer->scene = scene;
    // The step timer starts at the current scene clock, which StepPath later hands to StepDue.
    framer->nextStepTime = static_cast<int32_t>(scene->frameClock);
    return framer;
}

void FreeFramer(cFramer* framer) {
    framer->active = 0;
    // The keys come from realloc, so they go back through free, while the framer itself was made
    // with new.
    std::free(framer->keys);
    delete framer;
}

// Appends zeroed keys spaced step frames apart and returns how many were added, which may be fewer
// than asked. The first key of an empty path is at frame 0, so three keys with step 10 get frames
// 0, 10 and 20.
int32_t AddKeys(cFramer* framer, int32_t count, int16_t step) {
    if (count <= 0) return 0;
    // Clamped by subtraction so that the sum cannot overflow: with 32760 keys present, a request
    // for 20 becomes 7.
    if (count > MAX_KEYS - framer->keyCount) count = MAX_KEYS - framer->keyCount;
    if (count <= 0) {
        if (LogFirstTime("path keys full"))
            LogMessage(LOG_WARNING, "key-frame path: no more than %d keys", MAX_KEYS);
        return 0;
    }
    // One allocation for the whole run rather than one per key.
    const size_t total = static_cast<size_t>(framer->keyCount) + static_cast<size_t>(count);
    // The result is kept apart until tested: on failure realloc leaves the old block valid, and
    // framer->keys still points to it.
    void* grown = std::realloc(framer->keys, total * sizeof(cFramerKey));
    if (!grown) {
        LogMessage(LOG_ERROR, "key-frame path: out of memory for %d keys", static_cast<int>(total));
        return 0;
    }
    framer->keys = static_cast<cFramerKey*>(grown);
    for (int32_t k = 0; k < count; ++k) {
        if (framer->keyCount == 0) {
            framer->totalFrames = 0;
        } else {
            // Frame numbers are 16-bit and wrap as such.
            framer->totalFrames = static_cast<int16_t>(static_cast<uint16_t>(framer->totalFrames) +
                                                       static_cast<uint16_t>(step));
        }
        cFramerKey key = {};
        key.frame = framer->totalFrames;
        framer->keys[framer->keyCount++] = key;
    }
    return count;
}

// Makes the path ready and rewinds it to frame 0; StepPath calls it again for every loop. The
// prepared flag keeps the closing key from being added a second time.
void PreparePath(cFramer* framer) {
    if (framer->keyCount < 2) return;
    if (!framer->prepared) {
        // Copied by value, because AddKeys may move the array. The closing key repeats the last
        // pose one frame later: keys at 0, 10 and 20 gain one at 21.
        const cFramerKey last = framer->keys[framer->keyCount - 1];
        if (AddKeys(framer, 1, 1) == 1) {
            cFramerKey& closing = framer->keys[framer->keyCount - 1];
            for (int axis = 0; axis < 3; ++axis) {
                closing.position[axis] = last.position[axis];
                closing.rotation[axis] = last.rotation[axis];
            }
        }
    }
    ComputeTangents(framer, &cFramerKey::position, &cFramerKey::positionTangent,
                    framer->positionTension);
    ComputeTangents(framer, &cFramerKey::rotation, &cFramerKey::rotationTangent,
                    framer->rotationTension);
    framer->prepared = 1;
    framer->active = 1;
    framer->currentFrame = 0;
}

// Returns 1 only when a new position was written. On 0 the outputs are untouched, and with
// freeAngle the rotation is never written.
int StepPath(cFramer* framer, float position[3], float rotation[3]) {
    if (!framer->active) return 0;
    if (!StepDue(&framer->nextStepTime, framer->scene->frameClock, framer->interval)) return 0;
    if (!framer->prepared) PreparePath(framer);
    // A path with fewer than two keys is at its end at once: it stops like
    // any other path without a loop.
    if (framer->currentFrame >= framer->totalFrames) {
        // With the closing key at 21, frames 0 to 20 are played and frame 21 ends the path or,
        // when looping, restarts it at frame 0 within this same step.
        if (!framer->loop) {
            framer->active = 0;
            return 0;
        }
        PreparePath(framer);
    }
    // A looping path without two keys waits for keys; it never reads past them.
    if (!framer->prepared || framer->keyCount < 2) return 0;
    const cFramerKey* keys = framer->keys;
    const int32_t frame = framer->currentFrame;
    // Edited frames need not increase: the search stays on the keys.
    int32_t i = 1;
    while (i < framer->keyCount - 1 && keys[i].frame < frame) ++i;
    const float span = static_cast<float>(keys[i].frame - keys[i - 1].frame);
    // Frame 15 between keys at 10 and 20 gives t = 0.5. Two keys on the same frame have no span,
    // so t = 1 takes the later one and avoids dividing by zero.
    const float t = span != 0.0f ? static_cast<float>(frame - keys[i - 1].frame) / span : 1.0f;
    Hermite(keys[i - 1], keys[i], t, &cFramerKey::position, &cFramerKey::positionTangent, position);
    if (!framer->freeAngle) {
        Hermite(keys[i - 1], keys[i], t, &cFramerKey::rotation, &cFramerKey::rotationTangent,
                rotation);
    }
    ++framer->currentFrame;
    return 1;
}

void UpdatePaths(cScene* scene) {
    for (int i = 0; i < scene->framerCount && i < MAX_SLOTS; ++i) {
        cFramer* framer = scene->framers[i];
        if (!framer) continue;
        float p[3] = {};
        float r[3] = {};
        if (!StepPath(framer, p, r)) continue;
        // A negative object index means that the path drives the camera.
        if (framer->object < 0) {
            // The camera setters' convention.
            scene->cameraPosition[0] = -p[0];
            scene->cameraPosition[1] = -p[1];
            scene->cameraPosition[2] = p[2];
            if (!framer->freeAngle) {
                scene->cameraRotation[0] = -r[0];
                scene->cameraRotation[1] = r[1];
                scene->cameraRotation[2] = r[2];
            }
            scene->viewDirty = 1;
            scene->MarkViewDirty();
            continue;
        }
        // The path has already advanced by now, so steps keep being used up while the target slot
        // is empty.
        if (framer->object >= MAX_SLOTS) continue;
        cObject* object = scene->objects[framer->object];
        if (!object) continue;
        // The object commands' convention: z is negated on the way in.
        object->position[0] = p[0];
        object->position[1] = p[1];
        object->position[2] = -p[2];
        if (!framer->freeAngle) {
            object->rotation[0] = r[0];
            object->rotation[1] = r[1];
            object->rotation[2] = -r[2];
        }
        // Position and rotation must both be in place first, since the transform is rebuilt from
        // them.
        BuildTransform(object);
        object->transformChanged = 1;
    }
}

// Draws the keys as straight line segments, not the curve: yellow for the camera, green for an
// object.
void DrawPathDebug(cFramer* framer) {
    if (framer->keyCount <= 0 || !framer->keys) return;
    const bool camera = framer->object < 0;
    SetDepthTest(1);
    SetBlend(1);
    SetCulling(0);
    SetLighting(0);
    SetTexturing2D(0);
    if (camera)
        glColor4f(1, 1, 0, 1);
    else
        glColor4f(0, 1, 0, 1);
    BeginPrimitives(GL_LINE_STRIP);
    for (int32_t k = 0; k < framer->keyCount; ++k) {
        const float* p = framer->keys[k].position;
        // z is negated as in UpdatePaths, so the line lies where the object will travel.
        glVertex3f(p[0], p[1], -p[2]);
    }
    EndPrimitives(framer->keyCount);
    // Texturing was off for the plain lines and is turned on again for the text. On a prepared
    // path the closing key's label falls on top of the last key's.
    SetTexturing2D(1);
    char label[48];
    for (int32_t k = 0; k < framer->keyCount; ++k) {
        const float* p = framer->keys[k].position;
        if (camera)
            std::snprintf(label, sizeof label, "cam pos %d", static_cast<int>(k));
        else
            std::snprintf(label, sizeof label, "obj %d pos %d", static_cast<int>(framer->object),
                          static_cast<int>(k));
        DrawText(p[0], p[1], -p[2], 0.2f, 0.2f, label, 1, 1, 1, 1);
    }
    RestoreRestingGLState();
}

void DrawPathsDebug(cScene* scene) {
    for (int i = 0; i < scene->framerCount && i < MAX_SLOTS; ++i) {
        if (scene->framers[i]) DrawPathDebug(scene->framers[i]);
    }
}

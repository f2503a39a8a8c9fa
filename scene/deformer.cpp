// Deformers: spin, move, scale and recolour an object over time and play
// its vertex frames.
#include "scene/deformer.h"

#include <cstdlib>
#include <cstring>

#include "core/object.h"
#include "core/scene.h"
#include "core/step_due.h"
#include "core/transform.h"
#include "platform/log.h"
#include "scene/object.h"

namespace {

// The animated object when its slot is occupied, else null.
cObject* DeformedObject(const cDeform* deform) {
    if (!deform->scene || deform->object < 0 || deform->object >= MAX_SLOTS) return nullptr;
    return deform->scene->objects[deform->object];
}

// The slot holding this record, or -1.
int32_t DeformerSlot(const cDeform* deform) {
    if (!deform->scene) return -1;
    for (int32_t i = 0; i < MAX_SLOTS; ++i) {
        if (deform->scene->deforms[i] == deform) return i;
    }
    return -1;
}

void UnlinkObjects(const cDeform* deform) {
    const int32_t slot = DeformerSlot(deform);
    if (slot < 0) return;
    for (int32_t i = 0; i < MAX_SLOTS; ++i) {
        cObject* object = deform->scene->objects[i];
        if (object && object->deformer == slot) object->deformer = -1;
    }
}

bool FrameUsable(const cDeform* deform, int32_t frame) {
    return frame >= 0 && frame < deform->frameCount;
}

// Blends the first surface between the current and the next frame, then
// moves the blend on. Normals and bounds stay as they are.
void StepFrames(cDeform* deform, cObject* object) {
    if (!deform->frames || deform->frameCount <= 0) return;
    // The frame after the current one, or back to the first past the last.
    const int32_t next =
        deform->currentFrame < deform->lastFrame ? deform->currentFrame + 1 : deform->firstFrame;
    cSurface* surface = object->surfaceCount > 0 ? &object->surfaces[0] : nullptr;
    // Frames taken from another surface size are not written.
    if (surface && surface->positions && surface->vertexCount == deform->frameVertexCount &&
        FrameUsable(deform, deform->currentFrame) && FrameUsable(deform, next)) {
        const size_t stride = static_cast<size_t>(deform->frameVertexCount) * 3;
        const float* from = deform->frames + static_cast<size_t>(deform->currentFrame) * stride;
        const float* to = deform->frames + static_cast<size_t>(next) * stride;
        for (size_t i = 0; i < stride; ++i)
            surface->positions[i] = from[i] + (to[i] - from[i]) * deform->blend;
    }
    deform->blend += deform->frameSpeed;
    if (deform->blend >= 1.0f) {
        if (deform->currentFrame < INT32_MAX) ++deform->currentFrame;
        deform->blend = 0.0f;
        if (deform->currentFrame < deform->firstFrame || deform->currentFrame > deform->lastFrame)
            deform->currentFrame = deform->firstFrame;
    }
}

}  // namespace

cDeform* NewDeformer(cScene* scene) {
    cDeform* deform = new cDeform();
    deform->scene = scene;
    deform->nextStepTime = static_cast<int32_t>(scene->frameClock + 10);
    return deform;
}

void FreeDeformer(cDeform* deform) {
    deform->active = 0;
    UnlinkObjects(deform);
    std::free(deform->frames);
    delete deform;
}

void UpdateDeformer(cDeform* deform) {
    if (!deform->active) return;
    cObject* object = DeformedObject(deform);
    if (!object || !object->active) return;
    if (!StepDue(&deform->nextStepTime, deform->scene->frameClock, deform->interval)) return;

    if (deform->scaleOn) {
        // The geometry is scaled anew every step, so growth compounds.
        for (float& factor : deform->scaleFactors) {
            if (factor != 0.0f) factor += deform->scaleStep;
        }
        ScaleGeometry(object, deform->scaleFactors[0], deform->scaleFactors[1],
                      deform->scaleFactors[2]);
    }
    if (deform->colorOn && object->surfaceCount > 0 && object->surfaces[0].groupCount > 0) {
        const float* diffuse = object->surfaces[0].faceGroups[0].diffuse;
        float rgba[4];
        for (int c = 0; c < 4; ++c) rgba[c] = diffuse[c] + deform->colorStep[c];
        SetDiffuse(object, rgba[0], rgba[1], rgba[2]);
        SetAlpha(object, rgba[3]);
    }
    // Steps are given in the command convention, whose z is negated.
    if (deform->spinOn) {
        object->rotation[0] += deform->spinStep[0];
        object->rotation[1] += deform->spinStep[1];
        object->rotation[2] -= deform->spinStep[2];
        BuildTransform(object);
        object->transformChanged = 1;
    }
    if (deform->moveOn) {
        object->position[0] += deform->moveStep[0];
        object->position[1] += deform->moveStep[1];
        object->position[2] -= deform->moveStep[2];
        BuildTransform(object);
        object->transformChanged = 1;
    }
    if (deform->framesOn) StepFrames(deform, object);
}

void UpdateDeformers(cScene* scene) {
    for (int i = 0; i < scene->deformCount && i < MAX_SLOTS; ++i) {
        if (scene->deforms[i]) UpdateDeformer(scene->deforms[i]);
    }
}

int32_t StoreDeformerFrame(cDeform* deform) {
    cObject* object = DeformedObject(deform);
    const int32_t slot = DeformerSlot(deform);
    if (!object || slot < 0 || object->surfaceCount <= 0 || !object->surfaces[0].positions ||
        object->surfaces[0].vertexCount <= 0) {
        if (LogFirstTime("deformer frame without surface"))
            LogMessage(LOG_ERROR, "deformer: no frame stored, object %d has no vertices",
                       static_cast<int>(deform->object));
        return -1;
    }
    const int32_t vertices = object->surfaces[0].vertexCount;
    if (deform->frameCount > 0 && vertices != deform->frameVertexCount) {
        if (LogFirstTime("deformer frame size"))
            LogMessage(LOG_ERROR,
                       "deformer: no frame stored, object %d has %d vertices, the frames %d",
                       static_cast<int>(deform->object), static_cast<int>(vertices),
                       static_cast<int>(deform->frameVertexCount));
        return -1;
    }
    if (deform->frameCount >= INT32_MAX - 1) return -1;
    const size_t stride = static_cast<size_t>(vertices) * 3;
    const size_t count = static_cast<size_t>(deform->frameCount) + 1;
    void* grown = std::realloc(deform->frames, count * stride * sizeof(float));
    if (!grown) {
        LogMessage(LOG_ERROR, "deformer: out of memory for %d frames", static_cast<int>(count));
        return -1;
    }
    deform->frames = static_cast<float*>(grown);
    std::memcpy(deform->frames + (count - 1) * stride, object->surfaces[0].positions,
                stride * sizeof(float));
    deform->frameVertexCount = vertices;
    // Only the object the frames came from keeps the link: scaling it
    // rescales the frames with its own vertex count.
    UnlinkObjects(deform);
    object->deformer = slot;
    return deform->frameCount++;
}

void ClearDeformerFrames(cDeform* deform) {
    std::free(deform->frames);
    deform->frames = nullptr;
    deform->frameCount = 0;
    deform->frameVertexCount = 0;
    deform->framesOn = 0;
    deform->firstFrame = 0;
    deform->lastFrame = 0;
    deform->currentFrame = 0;
    deform->blend = 0.0f;
}

void SetFrameRange(cObject* object, int32_t first, int32_t last, int32_t speed) {
    if (!object->scene || object->deformer < 0 || object->deformer >= MAX_SLOTS) return;
    cDeform* deform = object->scene->deforms[object->deformer];
    // Without frames the range would name none: nothing to set or step.
    if (!deform || deform->frameCount <= 0 || !deform->frames) return;
    deform->frameSpeed = static_cast<float>(speed) / 100.0f;
    deform->firstFrame = first;
    deform->lastFrame = last > deform->frameCount - 1 ? deform->frameCount - 1 : last;
    deform->currentFrame = first;
    deform->blend = 0.0f;
    deform->framesOn = deform->firstFrame < deform->lastFrame ? 1 : 0;
    // One frame step whether or not the animation runs; it plays onto the
    // deformer's own object.
    cObject* target = DeformedObject(deform);
    if (target) StepFrames(deform, target);
}

// The information overlay and the debug geometry displays, drawn at the end
// of a frame over the scene.
#include "scene/overlay.h"

#include <GL/gl.h>

#include <cstdio>

#include "assets/text.h"
#include "core/pass_times.h"
#include "core/scene.h"
#include "gl/gl_draw.h"
#include "gl/gl_state.h"
#include "scene/framer.h"
#include "scene/object.h"
#include "scene/render.h"

// Works on gScene and expects the scene to be drawn already, since it paints over it with depth
// test and depth writes off. Objects come first and the text lands on top of them.
void OverlayPass() {
    cScene* s = gScene;
    SetDepthTest(0);
    SetCulling(0);
    SetTexturing2D(1);
    SetBlend(1);
    SetDepthWrites(0);
    // Window pixels, the origin top left.
    PushOrthoMatrices(0, s->windowWidth, s->windowHeight, 0);

    // Overlay objects sit in the last slots: with 10 objects of which 3 belong to the overlay,
    // slots 7, 8 and 9 are drawn. A larger overlay count gives a negative start, which the loop
    // raises to 0.
    const int first = s->objectCount - s->overlayObjectCount;
    SetClientArrays(SURFACE_ARRAYS);
    for (int i = first < 0 ? 0 : first; i < s->objectCount && i < MAX_SLOTS; ++i) {
        cObject* object = s->objects[i];
        if (!object || !object->active) continue;
        // Set anew for each object, because the end of the previous round turned both back on.
        SetDepthTest(0);
        SetDepthWrites(0);
        DrawObject(object, 0);
        // What follows (more objects, the text) is drawn with the depth
        // test back on.
        SetDepthTest(1);
        SetDepthWrites(1);
    }
    if (s->infoOverlay) {
        char line[96];
        std::snprintf(line, sizeof line, "%d @%d", s->trianglesDrawn, s->fps);
        DrawText(10, 10, 0, 0.6f, 0.6f, line, 1, 1, 1, 1);
        // The lines below move down when the stereo line is present. Without it the counters stand
        // at 45 and the pass times at 80; with it they stand at 80 and 115.
        float y = 45;
        if (s->stereo) {
            std::snprintf(line, sizeof line, "Eye %.2f Len %.2f", s->eyeAngle, s->eyeOffset);
            DrawText(10, y, 0, 0.6f, 0.6f, line, 1, 1, 1, 1);
            y += 35;
        }
        // What GL was handed so far this frame.
        std::snprintf(line, sizeof line, "Draws %lld States %lld Tris %lld",
                      static_cast<long long>(gGLCounters.drawCalls),
                      static_cast<long long>(gGLCounters.stateChanges),
                      static_cast<long long>(gGLCounters.triangles));
        DrawText(10, y, 0, 0.6f, 0.6f, line, 1, 1, 1, 1);
        // Where the main thread's time went, means of the last second.
        FormatPassTimes(gPassTimes, line, sizeof line);
        DrawText(10, y + 35, 0, 0.6f, 0.6f, line, 1, 1, 1, 1);
    }

    // Matches PushOrthoMatrices above. Nothing in between returns early, and an early return added
    // there would leave the window projection on the matrix stack.
    PopScreenMatrices();
    RestoreRestingGLState();
}

namespace {

// Outlines blend as the display always drew them: the first of a frame
// over the scene, every one after a label added to it with the label's
// function.
void SetOutlineBlending(int afterLabel) {
    SetBlendFunction(GL_SRC_ALPHA, afterLabel ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
}

// The flag is a pointer because it carries over from object to object within one pass. If the
// first object has two surfaces, only its box 0 is blended over the scene; box 1, the yellow outer
// box and all boxes of later objects are added.
void DrawSurfaceBoxes(cObject* object, int* labelled) {
    char label[16];
    for (int j = 0; j < object->surfaceCount; ++j) {
        const cSurface& surface = object->surfaces[j];
        // Set in each round, since the label of the previous surface was drawn in a grey of its
        // own.
        glColor3f(0, 0.5f, 0);
        SetOutlineBlending(*labelled);
        DrawBoxOutline(surface.worldBox);
        std::snprintf(label, sizeof label, "%d", j);
        SetCulling(0);
        SetDepthTest(0);
        // The label stands at the first corner of the box in world coordinates, so no object
        // transform may be on the matrix stack here.
        DrawText(surface.worldBox[0][0], surface.worldBox[0][1], surface.worldBox[0][2], 0.01f,
                 0.01f, label, 0.5f, 0.5f, 0.5f, 1);
        *labelled = 1;
    }
    glColor3f(1, 1, 0);
    SetOutlineBlending(*labelled);
    DrawBoxOutline(object->worldBox);
}

// Positions are in the object's own space, so the caller must have applied the draw transform. A
// label such as 2-17 means surface 2, vertex 17.
void DrawVertexLabels(cObject* object) {
    char label[32];
    for (int j = 0; j < object->surfaceCount; ++j) {
        const cSurface& surface = object->surfaces[j];
        if (!surface.inView) continue;
        for (int v = 0; v < surface.vertexCount; ++v) {
            const float* p = surface.positions + v * 3;
            std::snprintf(label, sizeof label, "%d-%d", j, v);
            DrawText(p[0], p[1], p[2], 0.01f, 0.01f, label, 0, 0.5f, 0, 1);
        }
    }
}

void DrawFaceLabels(cObject* object) {
    char label[48];
    for (int j = 0; j < object->surfaceCount; ++j) {
        const cSurface& surface = object->surfaces[j];
        if (!surface.inView) continue;
        for (int g = 0; g < surface.groupCount; ++g) {
            const cFaceGroup& group = surface.faceGroups[g];
            for (int f = 0; f < group.faceCount; ++f) {
                // A face takes three indices and is labelled at its first corner; face 5 reads
                // indices[15].
                const int v = group.indices[f * 3];
                // An index past the surface's vertices would read outside positions, so that face
                // gets no label.
                if (v >= surface.vertexCount) continue;
                const float* p = surface.positions + v * 3;
                std::snprintf(label, sizeof label, "%d,%d,%d", j, g, f);
                DrawText(p[0], p[1], p[2], 0.01f, 0.01f, label, 0.5f, 0.5f, 0, 1);
            }
        }
    }
}

}  // namespace

void GeometryDisplayPass() {
    cScene* s = gScene;
    SetDepthTest(0);
    SetCulling(0);
    SetBlend(1);
    SetDepthWrites(0);
    SetLighting(0);
    const int mode = s->geometryMode;
    int labelled = 0;
    // The mode test sits in the loop condition, so other modes visit no object; mode 4 is handled
    // after the loop.
    for (int i = 0; (mode >= 1 && mode <= 3) && i < s->objectCount && i < MAX_SLOTS; ++i) {
        cObject* object = s->objects[i];
        if (!object) continue;
        if (mode == 1) {
            DrawSurfaceBoxes(object, &labelled);
            // World boxes need no object transform, so this mode leaves the round before the push
            // and its matching pop.
            continue;
        }
        ApplyDrawTransform(object);
        SetBlend(1);
        SetCulling(0);
        if (mode == 2) DrawVertexLabels(object);
        else DrawFaceLabels(object);
        // Takes off the matrix that ApplyDrawTransform pushed; without it the stack would grow by
        // one for each object.
        glPopMatrix();
    }
    if (mode == 4) DrawPathsDebug(s);
    RestoreRestingGLState();
}

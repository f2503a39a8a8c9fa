// The draw calls of the engine, each counted, and the per-frame counters
// of draws, state changes and triangles.
#pragma once

#include <GL/gl.h>

#include <cstdint>

// Counted since the last reset: the main loop resets them at the start of
// each frame, so during a frame they hold the frame so far.
struct cGLCounters {
    int64_t drawCalls;     // array draws, glBegin..glEnd blocks, display lists
    int64_t stateChanges;  // setter calls that changed what GL held (gl/gl_state.h)
    int64_t triangles;     // triangles handed to GL (quads count two)
};

extern cGLCounters gGLCounters;

void ResetGLCounters();
// Triangles that count vertices of a primitive mode make; 0 for points
// and lines.
int64_t TrianglesOf(GLenum mode, int64_t count);
// One draw of count vertices in mode, made some way other than the calls
// below (a display list).
void CountDraw(GLenum mode, int64_t count);

void DrawElements(GLenum mode, GLsizei count, const GLushort* indices);
void DrawArrays(GLenum mode, GLint first, GLsizei count);
// glBegin and glEnd; the block counts as one draw of the given vertices.
void BeginPrimitives(GLenum mode);
void EndPrimitives(int64_t vertices);

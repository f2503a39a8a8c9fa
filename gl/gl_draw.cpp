// Counted draw calls and the per-frame counters.
#include "gl/gl_draw.h"

// Passes draws on to GL and adds each one to gGLCounters. DrawElements, DrawArrays and
// EndPrimitives give mode and vertex count to CountDraw, which adds one call and the triangles
// that TrianglesOf works out.
cGLCounters gGLCounters;

namespace {

// The mode of the glBegin block being drawn.
GLenum sBlockMode = GL_POINTS;

}  // namespace

void ResetGLCounters() { gGLCounters = cGLCounters{}; }

int64_t TrianglesOf(GLenum mode, int64_t count) {
    if (count <= 0) return 0;
    switch (mode) {
        case GL_TRIANGLES: return count / 3;
        case GL_QUADS: return count / 4 * 2;
        // The first pair of vertices only opens the strip: 6 vertices give (3 - 1) * 2 = 4
        // triangles.
        case GL_QUAD_STRIP: return count < 4 ? 0 : (count / 2 - 1) * 2;
        case GL_TRIANGLE_STRIP:
        case GL_TRIANGLE_FAN:
        case GL_POLYGON: return count < 3 ? 0 : count - 2;
        default: return 0;
    }
}

void CountDraw(GLenum mode, int64_t count) {
    gGLCounters.drawCalls += 1;
    gGLCounters.triangles += TrianglesOf(mode, count);
}

void DrawElements(GLenum mode, GLsizei count, const GLushort* indices) {
    glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
    CountDraw(mode, count);
}

void DrawArrays(GLenum mode, GLint first, GLsizei count) {
    glDrawArrays(mode, first, count);
    CountDraw(mode, count);
}

void BeginPrimitives(GLenum mode) {
    // glEnd takes no mode, so EndPrimitives counts with the one kept here.
    sBlockMode = mode;
    glBegin(mode);
}

void EndPrimitives(int64_t vertices) {
    glEnd();
    CountDraw(sBlockMode, vertices);
}

// Writes a square of side 100 facing the camera at depth z into the depth
// buffer (and colour), as a drawn object's front face would.
#pragma once

#include <GL/gl.h>

inline void DrawDepthQuad(float z) {
    glDisable(GL_CULL_FACE);
    glBegin(GL_QUADS);
    glVertex3f(-50, -50, z);
    glVertex3f(50, -50, z);
    glVertex3f(50, 50, z);
    glVertex3f(-50, 50, z);
    glEnd();
    glEnable(GL_CULL_FACE);
}

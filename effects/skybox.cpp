// The sky box: six textured squares around the viewer.
#include "effects/skybox.h"

#include <GL/gl.h>

#include "assets/texture.h"
#include "core/convert.h"
#include "core/scene.h"
#include "gl/gl_draw.h"
#include "gl/gl_state.h"

namespace {

// Corners of each face in drawing order, in units of the half size; faces
// in texture order top, bottom, left, right, back, front. Seen from the
// inside every face runs clockwise.
constexpr int FACES[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},
    {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},
    {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}},
    {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
};
constexpr float FACE_TEX_COORDS[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

GLuint TextureName(const cScene* scene, int id) {
    if (id < 0 || id >= MAX_TEXTURES || !scene->textures[id].inUse) return 0;
    return scene->textures[id].glName;
}

}  // namespace

cSkybox* NewSkybox(cScene* scene) {
    cSkybox* skybox = new cSkybox();
    skybox->scene = scene;
    // The far plane comes from a command: any float, NaN included.
    skybox->halfSize = CommandInt(scene->farClip) / 2;
    return skybox;
}

void FreeSkybox(cSkybox* skybox) {
    skybox->active = 0;
    delete skybox;
}

int16_t LoadSkyboxTextures(cSkybox* skybox, const char* name) {
    const int16_t first = LoadSkyFaces(skybox->scene, name);
    if (first != 0) skybox->firstTexture = first;
    return first;
}

void DrawSkybox(cSkybox* skybox) {
    if (!skybox || !skybox->active) return;
    const cScene* s = skybox->scene;
    CullBackFaces(GL_CW);
    SetLighting(0);
    SetDepthTest(0);
    SetDepthWrites(0);
    SetTexturing2D(1);
    SetFog(0);
    glColor4fv(skybox->color);

    SetMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glRotatef(s->cameraRotation[0], 1, 0, 0);
    glRotatef(s->cameraRotation[1], 0, 1, 0);
    glRotatef(s->cameraRotation[2], 0, 0, 1);
    glRotatef(skybox->rotation[0], 1, 0, 0);
    glRotatef(skybox->rotation[1], 0, 1, 0);
    glRotatef(skybox->rotation[2], 0, 0, 1);
    const GLint h = skybox->halfSize;
    for (int f = 0; f < 6; ++f) {
        BindTexture2D(TextureName(s, skybox->firstTexture + f));
        BeginPrimitives(GL_QUADS);
        for (int c = 0; c < 4; ++c) {
            glTexCoord2fv(FACE_TEX_COORDS[c]);
            glVertex3i(FACES[f][c][0] * h, FACES[f][c][1] * h, FACES[f][c][2] * h);
        }
        EndPrimitives(4);
    }
    glPopMatrix();
    SetDepthTest(1);
    SetDepthWrites(1);
}

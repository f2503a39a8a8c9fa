#include "scene/face_group_draw.h"

#include <GL/gl.h>

#include "core/scene.h"
#include "scene/object.h"

unsigned int TextureGLName(const cObject* object, int id) {
    if (id <= 0 || id >= MAX_TEXTURES) return 0;
    const cTextureEntry& entry = object->scene->textures[id];
    return entry.inUse ? entry.glName : 0;
}

void DrawFaceGroup(cObject* object, int surfaceIndex, int groupIndex) {
    if (surfaceIndex < 0 || surfaceIndex >= object->surfaceCount) return;
    const cSurface& surface = object->surfaces[surfaceIndex];
    if (groupIndex < 0 || groupIndex >= surface.groupCount) return;
    const cFaceGroup& group = surface.faceGroups[groupIndex];
    if (!group.indices || group.faceCount <= 0) return;

    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    const GLuint base = TextureGLName(object, group.baseTexture);
    if (base) {
        // Binding the texture already bound is free; only real changes cost.
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, base);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    glDrawElements(static_cast<GLenum>(object->drawMode), 3 * group.faceCount, GL_UNSIGNED_SHORT,
                   group.indices);
    object->scene->trianglesDrawn += group.faceCount;
    glEnable(GL_TEXTURE_2D);
}

// One face group of an object: its base texture and its triangles.
#include "scene/face_group_draw.h"

#include <GL/gl.h>

#include "core/scene.h"
#include "gl/gl_state.h"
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

    SetTextureEnv(GL_MODULATE);
    const GLuint base = TextureGLName(object, group.baseTexture);
    if (base) {
        // Binding the texture already bound is free; only real changes cost.
        SetTexturing2D(1);
        BindTexture2D(base);
    } else {
        SetTexturing2D(0);
    }
    glDrawElements(static_cast<GLenum>(object->drawMode), 3 * group.faceCount, GL_UNSIGNED_SHORT,
                   group.indices);
    object->scene->trianglesDrawn += group.faceCount;
    SetTexturing2D(1);
}

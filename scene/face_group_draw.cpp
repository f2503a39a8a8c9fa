// One face group of an object: the extra passes its textures call for,
// then the main pass with the base texture, the light map on unit 1 and
// the environment map on unit 2.
#include "scene/face_group_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "core/scene.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "scene/face_group_passes.h"
#include "scene/object.h"

namespace {

// Extra passes before the main one are combined with it as 2 x source x
// destination.
void ModulateTwiceOverPrevious() {
    SetActiveTextureUnit(0);
    SetBlend(1);
    SetBlendFunction(GL_DST_COLOR, GL_SRC_COLOR);
}

void DrawTriangles(cObject* object, const cFaceGroup& group) {
    glDrawElements(static_cast<GLenum>(object->drawMode), 3 * group.faceCount, GL_UNSIGNED_SHORT,
                   group.indices);
    object->scene->trianglesDrawn += group.faceCount;
}

void BindBase(GLuint base) {
    if (base) {
        // Binding the texture already bound is free; only real changes cost.
        SetTexturing2D(1);
        BindTexture2D(base);
    } else {
        SetTexturing2D(0);
    }
}

// Unit 1 reads the surface's coordinates through its own client array.
void BeginLightmapUnit(const cObject* object, const cSurface& surface, const cFaceGroup& group,
                       bool hasBase) {
    SetActiveTextureUnit(1);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, surface.texCoords);
    BindTexture2D(TextureGLName(object, group.lightmap));
    SetTexturing2D(1);
    SetTextureEnv(hasBase && object->lmMode == 0 ? GL_ADD : GL_MODULATE);
}

void EndLightmapUnit() {
    SetActiveTextureUnit(1);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    SetTextureEnv(GL_MODULATE);
    SetTexturing2D(0);
}

// Reflection cube map turned back from eye to world axes by the camera's
// rotation, or a sphere map of the group's own environment texture.
void BeginEnvironmentUnit(const cObject* object, const cFaceGroup& group, bool hasBase,
                          bool cubeMap) {
    gExt.glActiveTextureARB(GL_TEXTURE2_ARB);
    SetTextureEnv(hasBase && object->envMode == 1 ? GL_ADD : GL_MODULATE);
    if (cubeMap) {
        const float* rotation = object->scene->cameraRotation;
        glPushMatrix();
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        glRotatef(-rotation[2], 0.0f, 0.0f, 1.0f);
        glRotatef(-rotation[1], 0.0f, 1.0f, 0.0f);
        glRotatef(-rotation[0], 1.0f, 0.0f, 0.0f);
        glMatrixMode(GL_MODELVIEW);
        SetTexturingCubeMap(1);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_REFLECTION_MAP_ARB);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glEnable(GL_TEXTURE_GEN_R);
        BindTextureCubeMap(EnvironmentCubeMap(object));
    } else {
        SetTexturing2D(1);
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        BindTexture2D(TextureGLName(object, group.environmentMap));
    }
}

void EndEnvironmentUnit(bool cubeMap) {
    gExt.glActiveTextureARB(GL_TEXTURE2_ARB);
    SetTexturing2D(0);
    SetTextureEnv(GL_MODULATE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    if (cubeMap) {
        glDisable(GL_TEXTURE_GEN_R);
        SetTexturingCubeMap(0);
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
}

void DrawLayeredGroup(cObject* object, cSurface* surface, cFaceGroup* group,
                      const cFaceGroupPasses& passes) {
    if (passes.normalMap) {
        DrawNormalMapPass(object, surface, group);
        if (passes.specular) DrawSpecularPass(object, surface, group);
        return;
    }
    if (passes.emboss) {
        DrawEmbossPass(object, *surface, *group);
        ModulateTwiceOverPrevious();
    }
    if (passes.lightmapPass) {
        const GLboolean coordinates = glIsEnabled(GL_TEXTURE_COORD_ARRAY);
        if (coordinates) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        DrawLightmapCornerPass(object, *surface, *group);
        if (coordinates) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        ModulateTwiceOverPrevious();
    }
    const GLuint base = TextureGLName(object, group->baseTexture);
    BindBase(base);
    if (passes.lightmapUnit) BeginLightmapUnit(object, *surface, *group, base != 0);
    if (passes.environment) BeginEnvironmentUnit(object, *group, base != 0, passes.cubeMap);
    DrawTriangles(object, *group);
    if (passes.environment) EndEnvironmentUnit(passes.cubeMap);
    if (passes.lightmapUnit) EndLightmapUnit();
    SetActiveTextureUnit(0);
    SetTexturing2D(1);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetTextureEnv(GL_MODULATE);
}

}  // namespace

void DrawFaceGroup(cObject* object, int surfaceIndex, int groupIndex) {
    if (surfaceIndex < 0 || surfaceIndex >= object->surfaceCount) return;
    cSurface& surface = object->surfaces[surfaceIndex];
    if (groupIndex < 0 || groupIndex >= surface.groupCount) return;
    cFaceGroup& group = surface.faceGroups[groupIndex];
    if (!group.indices || group.faceCount <= 0) return;

    SetTextureEnv(GL_MODULATE);
    // Most groups (every cube of the demonstration) have a base texture at
    // most: they take the one-pass draw with no further tests.
    if (group.normalMap == 0 && group.bumpTexture == 0 && group.lightmap == 0 &&
        group.environmentMap == 0) {
        BindBase(TextureGLName(object, group.baseTexture));
        DrawTriangles(object, group);
        SetTexturing2D(1);
        return;
    }
    if (!surface.positions || !surface.vertexNormals || !surface.texCoords) return;
    DrawLayeredGroup(object, &surface, &group, ChooseFaceGroupPasses(object, group));
}

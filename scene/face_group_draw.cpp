// One face group of an object: the extra passes its textures call for,
// then the main pass with the base texture, the light map on unit 1 and
// the environment map on unit 2.
#include "scene/face_group_draw.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "core/scene.h"
#include "gl/gl_draw.h"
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
    DrawElements(static_cast<GLenum>(object->drawMode), 3 * group.faceCount, group.indices);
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
    SetClientArray(GL_TEXTURE_COORD_ARRAY, 1);
    glTexCoordPointer(2, GL_FLOAT, 0, surface.texCoords);
    BindTexture2D(TextureGLName(object, group.lightmap));
    SetTexturing2D(1);
    SetTextureEnv(hasBase && object->lmMode == 0 ? GL_ADD : GL_MODULATE);
}

void EndLightmapUnit() {
    SetActiveTextureUnit(1);
    SetClientArray(GL_TEXTURE_COORD_ARRAY, 0);
    SetTextureEnv(GL_MODULATE);
    SetTexturing2D(0);
}

// Reflection cube map turned back from eye to world axes by the camera's
// rotation, or a sphere map of the group's own environment texture.
void BeginEnvironmentUnit(const cObject* object, const cFaceGroup& group, bool hasBase,
                          bool cubeMap) {
    SetActiveTextureUnit(2);
    SetTextureEnv(hasBase && object->envMode == 1 ? GL_ADD : GL_MODULATE);
    if (cubeMap) {
        const float* rotation = object->scene->cameraRotation;
        glPushMatrix();
        SetMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        glRotatef(-rotation[2], 0.0f, 0.0f, 1.0f);
        glRotatef(-rotation[1], 0.0f, 1.0f, 0.0f);
        glRotatef(-rotation[0], 1.0f, 0.0f, 0.0f);
        SetMatrixMode(GL_MODELVIEW);
        SetTexturingCubeMap(1);
        SetTexCoordGeneration(GL_REFLECTION_MAP_ARB, 3);
        BindTextureCubeMap(EnvironmentCubeMap(object));
    } else {
        SetTexturing2D(1);
        SetTexCoordGeneration(GL_SPHERE_MAP, 2);
        BindTexture2D(TextureGLName(object, group.environmentMap));
    }
}

void EndEnvironmentUnit(bool cubeMap) {
    SetActiveTextureUnit(2);
    SetTexturing2D(0);
    SetTextureEnv(GL_MODULATE);
    SetTexCoordGeneration(0, 0);
    if (cubeMap) {
        SetTexturingCubeMap(0);
        SetMatrixMode(GL_TEXTURE);
        glPopMatrix();
        SetMatrixMode(GL_MODELVIEW);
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
        if (coordinates) SetClientArray(GL_TEXTURE_COORD_ARRAY, 0);
        DrawLightmapCornerPass(object, *surface, *group);
        if (coordinates) SetClientArray(GL_TEXTURE_COORD_ARRAY, 1);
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

// The extra texturing passes of a face group (DOT3 normal map, specular
// highlight, emboss bump, light map with its own corner coordinates) and
// the choice among them. They draw in immediate mode or through the
// surface's arrays, with the built-in vertex programs where they exist.
#include "scene/face_group_passes.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "assets/mesh.h"
#include "assets/programs.h"
#include "core/light.h"
#include "core/object.h"
#include "core/scene.h"
#include "core/transform.h"
#include "gl/gl_draw.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"

// Decides which extra texturing passes a face group gets and draws them. ChooseFaceGroupPasses
// weighs the group's texture ids, the scene's switches and the driver's features, and its flags
// tell the caller which passes to run before, or instead of, the main one. The normal map and
// specular passes share DrawTangentTriangles and need light 0, tangent arrays and a vertex
// program, while emboss and the corner light map send their own vertices. A pass that sets
// combiners resets them on both units, unit 1 first and unit 0 last, because the caller goes on
// with unit 0 active.
unsigned int TextureGLName(const cObject* object, int id) {
    if (id <= 0 || id >= MAX_TEXTURES) return 0;
    const cTextureEntry& entry = object->scene->textures[id];
    return entry.inUse ? entry.glName : 0;
}

namespace {

constexpr float NO_TEXCOORD[2] = {0.0f, 0.0f};

// Indices are unsigned, so the upper bound is the only test needed. The immediate-mode loops skip
// a face that fails it, which keeps them from reading past the position and normal arrays.
bool FaceInRange(const cSurface& surface, const uint16_t* face) {
    return face[0] < surface.vertexCount && face[1] < surface.vertexCount &&
           face[2] < surface.vertexCount;
}

// Texture coordinates are looked up by vertex; a pool shorter than the
// vertices gives the missing ones (0, 0).
const float* TexCoordOf(const cSurface& surface, int vertex) {
    if (!surface.texCoords || vertex >= surface.texCoordCount) return NO_TEXCOORD;
    // Two floats per vertex: vertex 5 starts at float 10.
    return surface.texCoords + vertex * 2;
}

// The unit count alone is not enough: the entry points are looked up at run time and may be null.
bool UnitsForTwo() {
    return gExt.textureUnits >= 2 && gExt.glActiveTextureARB && gExt.glClientActiveTextureARB;
}

// Unit 0: the normal map dotted with the light (or half) vector that the
// program writes into the primary colour.
void SetDot3UnitZero(GLuint normalMap) {
    SetTexturing2D(1);
    BindTexture2D(normalMap);
    // DOT3 treats 0..1 colours as signed values around 0.5 and scales by four. A flat normal (0.5,
    // 0.5, 1) against the same vector gives 4 x 0.5 x 0.5 = 1, full brightness in all three
    // channels.
    SetCombiner(GL_DOT3_RGB_ARB, GL_PRIMARY_COLOR_ARB, GL_TEXTURE, 1.0f);
}

void BindOrDisable(GLuint name) {
    if (name) {
        SetTexturing2D(1);
        BindTexture2D(name);
    } else {
        SetTexturing2D(0);
    }
}

// Texture coordinates on unit 0, the corner's tangent on unit 1, its
// binormal as secondary colour, the vertex normal and the position.
void DrawTangentTriangles(const cSurface& surface, const cFaceGroup& group) {
    // Tangents and binormals are stored per face corner, normals and positions per vertex, so two
    // faces sharing a vertex can still have different tangents. Corner 1 of face 2 reads from
    // float (2 * 3 + 1) * 3 = 21. The position goes last in the inner loop, because glVertex is
    // what emits the vertex with the attributes set so far.
    BeginPrimitives(GL_TRIANGLES);
    int64_t vertices = 0;
    for (int32_t f = 0; f < group.faceCount; ++f) {
        const uint16_t* face = group.indices + f * 3;
        if (!FaceInRange(surface, face)) continue;
        vertices += 3;
        for (int c = 0; c < 3; ++c) {
            const int v = face[c];
            const int corner = (f * 3 + c) * 3;
            gExt.glMultiTexCoord2fvARB(GL_TEXTURE0_ARB, TexCoordOf(surface, v));
            gExt.glMultiTexCoord3fvARB(GL_TEXTURE1_ARB, group.tangents + corner);
            gExt.glSecondaryColor3fv(group.binormals + corner);
            glNormal3fv(surface.vertexNormals + v * 3);
            glVertex3fv(surface.positions + v * 3);
        }
    }
    EndPrimitives(vertices);
}

// Tangent frames are made with the mesh when normal maps are wanted; a
// normal map given later gets them on its first draw.
bool HasTangentFrames(cObject* object, cSurface* surface, cFaceGroup* group) {
    if (!group->tangents || !group->binormals) FillTangentFrames(object, surface, group);
    // Tested again after the fill, since DrawTangentTriangles reads both arrays without a check.
    return group->tangents && group->binormals;
}

// The inverted copy sits in the slot after the bump texture; a bump id
// given by command carries no inverted id of its own.
int32_t InvertedBumpId(const cFaceGroup& group) {
    // Bump id 12 with no inverted id gives 13.
    return group.invertedBumpTexture != 0 ? group.invertedBumpTexture : group.bumpTexture + 1;
}

// The four floats go to the program as its parameter. The result tells the caller whether it has a
// program to unbind after drawing; 0 means that none was enabled.
int EnableVertexProgram(const cScene* scene, int32_t program, float x, float y, float z, float w) {
    if (!scene->programsAvailable || program == NO_PROGRAM) return 0;
    EnableProgramWithParameter(1, program, x, y, z, w);
    return 1;
}

}  // namespace

int LightZeroActive(const cObject* object) {
    const cScene* scene = object->scene;
    return scene->lightCount >= 1 && scene->lights[0] && scene->lights[0]->enabled;
}

unsigned int EnvironmentCubeMap(const cObject* object) {
    if (!gExt.offered.textureCubeMap) return 0;
    // A nonzero id on the object wins outright: if its table entry is not in use the answer is 0,
    // and the scene's cube map is not tried.
    const int32_t id = object->cubeMap != 0 ? object->cubeMap : object->scene->sceneCubeMap;
    return TextureGLName(object, id);
}

// All flags start at zero, and each is set only after its texture has given a nonzero GL name, so
// the passes can bind by id without testing again.
cFaceGroupPasses ChooseFaceGroupPasses(const cObject* object, const cFaceGroup& group) {
    const cScene* scene = object->scene;
    cFaceGroupPasses passes = {};
    const bool twoUnits = UnitsForTwo();
    const bool combine = gExt.offered.textureEnvCombine != 0;
    if (group.normalMap && scene->normalMaps && twoUnits && combine &&
        gExt.offered.textureEnvDot3 && gExt.glMultiTexCoord2fvARB && gExt.glMultiTexCoord3fvARB &&
        gExt.glSecondaryColor3fv && TextureGLName(object, group.normalMap)) {
        passes.normalMap = 1;
        passes.specular = group.specularMap && TextureGLName(object, group.specularMap) ? 1 : 0;
        // The normal map excludes everything below, so emboss, light map and environment flags
        // stay zero with it.
        return passes;
    }
    if (group.bumpTexture && scene->bumpMaps && LightZeroActive(object) && twoUnits && combine &&
        gExt.glMultiTexCoord2fARB && TextureGLName(object, group.bumpTexture) &&
        TextureGLName(object, InvertedBumpId(group))) {
        passes.emboss = 1;
    }
    if (group.lightmap && scene->lightmaps && TextureGLName(object, group.lightmap)) {
        // Corner coordinates need a pass of their own but only one texture unit. Without them the
        // light map shares the main pass on unit 1, and with a single unit it is left out.
        if (group.lightmapCorners) {
            passes.lightmapPass = 1;
        } else if (twoUnits) {
            passes.lightmapUnit = 1;
        }
    }
    // The group's environmentMap must be nonzero even when a cube map is used, although the cube
    // map itself comes from the object or the scene. The cube map is preferred; the group's own
    // texture is the fallback.
    if (group.environmentMap && scene->environmentMaps && twoUnits && gExt.textureUnits >= 3) {
        if (EnvironmentCubeMap(object)) {
            passes.environment = 1;
            passes.cubeMap = 1;
        } else if (TextureGLName(object, group.environmentMap)) {
            passes.environment = 1;
        }
    }
    return passes;
}

void DrawNormalMapPass(cObject* object, cSurface* surface, cFaceGroup* group) {
    cScene* scene = object->scene;
    // The early returns come before any state change, so leaving here needs no cleanup.
    if (!LightZeroActive(object) || scene->normalMapProgram == NO_PROGRAM) return;
    if (!HasTangentFrames(object, surface, group)) return;
    SetActiveTextureUnit(0);
    SetDot3UnitZero(TextureGLName(object, group->normalMap));
    SetActiveTextureUnit(1);
    BindOrDisable(TextureGLName(object, group->baseTexture));
    // Multiplies the DOT3 brightness from unit 0 by the base texture. Without a base texture unit
    // 1 is off and the brightness passes through unchanged.
    SetCombiner(GL_MODULATE, GL_PREVIOUS_ARB, GL_TEXTURE, 1.0f);
    const int program = EnableVertexProgram(scene, scene->normalMapProgram, 0, 0, 0, 0);
    glColor4fv(group->diffuse);
    DrawTangentTriangles(*surface, *group);
    scene->trianglesDrawn += group->faceCount;
    if (program) SetArbProgram(GL_VERTEX_PROGRAM_ARB, 0);
    // Unit 1 is still active here, so its combiner and texturing are undone first; unit 0 keeps 2D
    // texturing on.
    ResetCombiner();
    SetTexturing2D(0);
    SetActiveTextureUnit(0);
    ResetCombiner();
}

void DrawSpecularPass(cObject* object, cSurface* surface, cFaceGroup* group) {
    cScene* scene = object->scene;
    if (!LightZeroActive(object) || scene->specularNormalMapProgram == NO_PROGRAM) return;
    if (!HasTangentFrames(object, surface, group)) return;
    SetActiveTextureUnit(0);
    SetDot3UnitZero(TextureGLName(object, group->normalMap));
    // The combiner reads no texel here; a texture only keeps the unit on,
    // so the threshold applies also to a group without a base texture.
    SetActiveTextureUnit(1);
    const GLuint base = TextureGLName(object, group->baseTexture);
    // ChooseFaceGroupPasses sets the specular flag only when the specular map has a GL name, so
    // this fallback always gives unit 1 something to bind.
    BindOrDisable(base ? base : TextureGLName(object, group->specularMap));
    // Subtracts the threshold and multiplies by 4, which narrows the highlight. With a threshold
    // of 0.7, a dot product of 0.9 gives 0.8, while 0.6 goes negative and is clamped to 0.
    SetCombiner(GL_SUBTRACT_ARB, GL_PREVIOUS_ARB, GL_CONSTANT_ARB, 4.0f);
    SetCombinerConstant(object->specularThreshold);
    const int program = EnableVertexProgram(scene, scene->specularNormalMapProgram, 0, 0, 0, 0);
    SetBlend(1);
    // Adds the highlight to what DrawNormalMapPass drew, so black texels change nothing.
    SetBlendFunction(GL_ONE, GL_ONE);
    glColor4fv(group->diffuse);
    DrawTangentTriangles(*surface, *group);
    scene->trianglesDrawn += group->faceCount;
    if (program) SetArbProgram(GL_VERTEX_PROGRAM_ARB, 0);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetBlend(0);
    ResetCombiner();
    SetTexturing2D(0);
    SetActiveTextureUnit(0);
    ResetCombiner();
}

void DrawEmbossPass(cObject* object, const cSurface& surface, const cFaceGroup& group) {
    cScene* scene = object->scene;
    if (!LightZeroActive(object)) return;
    // Lighting and the depth comparison are the object's (or a CSG pass's):
    // handed back as found.
    const int lit = LightingIsOn();
    const GLenum depthFunction = CurrentDepthFunction();
    // With lighting off below, this colour reaches the combiner on unit 0 as the primary colour.
    glColor4fv(group.diffuse);
    SetBlend(0);
    SetLighting(0);
    SetDepthFunction(GL_LEQUAL);
    SetActiveTextureUnit(0);
    SetTexturing2D(1);
    SetCombiner(GL_MODULATE, GL_TEXTURE, GL_PRIMARY_COLOR_ARB, 1.0f);
    BindTexture2D(TextureGLName(object, group.bumpTexture));
    SetActiveTextureUnit(1);
    SetTexturing2D(1);
    // Adds the inverted copy to the bump texture. The copy is sampled at coordinates shifted
    // toward the light, and that shift is what makes slopes lighter or darker. The next pass
    // multiplies by twice this result, so 0.5 leaves it unchanged.
    SetCombiner(GL_ADD, GL_PREVIOUS_ARB, GL_TEXTURE, 1.0f);
    BindTexture2D(TextureGLName(object, InvertedBumpId(group)));
    // Client arrays stay on unit 0 for the array draw below.
    SetActiveTextureUnit(0);

    float light[3];
    // Vertex positions are in object space, so the light is brought there once instead of
    // transforming every vertex.
    ObjectSpaceVector(object->matrix, scene->lights[0]->position, light);
    if (scene->bumpOffsetProgram == NO_PROGRAM) {
        BeginPrimitives(GL_TRIANGLES);
        int64_t vertices = 0;
        for (int32_t f = 0; f < group.faceCount; ++f) {
            const uint16_t* face = group.indices + f * 3;
            if (!FaceInRange(surface, face)) continue;
            vertices += 3;
            // The light direction is taken from the face's first corner, so all three corners
            // share one shift.
            const float* p = surface.positions + face[0] * 3;
            float dx = light[0] - p[0], dy = light[1] - p[1];
            const float dz = light[2] - p[2];
            const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The length includes z but only x and y shift the texture, so a light straight along
            // z gives none. A difference of (3, 0, 4) has length 5 and dx 0.6; a bumpLevel of 0.01
            // makes that a shift of 0.006. At length zero dx and dy are already 0, and skipping
            // the division avoids NaN.
            if (length != 0.0f) {
                dx /= length;
                dy /= length;
            }
            dx *= object->bumpLevel;
            dy *= object->bumpLevel;
            for (int c = 0; c < 3; ++c) {
                const float* uv = TexCoordOf(surface, face[c]);
                gExt.glMultiTexCoord2fARB(GL_TEXTURE0_ARB, uv[0], uv[1]);
                gExt.glMultiTexCoord2fARB(GL_TEXTURE1_ARB, uv[0] + dx, uv[1] + dy);
                glVertex3fv(surface.positions + face[c] * 3);
            }
        }
        EndPrimitives(vertices);
    } else {
        // The program receives the object-space light in x, y, z and the bump level in w, and the
        // draw uses the surface's client arrays.
        const int program = EnableVertexProgram(scene, scene->bumpOffsetProgram, light[0], light[1],
                                                light[2], object->bumpLevel);
        DrawElements(static_cast<GLenum>(object->drawMode), 3 * group.faceCount, group.indices);
        if (program) SetArbProgram(GL_VERTEX_PROGRAM_ARB, 0);
    }
    scene->trianglesDrawn += group.faceCount;
    SetActiveTextureUnit(1);
    ResetCombiner();
    SetTexturing2D(0);
    SetActiveTextureUnit(0);
    ResetCombiner();
    SetDepthFunction(depthFunction);
    SetLighting(lit);
}

void DrawLightmapCornerPass(cObject* object, const cSurface& surface, const cFaceGroup& group) {
    SetTexturing2D(1);
    glColor4fv(group.diffuse);
    BindTexture2D(TextureGLName(object, group.lightmap));
    BeginPrimitives(GL_TRIANGLES);
    int64_t vertices = 0;
    for (int32_t f = 0; f < group.faceCount; ++f) {
        const uint16_t* face = group.indices + f * 3;
        if (!FaceInRange(surface, face)) continue;
        vertices += 3;
        for (int c = 0; c < 3; ++c) {
            // Indexed by face corner, not by vertex, so faces sharing a vertex can use different
            // places in the light map.
            const cLightmapCorner& corner = group.lightmapCorners[f * 3 + c];
            // The fourth coordinate is the divisor q: column 4 with side 16 samples at 4 / 16 =
            // 0.25, so whole texel numbers can be stored without scaling them.
            const GLint coordinate[4] = {corner.column, corner.row, corner.zero, corner.side};
            glTexCoord4iv(coordinate);
            glVertex3fv(surface.positions + face[c] * 3);
        }
    }
    EndPrimitives(vertices);
}

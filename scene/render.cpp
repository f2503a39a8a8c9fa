// Object drawing (full and plain draws) and the frustum tests.
#include "scene/render.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "core/scene.h"
#include "core/transform.h"
#include "gl/gl_draw.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "scene/face_group_draw.h"
#include "scene/face_group_passes.h"
#include "scene/light.h"
#include "scene/object.h"

namespace {

// Draws scene objects through fixed-function GL in two ways, and holds the frustum tests that
// decide what gets drawn. In the full draw, DrawObjectPass walks the object slots, DrawObject sets
// transform, state and programs, and DrawSurfaces picks the face groups of the pass. The plain
// draw sets its own state and gives each group at most one texture. Both reach the groups through
// ForEachDrawableGroup, which trusts the inView flags last written by ObjectInFrustum. GL state is
// shared by all of this, so what one object sets holds until something resets it.
float PlaneValue(const float plane[4], const float p[3]) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// Back faces culled with the object's winding; winding 2 leaves culling as
// the caller set it.
void ApplyWinding(const cObject* object) {
    if (object->winding == WINDING_NONE) return;
    CullBackFaces(static_cast<GLenum>(object->winding));
}

// The object only decides whether to test; the threshold is the scene's, so changing it affects
// every alpha-tested object.
void ApplyAlphaTest(const cObject* object) {
    SetAlphaTest(1);
    SetAlphaThreshold(object->scene->alphaThreshold);
}

// Stride 0 means tightly packed floats, two per texture coordinate and three per normal or
// position. GL keeps the pointers and reads through them at draw time, so the arrays must stay
// valid until the surface's groups are drawn.
void SetSurfaceArrays(const cSurface& surface) {
    glTexCoordPointer(2, GL_FLOAT, 0, surface.texCoords);
    glNormalPointer(GL_FLOAT, 0, surface.vertexNormals);
    glVertexPointer(3, GL_FLOAT, 0, surface.positions);
}

// Surfaces whose arrays are missing cannot be handed to GL.
bool Drawable(const cSurface& surface) {
    return surface.inView && surface.positions && surface.vertexNormals && surface.texCoords &&
           surface.faceGroups;
}

// DrawPlainGroup passes the indices and count straight to DrawElements, so empty groups are
// dropped before it.
bool Usable(const cFaceGroup& group) { return group.indices && group.faceCount > 0; }

// Calls draw(surface index, surface, group index, group) for every group of
// every drawable surface, with the surface's arrays set.
template <typename Draw>
void ForEachDrawableGroup(const cObject* object, Draw draw) {
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        const cSurface& surface = object->surfaces[s];
        if (!Drawable(surface)) continue;
        // Set once per surface and shared by its groups, so the draw callback must not point GL at
        // other arrays.
        SetSurfaceArrays(surface);
        for (int32_t g = 0; g < surface.groupCount; ++g) draw(s, surface, g, surface.faceGroups[g]);
    }
}

// Leaves blending on. The mode table comes in as a function because the full and the plain draw
// know different modes.
void BlendSurface(void (*factors)(int32_t, uint32_t*, uint32_t*), int32_t mode) {
    uint32_t source = 0, destination = 0;
    factors(mode, &source, &destination);
    SetBlend(1);
    SetBlendFunction(source, destination);
}

// The flag alone is not enough: both entry points are called through pointers, and calling a null
// one would crash.
bool ProgramsUsable(const cScene* scene) {
    return scene->programsAvailable && gExt.glBindProgramARB && gExt.glProgramLocalParameter4fARB;
}

// Enables and binds the object's ARB programs with the light vector as
// local parameter 0.
void BindObjectPrograms(const cObject* object) {
    const cScene* scene = object->scene;
    float light[3] = {0.0f, 0.0f, 0.0f};
    // Without a first light the vector stays (0, 0, 0), and the programs still receive it.
    if (scene->lights[0]) ObjectSpaceVector(object->matrix, scene->lights[0]->position, light);
    if (!ProgramsUsable(scene)) return;
    const struct {
        int32_t id;
        GLenum target;
    } programs[2] = {{object->vertexProgram, GL_VERTEX_PROGRAM_ARB},
                     {object->fragmentProgram, GL_FRAGMENT_PROGRAM_ARB}};
    for (const auto& program : programs) {
        // A negative id means no program of that kind. With ids 3 and -1 only the vertex target is
        // enabled and bound.
        if (program.id < 0) continue;
        SetArbProgram(program.target, 1);
        gExt.glBindProgramARB(program.target, static_cast<GLuint>(program.id));
        // Local parameters belong to the program currently bound to the target, so this has to
        // follow the bind.
        gExt.glProgramLocalParameter4fARB(program.target, 0, light[0], light[1], light[2], 0.0f);
    }
}

void UnbindObjectPrograms(const cObject* object) {
    // An object's own GLSL program ends with no program current: also the
    // scene's, which "glsl" or a GLSL load chose.
    if (object->glslProgram >= 0) UseSceneGlslProgram(object->scene, 0);
    // The GLSL program is ended before this test because it does not depend on ARB support. The id
    // tests below mirror those used for binding.
    if (!ProgramsUsable(object->scene)) return;
    if (object->vertexProgram >= 0) SetArbProgram(GL_VERTEX_PROGRAM_ARB, 0);
    if (object->fragmentProgram >= 0) SetArbProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
}

void SetMaterial(const cFaceGroup& group) {
    SetColorMaterial(1);
    glMaterialfv(GL_FRONT, GL_AMBIENT, group.ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, group.diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, group.specular);
    glMaterialfv(GL_FRONT, GL_SHININESS, &group.shininess);
    // With lighting off GL ignores the material and uses the current colour, so unlit objects get
    // their diffuse colour from here.
    glColor4fv(group.diffuse);
}

void DrawSurfaces(cObject* object, int pass) {
    ForEachDrawableGroup(
        object, [&](int32_t s, const cSurface& surface, int32_t g, const cFaceGroup& group) {
            // The flag is reduced to 0 or 1 to compare with the pass. Only an alpha of exactly 0
            // skips a group; 0.01 is still drawn.
            if ((group.transparent ? 1 : 0) != pass || group.diffuse[3] == 0.0f) return;
            if (group.transparent || surface.blendMode != BLEND_MODE_NONE)
                BlendSurface(FullDrawBlendFactors, surface.blendMode);
            SetMaterial(group);
            DrawFaceGroup(object, s, g);
            // Reset after each group, since the code above only ever turns blending on; the next
            // opaque group would otherwise inherit it.
            SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            SetBlend(0);
        });
}

int16_t PlainTextureId(const cFaceGroup& group, int mode) {
    switch (mode) {
        case TEXTURE_SLOT_ENVIRONMENT: return group.environmentMap;
        case TEXTURE_SLOT_LIGHTMAP: return group.lightmap;
        case TEXTURE_SLOT_BUMP: return group.bumpTexture;
        case TEXTURE_SLOT_NORMAL_MAP: return group.normalMap;
        // Mode 0 and any value without its own case give the base texture.
        default: return group.baseTexture;
    }
}

void DrawPlainGroup(cObject* object, const cSurface& surface, const cFaceGroup& group, int mode,
                    int black) {
    if (mode == -1) {
        if (black == 1) {
            glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
        } else {
            glColor4fv(group.diffuse);
        }
        SetTexturing2D(0);
    } else {
        if (group.transparent || surface.blendMode != BLEND_MODE_NONE)
            BlendSurface(PlainDrawBlendFactors, surface.blendMode);
        const GLuint texture = TextureGLName(object, PlainTextureId(group, mode));
        // A GL name of 0 counts as no texture. Such groups, and those with lightmapCorners, are
        // drawn in black with the group's alpha instead.
        if (texture && !group.lightmapCorners) {
            glColor4fv(group.diffuse);
            SetTexturing2D(1);
            BindTexture2D(texture);
        } else {
            SetTexturing2D(0);
            glColor4f(0.0f, 0.0f, 0.0f, group.diffuse[3]);
            // Under a modulating texture environment, GL's default, the base texture cannot
            // lighten the black but its alpha still applies, so cut-out shapes survive.
            if (group.transparent) {
                SetTexturing2D(1);
                BindTexture2D(TextureGLName(object, group.baseTexture));
            }
        }
    }
    // Three indices per face: a group of 12 faces passes 36.
    DrawElements(static_cast<GLenum>(object->drawMode), 3 * group.faceCount, group.indices);
    object->scene->trianglesDrawn += group.faceCount;
}

}  // namespace

int PointInPlanes(const float planes[6][4], const float point[3]) {
    for (int p = 0; p < 6; ++p) {
        // The negated comparison also rejects NaN. For plane (1, 0, 0, 1) a point at x = -1 gives
        // 0 and is outside.
        if (!(PlaneValue(planes[p], point) > 0.0f)) return 0;
    }
    return 1;
}

int BoxInPlanes(const float planes[6][4], const float corners[8][3]) {
    for (int p = 0; p < 6; ++p) {
        bool inside = false;
        // Different corners may satisfy different planes, so a box just outside a frustum edge can
        // pass. A box that really reaches inside is not rejected, as some corner then lies inside
        // each plane.
        for (int c = 0; c < 8 && !inside; ++c) inside = PlaneValue(planes[p], corners[c]) > 0.0f;
        if (!inside) return 0;
    }
    return 1;
}

// Reads the planes of gScene, which must be set, whereas ObjectInFrustum uses those of the
// object's own scene.
int BoxInFrustum(const float corners[8][3]) { return BoxInPlanes(gScene->frustumPlanes, corners); }

int PointInFrustum(const float point[3]) { return PointInPlanes(gScene->frustumPlanes, point); }

void ObjectInFrustum(cObject* object) {
    if (!object->frustumTest) {
        object->inView = 1;
        // The surfaces need their flags too, because Drawable looks at them and not at the object.
        for (int32_t s = 0; s < object->surfaceCount; ++s) object->surfaces[s].inView = 1;
        return;
    }
    const float(*planes)[4] = object->scene->frustumPlanes;
    object->inView = static_cast<int16_t>(BoxInPlanes(planes, object->worldBox));
    // The surface flags keep their old values here; both draws stop at the object's flag before
    // reading them.
    if (!object->inView) return;
    for (int32_t s = 0; s < object->surfaceCount; ++s) {
        cSurface& surface = object->surfaces[s];
        // The object's own box was just found in view.
        if (std::memcmp(surface.worldBox, object->worldBox, sizeof(surface.worldBox)) == 0) {
            surface.inView = 1;
            continue;
        }
        // The comparison above is bytewise, so corners that differ only as 0 and -0 merely cost
        // this extra test.
        surface.inView = static_cast<int16_t>(BoxInPlanes(planes, surface.worldBox));
    }
}

void FullDrawBlendFactors(int32_t mode, uint32_t* source, uint32_t* destination) {
    // Ordinary alpha blending, kept for any mode the switch does not list.
    GLenum s = GL_SRC_ALPHA, d = GL_ONE_MINUS_SRC_ALPHA;
    switch (mode) {
        // Source times destination is added twice: 0.5 over 0.5 gives 0.25 + 0.25 = 0.5.
        case BLEND_MODE_MODULATE_2X: s = GL_DST_COLOR; d = GL_SRC_COLOR; break;
        case BLEND_MODE_MODULATE_ADD: s = GL_DST_COLOR; d = GL_ONE; break;
        case BLEND_MODE_ALPHA_TIMES_DST: s = GL_SRC_ALPHA; d = GL_DST_COLOR; break;
        case BLEND_MODE_ADD_ALPHA: s = GL_SRC_ALPHA; d = GL_ONE; break;
        case BLEND_MODE_ADD: s = GL_ONE; d = GL_ONE; break;
        case BLEND_MODE_SQUARES: s = GL_SRC_COLOR; d = GL_DST_COLOR; break;
        case BLEND_MODE_MODULATE_ALPHA: s = GL_DST_COLOR; d = GL_SRC_ALPHA; break;
        case BLEND_MODE_PREMULTIPLIED: s = GL_ONE; d = GL_ONE_MINUS_SRC_ALPHA; break;
        case BLEND_MODE_SOURCE_SQUARED: s = GL_SRC_COLOR; d = GL_ZERO; break;
        default: break;
    }
    *source = s;
    *destination = d;
}

void PlainDrawBlendFactors(int32_t mode, uint32_t* source, uint32_t* destination) {
    // The auxiliary views know only the first six modes.
    if (mode >= BLEND_MODE_MODULATE_2X && mode <= BLEND_MODE_ADD) {
        // The range test relies on these modes having consecutive enum values; inserting or
        // reordering modes changes what the plain draw accepts.
        FullDrawBlendFactors(mode, source, destination);
        return;
    }
    *source = GL_SRC_ALPHA;
    *destination = GL_ONE_MINUS_SRC_ALPHA;
}

int DrawObject(cObject* object, int pass) {
    if (!object->active) return 0;
    cScene* scene = object->scene;
    ApplyDrawTransform(object);
    // Pass 1 never retests and uses the flags already stored.
    if (pass == 0 && object->transformChanged) ObjectInFrustum(object);
    if (object->useScale) glScalef(object->scale[0], object->scale[1], object->scale[2]);
    if (!object->inView) {
        // Every exit after ApplyDrawTransform must pop the matrix, or the stack grows with each
        // culled object.
        glPopMatrix();
        return 0;
    }

    // Without lights a lit object keeps the lighting switch it finds.
    if (object->unlit) {
        SetLighting(0);
    } else if (scene->lightCount != 0) {
        SetLighting(1);
    }
    // Culling off for winding 2, else back faces of the object's winding;
    // going straight to the end state spares the driver a round trip.
    if (object->winding == WINDING_NONE) SetCulling(0);
    ApplyWinding(object);
    SetFog(object->fog && scene->fogOn);
    SetSmoothShading(object->smooth);
    SetDepthWrites(object->depthWrite);
    if (object->alphaTest) ApplyAlphaTest(object);
    if (object->vertexProgram >= 0 || object->fragmentProgram >= 0) BindObjectPrograms(object);
    if (object->glslProgram >= 0) UseGlslProgram(static_cast<GLuint>(object->glslProgram));

    DrawSurfaces(object, pass);

    UnbindObjectPrograms(object);
    // Alpha testing is only switched on above, never off, so it must end here or the next object
    // would inherit it.
    SetAlphaTest(0);
    SetDepthWrites(1);
    glPopMatrix();
    return 1;
}

void DrawObjectPass(cScene* scene, int pass) {
    // The overlay's objects fill the last slots: with 10 objects and 3 of them overlay, slots 0 to
    // 6 are drawn.
    const int32_t end = scene->objectCount - scene->overlayObjectCount;
    SetClientArrays(SURFACE_ARRAYS);
    for (int32_t i = 0; i < end && i < MAX_SLOTS; ++i) {
        cObject* object = scene->objects[i];
        if (!object) continue;
        // An object with both kinds of group is visited in both passes, and DrawSurfaces sorts out
        // the groups.
        if (pass == 0 ? object->csgMark != 0 : object->transparent == 0) continue;
        DrawObject(object, pass);
    }
    // Objects leave their lighting, fog, shading and winding behind.
    RestoreRestingGLState();
}

int DrawObjectPlain(cObject* object, int mode, int black) {
    if (!object->active) return 0;
    ApplyDrawTransform(object);
    // Overwrites the stored flags, so a later DrawObject that does not retest works from this
    // result.
    ObjectInFrustum(object);
    if (!object->inView) {
        glPopMatrix();
        return 0;
    }
    if (mode != -1) ApplyWinding(object);
    // Each switch is set outright, whatever the caller left. With lighting and fog off, the colour
    // set in DrawPlainGroup is changed only by texturing, blending and tests.
    SetColorMaterial(0);
    SetFog(0);
    SetLighting(0);
    SetBlend(0);
    SetSmoothShading(0);
    SetDepthWrites(object->depthWrite);
    if (mode != -1 && object->alphaTest) ApplyAlphaTest(object);
    SetClientArrays(SURFACE_ARRAYS);

    ForEachDrawableGroup(object,
                         [&](int32_t, const cSurface& surface, int32_t, const cFaceGroup& group) {
                             if (Usable(group)) DrawPlainGroup(object, surface, group, mode, black);
                         });

    glPopMatrix();
    RestoreRestingGLState();
    return 1;
}

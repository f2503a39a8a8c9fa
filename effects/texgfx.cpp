// Texture graphics: frame animation, scrolling and render to texture.
#include "effects/texgfx.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "assets/texture.h"
#include "core/mesh.h"
#include "core/object.h"
#include "core/scene.h"
#include "core/step_due.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "scene/camera.h"

namespace {

// Camera angles of the six cube faces, in the order +X, -X, +Y, -Y, +Z, -Z.
constexpr float CUBE_FACE_ROTATIONS[6][3] = {
    {180.0f, -90.0f, 0.0f}, {180.0f, 90.0f, 0.0f}, {-90.0f, 0.0f, 0.0f},
    {90.0f, 0.0f, 0.0f},    {180.0f, 0.0f, 0.0f},  {180.0f, 180.0f, 0.0f},
};

// Checks only the range of the table, not whether the slot holds a texture.
bool IsValidTextureId(int id) { return id >= 0 && id < MAX_TEXTURES; }

// Resolved from the stored indices on each call, so an emptied slot, an object without surfaces or
// a surface index out of range gives null. TexgfxGroup builds on this lookup.
const cSurface* TexgfxSurface(const cTexgfx* texgfx) {
    const cObject* object = TexgfxObject(texgfx);
    if (!object || !object->surfaces) return nullptr;
    if (texgfx->surface < 0 || texgfx->surface >= object->surfaceCount) return nullptr;
    return &object->surfaces[texgfx->surface];
}

// Shows the frame at currentFrame first and moves on afterwards, so frames 5 and 9 appear as 5, 9,
// 5 and so on. A skipped frame still uses up its step, and the texture shown before it stays for
// that time.
void StepAnimation(cTexgfx* texgfx, cFaceGroup* group) {
    if (texgfx->frameTotal <= 0) return;
    // Keeps the read below inside the frames in use, even when currentFrame was set from elsewhere
    // or frameTotal shrank.
    if (texgfx->currentFrame < 0 || texgfx->currentFrame >= texgfx->frameTotal)
        texgfx->currentFrame = 0;
    const int16_t frame = texgfx->frames[texgfx->currentFrame];
    // A frame naming no texture slot is skipped, so no face group holds an
    // id outside the table.
    if (IsValidTextureId(frame)) {
        int16_t* slot = AnimatedTexture(group, texgfx->target);
        *slot = frame;
        // AnimatedTexture hands out the inverted bump slot, while RenderedTextureSlot reads
        // bumpTexture. The copy makes both name the same frame.
        if (texgfx->target == TEXTURE_SLOT_BUMP) group->bumpTexture = group->invertedBumpTexture;
    }
    texgfx->currentFrame += 1;
    if (texgfx->currentFrame >= texgfx->frameTotal) texgfx->currentFrame = 0;
}

// Adds the shift to the coordinates in place, so the steps add up: ten steps of 0.01 move the
// image by 0.1. The array belongs to the surface, so the scroll is not limited to the record's
// face group.
void StepScroll(const cTexgfx* texgfx, cSurface* surface) {
    if (!surface->texCoords) return;
    for (int i = 0; i < surface->texCoordCount; ++i) {
        surface->texCoords[i * 2 + 0] += texgfx->shiftU;
        surface->texCoords[i * 2 + 1] += texgfx->shiftV;
    }
}

// The scene fields that rendering to a texture overwrites. Taken before the first change and
// needed until the window's view is back.
struct cSavedView {
    float cameraPosition[3];
    float cameraRotation[3];
    int16_t windowWidth;
    int16_t windowHeight;
    // RestoreCameraAndWindow does not write this one back; the renderers hand it to SetProjection
    // instead.
    float fov;
};

cSavedView SaveView(const cScene* scene) {
    cSavedView saved;
    for (int a = 0; a < 3; ++a) {
        saved.cameraPosition[a] = scene->cameraPosition[a];
        saved.cameraRotation[a] = scene->cameraRotation[a];
    }
    saved.windowWidth = scene->windowWidth;
    saved.windowHeight = scene->windowHeight;
    saved.fov = scene->fov;
    return saved;
}

// Puts back the scene's fields only. The callers follow it with Resize and SetViewport to bring
// the drawing state back to the window as well.
void RestoreCameraAndWindow(cScene* scene, const cSavedView& saved) {
    for (int a = 0; a < 3; ++a) {
        scene->cameraPosition[a] = saved.cameraPosition[a];
        scene->cameraRotation[a] = saved.cameraRotation[a];
    }
    scene->windowWidth = saved.windowWidth;
    scene->windowHeight = saved.windowHeight;
}

// Draws one whole view into the current buffer; the caller sets camera and size beforehand and
// copies the image out afterwards. The camera transform must be applied before the view is read
// back, and renderingToTexture is raised only around the two passes.
void DrawView(cScene* scene, const cFramePasses* passes) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ApplyCameraTransform();
    ReadBackView();
    scene->renderingToTexture = 1;
    passes->scenePass();
    passes->additivePass();
    scene->renderingToTexture = 0;
}

// The view is drawn at the texture's size into the window's buffer, so a larger texture could not
// be filled. A 512 by 512 texture does not fit a 640 by 480 window, because 512 exceeds 480.
bool FitsWindow(const cTextureEntry& entry, const cSavedView& saved) {
    return entry.width <= saved.windowWidth && entry.height <= saved.windowHeight;
}

// Draws the view from viewPosition and viewAngle and copies it into the group's texture. The
// failing returns all come before the camera, window size or multisampling change, so they have
// nothing to restore.
int RenderFlat(cTexgfx* texgfx, const cFramePasses* passes) {
    cScene* scene = texgfx->scene;
    const int slot = RenderedTextureSlot(TexgfxGroup(texgfx), texgfx->target);
    // Only a live texture of the table is written; id 0 is the font.
    if (!IsLiveTexture(scene, slot)) return 0;
    const cSavedView saved = SaveView(scene);
    if (!FitsWindow(scene->textures[slot], saved)) {
        if (!RecreateRenderTarget(scene, slot, 0)) return 0;
        // The entry is looked at again because recreating the target may have changed it. For the
        // same reason width and height are read only after this point.
        if (!IsLiveTexture(scene, slot) || !FitsWindow(scene->textures[slot], saved)) return 0;
    }
    SetMultisampling(scene, 0);
    for (int a = 0; a < 3; ++a) {
        scene->cameraPosition[a] = texgfx->viewPosition[a];
        scene->cameraRotation[a] = texgfx->viewAngle[a];
    }
    const int width = scene->textures[slot].width;
    const int height = scene->textures[slot].height;
    Resize(0.0f, width, height);
    // A renderFov of -1 means no field of view of its own, so the projection is neither set here
    // nor put back below.
    if (texgfx->renderFov != -1)
        SetProjection(scene->nearClip, scene->farClip, static_cast<float>(texgfx->renderFov));
    scene->MarkViewDirty();
    SetViewport(0, 0, width, height);
    DrawView(scene, passes);
    SetTexturing2D(1);
    BindTexture2D(scene->textures[slot].glName);
    // Copies from the lower left corner of the buffer, which is why the viewport above starts at
    // 0, 0. The texture is bound after drawing, since the passes may bind others.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);

    RestoreCameraAndWindow(scene, saved);
    Resize(0.0f, saved.windowWidth, saved.windowHeight);
    if (texgfx->renderFov != -1) {
        SetProjection(scene->nearClip, scene->farClip, saved.fov);
    } else {
        scene->MarkViewDirty();
    }
    SetViewport(scene->viewport[0], scene->viewport[1], scene->viewport[2], scene->viewport[3]);
    SetMultisampling(scene, 1);
    return 1;
}

// Binding a 2D texture as a cube map fails; the pass then writes nothing.
bool BindCubeMap(GLuint name) {
    // A texture name keeps the kind it was first bound as, and a refused bind leaves the previous
    // binding in place. Asking the driver which name is bound therefore shows whether the bind
    // took effect.
    BindTextureCubeMap(name);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP_ARB, &bound);
    if (static_cast<GLuint>(bound) == name) return true;
    glGetError();  // the failed bind's own error
    return false;
}

// Draws six views and copies each into one face of the cube map. The object's own map comes first;
// 0 there means the scene's shared one.
int RenderCube(cTexgfx* texgfx, cObject* object, const cFramePasses* passes) {
    cScene* scene = texgfx->scene;
    const int cube = object->cubeMap != 0 ? object->cubeMap : scene->sceneCubeMap;
    if (!IsLiveTexture(scene, cube)) return 0;
    const cSavedView saved = SaveView(scene);
    bool ready = true;
    if (!FitsWindow(scene->textures[cube], saved)) {
        ready = RecreateRenderTarget(scene, cube, 1) && IsLiveTexture(scene, cube) &&
                FitsWindow(scene->textures[cube], saved);
    }
    if (ready) {
        SetTexturing2D(1);
        // Tried before the camera and window change, so a texture of the wrong kind ends the
        // rendering with nothing to undo.
        ready = BindCubeMap(scene->textures[cube].glName);
        if (!ready && LogFirstTime("texgfx cube target"))
            LogMessage(LOG_ERROR, "texture graphics: texture %d is not a cube map", cube);
    }
    if (!ready) return 0;
    const int width = scene->textures[cube].width;
    const int height = scene->textures[cube].height;
    SetMultisampling(scene, 0);
    Resize(0.0f, width, height);
    // Six square views of 90 degrees meet exactly at their edges and cover every direction.
    SetProjection(scene->nearClip, scene->farClip, 90.0f);
    // Here viewPosition is a factor on the camera position, not a place as in RenderFlat. All
    // zeros select the object as the centre.
    const bool fromObject = texgfx->viewPosition[0] == 0.0f && texgfx->viewPosition[1] == 0.0f &&
                            texgfx->viewPosition[2] == 0.0f;
    for (int face = 0; face < 6; ++face) {
        scene->MarkViewDirty();
        for (int a = 0; a < 3; ++a) {
            // cameraPosition holds the eye negated, so an object at 2, 0, 5 gives -2, 0, -5.
            // Otherwise factors 1, -1, 1 turn a camera position of 3, 4, 5 into 3, -4, 5, mirrored
            // in height.
            scene->cameraPosition[a] = fromObject
                                           ? -object->position[a]
                                           : saved.cameraPosition[a] * texgfx->viewPosition[a];
            scene->cameraRotation[a] = CUBE_FACE_ROTATIONS[face][a];
        }
        // The object that carries the map stays out of its own views.
        object->active = 0;
        DrawView(scene, passes);
        // RenderTexgfxView lets only active objects through, so 1 restores what was there.
        object->active = 1;
        SetTexturing2D(1);
        BindTextureCubeMap(scene->textures[cube].glName);
        // OpenGL numbers the face targets consecutively in the order of CUBE_FACE_ROTATIONS, so
        // face 3 is -Y in both.
        glCopyTexSubImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X_ARB + face, 0, 0, 0, 0, 0, width,
                            height);
    }
    RestoreCameraAndWindow(scene, saved);
    Resize(0.0f, saved.windowWidth, saved.windowHeight);
    SetProjection(scene->nearClip, scene->farClip, saved.fov);
    SetViewport(scene->viewport[0], scene->viewport[1], scene->viewport[2], scene->viewport[3]);
    SetMultisampling(scene, 1);
    return 1;
}

}  // namespace

cTexgfx* NewTexgfx(cScene* scene) {
    cTexgfx* texgfx = new cTexgfx();
    texgfx->scene = scene;
    // With STEP_ON_PASSING, a record made at clock 100 takes its first animation step at 111 at
    // the earliest.
    texgfx->nextFrameTime = static_cast<int32_t>(scene->frameClock + 10);
    texgfx->nextShiftTime = static_cast<int32_t>(scene->frameClock + 10);
    texgfx->nextRenderTime = static_cast<int32_t>(scene->frameClock + 10);
    return texgfx;
}

void FreeTexgfx(cTexgfx* texgfx) {
    texgfx->active = 0;
    delete texgfx;
}

// Answers 0 when the list is full. The slot is not checked here; StepAnimation skips one outside
// the table. Adding a frame also switches the animation on.
int AddTexgfxFrame(cTexgfx* texgfx, int16_t slot) {
    if (texgfx->frameTotal < 0 || texgfx->frameTotal >= MAX_TEXGFX_FRAMES) return 0;
    texgfx->frames[texgfx->frameTotal] = slot;
    texgfx->frameTotal += 1;
    texgfx->animate = 1;
    return 1;
}

// Without cube maps the target becomes 1, whatever was asked for.
void SetTexgfxTarget(cTexgfx* texgfx, int32_t target, int cubeMapsOffered) {
    texgfx->target = cubeMapsOffered ? target : 1;
}

cObject* TexgfxObject(const cTexgfx* texgfx) {
    const cScene* scene = texgfx->scene;
    if (texgfx->object < 0 || texgfx->object >= MAX_SLOTS) return nullptr;
    return scene->objects[texgfx->object];
}

// Points into the surface's own array, so it is fetched anew for each use and not kept in the
// record.
cFaceGroup* TexgfxGroup(const cTexgfx* texgfx) {
    const cSurface* surface = TexgfxSurface(texgfx);
    if (!surface || !surface->faceGroups) return nullptr;
    if (texgfx->group < 0 || texgfx->group >= surface->groupCount) return nullptr;
    return &surface->faceGroups[texgfx->group];
}

// Returns the address so that the caller can write the slot. Targets without a case, those from
// 1001 included, animate the base texture, unlike in RenderedTextureSlot.
int16_t* AnimatedTexture(cFaceGroup* group, int32_t target) {
    switch (target) {
        case TEXTURE_SLOT_ENVIRONMENT: return &group->environmentMap;
        case TEXTURE_SLOT_LIGHTMAP: return &group->lightmap;
        case TEXTURE_SLOT_BUMP: return &group->invertedBumpTexture;
        case TEXTURE_SLOT_NORMAL_MAP: return &group->normalMap;
        default: return &group->baseTexture;
    }
}

// Answers 0 without a group, which RenderFlat treats as no target. Target 1000 itself still means
// the base texture, and the result may lie outside the table, so the caller checks it.
int RenderedTextureSlot(const cFaceGroup* group, int32_t target) {
    if (!group) return 0;
    switch (target) {
        case TEXTURE_SLOT_ENVIRONMENT: return group->environmentMap;
        case TEXTURE_SLOT_LIGHTMAP: return group->lightmap;
        case TEXTURE_SLOT_BUMP: return group->bumpTexture;
        case TEXTURE_SLOT_NORMAL_MAP: return group->normalMap;
        default:
            // Targets from 1001 name a slot of their own: 1001 is slot 1.
            return target > 1000 ? target - 1000 : group->baseTexture;
    }
}

void UpdateTexgfx(cTexgfx* texgfx) {
    if (!texgfx->active) return;
    cObject* object = TexgfxObject(texgfx);
    if (!object || !object->active) return;
    const uint32_t now = texgfx->scene->frameClock;
    // The animation writes into the group; scrolling needs only the surface.
    cFaceGroup* group = TexgfxGroup(texgfx);
    // Both steps wait until their time has passed: a step at t runs at t + 1.
    if (group && texgfx->animate &&
        StepDue(&texgfx->nextFrameTime, now, texgfx->frameDelay, STEP_ON_PASSING))
        StepAnimation(texgfx, group);
    const bool hasSurface = TexgfxSurface(texgfx) != nullptr;
    // StepDue comes last in the condition, so the scroll's time is not moved on while scrolling is
    // off or the surface is missing.
    if (hasSurface && texgfx->shiftOn &&
        StepDue(&texgfx->nextShiftTime, now, texgfx->shiftInterval, STEP_ON_PASSING))
        StepScroll(texgfx, &object->surfaces[texgfx->surface]);
}

void UpdateTexgfxs(cScene* scene) {
    for (int i = 0; i < scene->texgfxCount && i < MAX_SLOTS; ++i) {
        if (scene->texgfxs[i]) UpdateTexgfx(scene->texgfxs[i]);
    }
}

int RenderTexgfxView(cTexgfx* texgfx, const cFramePasses* passes) {
    cScene* scene = texgfx->scene;
    if (!texgfx->renderOn || !texgfx->active) return 0;
    cObject* object = TexgfxObject(texgfx);
    if (!object || !object->active || object->surfaceCount <= 0) return 0;
    // A group is found only through a valid surface, so the surface can be used here without its
    // own null test. Out of view, the record returns before its render time is touched.
    if (!TexgfxGroup(texgfx) || TexgfxSurface(texgfx)->inView == 0) return 0;
    if (scene->windowWidth <= 0 || scene->windowHeight <= 0) return 0;
    const bool cube = texgfx->target == TEXGFX_CUBE_TARGET;
    if (cube && (!scene->environmentMaps || !gExt.offered.textureCubeMap)) return 0;
    // A rendering that finds no usable target still waits for its next time.
    if (!StepDue(&texgfx->nextRenderTime, scene->frameClock, texgfx->renderInterval)) return 0;
    return cube ? RenderCube(texgfx, object, passes) : RenderFlat(texgfx, passes);
}

// A flat view costs one more drawing of the scene and a cube view six, each time a record is due.
void RenderTexgfxViews(cScene* scene, const cFramePasses* passes) {
    for (int i = 0; i < scene->texgfxCount && i < MAX_SLOTS; ++i) {
        if (scene->texgfxs[i] && scene->texgfxs[i]->renderOn)
            RenderTexgfxView(scene->texgfxs[i], passes);
    }
}

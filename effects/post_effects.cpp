// Screen-space effects: image trails (blur), glow, bloom and the screen
// fade, drawn into the back buffer and copied into textures.
#include "effects/post_effects.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>

#include "assets/texture.h"
#include "core/object.h"
#include "core/scene.h"
#include "gl/gl_draw.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "scene/camera.h"
#include "scene/render.h"

namespace {

// Texture slots 1..254 belong to the effect that made them; 0 is the font.
void FreeEffectTexture(cScene* scene, int32_t* id) {
    // The id is left as it was, so a caller that keeps it must overwrite it before the slot can go
    // to another texture.
    if (*id > 0 && *id < MAX_TEXTURES) DeleteTexture(scene, *id);
}

// No range or liveness check here: callers ask IsLiveTexture first or have just made the texture.
const cTextureEntry& Entry(const cScene* scene, int id) { return scene->textures[id]; }

int MaxTextureSize() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // The size stays 0 when the query yields nothing, for instance without a context. 64 is the
    // smallest limit OpenGL allows, so it is a fit stand-by.
    return size > 0 ? size : 64;
}

// A zero RGB texture made with linear filtering and no size limit, so it is
// uploaded as asked.
int CreateZeroTexture(cScene* scene, int width, int height, int wrap) {
    // Three bytes per texel, so 256 x 256 takes 196608 bytes. The cast makes the product a size_t
    // instead of an int.
    uint8_t* pixels = static_cast<uint8_t*>(calloc(static_cast<size_t>(width) * height, 3));
    if (!pixels) {
        if (LogFirstTime("post effect texture memory"))
            LogMessage(LOG_ERROR, "post effects: no memory for a %d x %d work texture", width,
                       height);
        // 0 can stand for failure because slot 0 is the font's.
        return 0;
    }
    const cTextureOptions options = LinearTextureOptions(0);
    const int id = TextureFromPixels(scene, pixels, width, height, wrap, &options);
    free(pixels);
    if (id == 0 && LogFirstTime("post effect texture"))
        LogMessage(LOG_ERROR, "post effects: no texture slot for a %d x %d work texture", width,
                   height);
    return id;
}

// A square work texture that fits the window: made at the wanted size the
// first time, made again smaller when the window no longer holds it, so
// no copy ever reads outside the frame buffer.
bool PrepareSquareTexture(cScene* scene, int32_t* id, int requested) {
    const int width = scene->windowWidth;
    const int height = scene->windowHeight;
    // A live texture that still fits is kept whatever size is asked for. A changed size setting,
    // or a window that grew again, therefore has no effect until the texture is freed.
    if (IsLiveTexture(scene, *id)) {
        const cTextureEntry& entry = Entry(scene, *id);
        if (entry.width <= width && entry.height <= height) return true;
        FreeEffectTexture(scene, id);
        // The old request no longer counts after a shrink; the shorter window side becomes the new
        // upper bound.
        requested = width < height ? width : height;
    }
    *id = 0;
    // A side of 0 means an empty window or no usable size. The id is 0 by then, so later passes
    // find no stale slot.
    const int side = EffectTextureSide(requested, width, height, MaxTextureSize());
    if (side <= 0) return false;
    *id = CreateZeroTexture(scene, side, side, GL_CLAMP);
    return *id != 0;
}

// The screen quad, clockwise; s and t run to the given ends.
void DrawQuad(float sEnd, float tEnd, float x, float y) {
    // x and y are half extents around the centre, 1 reaching the edge of the viewport under
    // identity matrices. The larger t is at the top because glCopyTexSubImage2D puts the bottom
    // row of the screen at t = 0. The clockwise order is why callers set GL_CW as the front face
    // before drawing.
    BeginPrimitives(GL_QUADS);
    glTexCoord2f(0.0f, tEnd);
    glVertex3f(-x, y, 0.0f);
    glTexCoord2f(sEnd, tEnd);
    glVertex3f(x, y, 0.0f);
    glTexCoord2f(sEnd, 0.0f);
    glVertex3f(x, -y, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-x, -y, 0.0f);
    EndPrimitives(4);
}

void DrawFullQuad() { DrawQuad(1.0f, 1.0f, 1.0f, 1.0f); }

// Work images start black: the scene's clear colour would otherwise be
// added over the whole picture.
void ClearToBlack() {
    // The clear colour is read first and put back below, so the scene's own clears keep their
    // colour. glClear ignores the viewport: the whole back buffer is wiped, not just the work
    // square.
    GLfloat color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, color);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glClearColor(color[0], color[1], color[2], color[3]);
}

void CopyIntoBoundTexture(int width, int height) {
    // Copies from the lower left corner of the read buffer into texel (0, 0). The bound texture
    // must be at least this large, or OpenGL rejects the copy. Texels beyond the copied part keep
    // their old content, so drawing must stop s and t at the copied share.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
}

// Offset copies along x, then along y, each direction copied back into the
// bound texture. The caller has the W x W viewport, identity matrices and
// additive blending set.
void OffsetBlur(int side, int copies, int offset, float alpha) {
    if (copies > MAX_BLUR_COPIES) copies = MAX_BLUR_COPIES;
    // The viewport is 2 units wide, so one unit of offset moves a copy by half a pixel. With side
    // 256 and offset 4 the step is 4/256 = 0.015625, which is 2 pixels.
    const float step = (1.0f / static_cast<float>(side)) * static_cast<float>(offset);
    const float first = static_cast<float>(FirstBlurCopy(copies)) * step;
    for (int axis = 0; axis < 2; ++axis) {
        // Every direction adds up from black. The second one reads the texture the first one
        // wrote, so 9 copies cost 18 quads yet blend 81 shifted images. With copies at 0 or below
        // nothing is drawn and the texture ends up black.
        ClearToBlack();
        glLoadIdentity();
        glTranslatef(axis == 0 ? first : 0.0f, axis == 1 ? first : 0.0f, 0.0f);
        for (int i = 0; i < copies; ++i) {
            // The alpha weighs each copy in the additive blend: 5 copies at 0.2 keep about the
            // brightness of the source per direction, larger values brighten it.
            glColor4f(1.0f, 1.0f, 1.0f, alpha);
            DrawFullQuad();
            glTranslatef(axis == 0 ? step : 0.0f, axis == 1 ? step : 0.0f, 0.0f);
        }
        CopyIntoBoundTexture(side, side);
    }
    // The translations have piled up in the matrix; callers get the identity back.
    glLoadIdentity();
}

// 2 x max(0, image - colour) through the subtract combiner, unblended.
void DrawThreshold(const float color[4], float sEnd, float tEnd) {
    // Works per channel: with a colour of 0.5 a texel of 0.8 becomes 0.6, and one of 0.4 becomes
    // 0.
    SetCombiner(GL_SUBTRACT_ARB, GL_TEXTURE, GL_CONSTANT_ARB, 2.0f);
    SetCombinerConstant(color);
    SetBlend(0);
    DrawQuad(sEnd, tEnd, 1.0f, 1.0f);
    // Left on, the combiner would also subtract the colour from the blur copies drawn next.
    ResetCombiner();
}

// The window's size fields take the work texture's size while the scene is
// drawn into it, with the projection of the real window's aspect.
struct cWindowSize {
    int16_t width;
    int16_t height;
};

cWindowSize EnterTextureView(cScene* scene, int side, int black) {
    const cWindowSize saved = {scene->windowWidth, scene->windowHeight};
    // Taken before the size fields are overwritten. The picture is squeezed into the square and
    // regains its shape when stretched over the window. The height must not be 0, which both
    // callers check through WindowIsEmpty.
    const float aspect = static_cast<float>(saved.width) / static_cast<float>(saved.height);
    scene->windowWidth = static_cast<int16_t>(side);
    scene->windowHeight = static_cast<int16_t>(side);
    Resize(aspect, side, side);
    // The glow asks for black, the bloom for the scene's clear colour, so that a bright background
    // can pass the bloom threshold too.
    if (black) {
        ClearToBlack();
    } else {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    SetTexturing2D(1);
    SetBlend(0);
    return saved;
}

// The object walk of the scene pass, without its CSG exclusion: each
// object showing its light maps only.
void DrawLightMapView(cScene* scene) {
    // The last overlayObjectCount slots are left out, and empty slots are skipped.
    const int count = scene->objectCount - scene->overlayObjectCount;
    for (int i = 0; i < count && i < MAX_SLOTS; ++i) {
        if (scene->objects[i]) DrawObjectPlain(scene->objects[i], 2);
    }
}

// After a pre pass: blur done, back to the window and the resting state.
void LeaveTextureView(cScene* scene, cWindowSize saved) {
    // Pairs with the PushScreenMatrices call in the pre pass, so it must run exactly once after
    // it.
    PopScreenMatrices();
    RestoreRestingGLState();
    SetMultisampling(scene, 1);
    Resize(0.0f, saved.width, saved.height);
}

// The glow's and the normal bloom's add pass: the work texture over the
// whole window, added.
void AddTextureOverWindow(cScene* scene, int id) {
    if (!IsLiveTexture(scene, id)) return;
    const cGLViewport viewport = SaveViewport();
    if (scene->stereo) SetViewport(0, 0, scene->windowWidth, scene->windowHeight);
    SetMultisampling(scene, 0);
    SetTexturing2D(1);
    PushScreenMatrices();
    SetDepthTest(0);
    SetBlend(1);
    // With the vertex alpha at 1 the texture's colour is added in full to what the window already
    // shows.
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE);
    CullBackFaces(GL_CW);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    BindTexture2D(Entry(scene, id).glName);
    DrawFullQuad();
    RestoreRestingGLState();
    PopScreenMatrices();
    SetMultisampling(scene, 1);
    if (scene->stereo) RestoreViewport(viewport);
}

bool WindowIsEmpty(const cScene* scene) {
    return scene->windowWidth <= 0 || scene->windowHeight <= 0;
}

// The full-screen bloom's copy of the screen and its bloom texture: kept
// while they fit, made again when the window outgrew or undercut them.
bool PrepareScreenTextures(cScene* scene, cBloom* bloom) {
    const int width = scene->windowWidth;
    const int height = scene->windowHeight;
    // The two textures have opposite limits: the screen copy must be at least as large as the
    // window, while the work texture must fit inside it, since it is drawn in the back buffer. If
    // either fails, the screen copy is made anew.
    if (IsLiveTexture(scene, bloom->bloomTexture) && IsLiveTexture(scene, bloom->screenTexture)) {
        const cTextureEntry& screen = Entry(scene, bloom->screenTexture);
        const cTextureEntry& work = Entry(scene, bloom->bloomTexture);
        if (screen.width >= width && screen.height >= height && work.width <= width &&
            work.height <= height)
            return true;
    }
    FreeEffectTexture(scene, &bloom->screenTexture);
    bloom->screenTexture = 0;
    int screenWidth = 0;
    int screenHeight = 0;
    if (!TextureSizeAbove(width, &screenWidth) || !TextureSizeAbove(height, &screenHeight)) {
        if (LogFirstTime("bloom screen size"))
            LogMessage(LOG_ERROR, "bloom: no texture holds a %d x %d window; bloom switched off",
                       width, height);
        // Switching off stops the search from failing again on every frame; SetBloomActive can
        // turn the bloom back on. A missing texture slot below leaves it active, so the next frame
        // tries again.
        bloom->active = 0;
        return false;
    }
    bloom->screenTexture = CreateZeroTexture(scene, screenWidth, screenHeight, GL_CLAMP);
    if (bloom->screenTexture == 0) return false;
    return PrepareSquareTexture(scene, &bloom->bloomTexture, bloom->size);
}

}  // namespace

// Halves the size from TextureSizeBelow until it fits both the shorter window side and the
// driver's limit. If that size is 512 and the window 800 x 300, the side becomes 256. An empty
// window gives 0.
int EffectTextureSide(int requested, int windowWidth, int windowHeight, int maxTextureSize) {
    if (windowWidth <= 0 || windowHeight <= 0) return 0;
    int side = TextureSizeBelow(requested);
    const int window = windowWidth < windowHeight ? windowWidth : windowHeight;
    while (side > 1 && (side > window || side > maxTextureSize)) side /= 2;
    return side;
}

// Centres the row of copies: 5 copies run from -2 to 2. An even count leans to the positive side,
// so 4 copies run from -1 to 2.
int FirstBlurCopy(int copies) { return -((copies - 1) / 2); }

cBlur* NewBlur(cScene* scene) {
    // The effect is not entered in scene->blur here, and the passes look it up there, so that link
    // is up to the caller. NewGlow and NewBloom work the same way.
    cBlur* blur = new cBlur();
    blur->scene = scene;
    return blur;
}

void FreeBlur(cBlur* blur) {
    blur->active = 0;
    // The texture goes first because its slot number lives in the struct. scene->blur is not
    // cleared here, so no pass may run with the old pointer afterwards.
    FreeEffectTexture(blur->scene, &blur->frameTexture);
    delete blur;
}

cGlow* NewGlow(cScene* scene) {
    cGlow* glow = new cGlow();
    glow->scene = scene;
    return glow;
}

void FreeGlow(cGlow* glow) {
    glow->active = 0;
    FreeEffectTexture(glow->scene, &glow->glowTexture);
    delete glow;
}

cBloom* NewBloom(cScene* scene) {
    cBloom* bloom = new cBloom();
    bloom->scene = scene;
    return bloom;
}

void FreeBloom(cBloom* bloom) {
    bloom->active = 0;
    FreeEffectTexture(bloom->scene, &bloom->bloomTexture);
    FreeEffectTexture(bloom->scene, &bloom->screenTexture);
    delete bloom;
}

void SetBloomActive(cBloom* bloom, int on) {
    // The threshold needs the subtract combiner, so without these extensions a request to switch
    // on leaves the bloom off.
    bloom->active = on && gExt.offered.multitexture && gExt.offered.textureEnvCombine ? 1 : 0;
}

// Draws the light maps into a corner of the back buffer, blurs them and leaves the result in
// glowTexture for GlowAddPass. It clears the back buffer, so it has to run before the window's own
// picture is drawn.
void GlowPrePass(cScene* scene, const cFramePasses* passes) {
    cGlow* glow = scene->glow;
    if (!glow || !glow->active || WindowIsEmpty(scene)) return;
    SetMultisampling(scene, 0);
    int requested = glow->size;
    // A limit of 0 or below means no limit.
    if (scene->textureSizeLimit > 0 && scene->textureSizeLimit < requested)
        requested = scene->textureSizeLimit;
    if (!PrepareSquareTexture(scene, &glow->glowTexture, requested)) {
        SetMultisampling(scene, 1);
        return;
    }
    // The real side is read back, as it can be smaller than the one requested.
    const int side = Entry(scene, glow->glowTexture).width;
    // Only the light maps glow, not the background.
    const cWindowSize saved = EnterTextureView(scene, side, 1);
    if (scene->stereo) {
        passes->setUpEye(scene, 1);
        DrawLightMapView(scene);
        passes->setUpEye(scene, 0);
        DrawLightMapView(scene);
        // The eye setup may have changed the viewport; the copy and blur need the whole square.
        SetViewport(0, 0, side, side);
    } else {
        ApplyCameraTransform();
        ReadBackView();
        DrawLightMapView(scene);
    }
    scene->windowWidth = saved.width;
    scene->windowHeight = saved.height;
    SetTexturing2D(1);
    // Drawing the objects can bind other textures, and the copy goes into whichever one is bound.
    BindTexture2D(Entry(scene, glow->glowTexture).glName);
    SetBlend(0);
    SetFrontFace(GL_CW);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    CopyIntoBoundTexture(side, side);

    PushScreenMatrices();
    SetViewport(0, 0, side, side);
    SetBlend(1);
    SetDepthTest(0);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE);
    OffsetBlur(side, glow->numelems, glow->offset, glow->alpha);
    LeaveTextureView(scene, saved);
}

void BloomPrePass(cScene* scene, const cFramePasses* passes) {
    cBloom* bloom = scene->bloom;
    // Finishes the work put off by the last BloomAfterSwapPass while the back buffer is still
    // free. It comes before the active test so that a pending flag is also dropped when the bloom
    // was switched off meanwhile.
    if (bloom && bloom->afterSwapPending) BloomAfterSwapPass(scene);
    if (!bloom || !bloom->active || bloom->fullscreen || WindowIsEmpty(scene)) return;
    SetMultisampling(scene, 0);
    SetTexturing2D(1);
    if (!PrepareSquareTexture(scene, &bloom->bloomTexture, bloom->size)) {
        SetMultisampling(scene, 1);
        return;
    }
    const int side = Entry(scene, bloom->bloomTexture).width;
    const cWindowSize saved = EnterTextureView(scene, side, 0);
    if (scene->stereo) {
        passes->setUpEye(scene, 1);
        passes->scenePass();
        passes->additivePass();
        passes->setUpEye(scene, 0);
        passes->scenePass();
        passes->additivePass();
        SetViewport(0, 0, side, side);
    } else {
        ApplyCameraTransform();
        ReadBackView();
        passes->scenePass();
        passes->additivePass();
    }
    scene->windowWidth = saved.width;
    scene->windowHeight = saved.height;
    SetTexturing2D(1);
    BindTexture2D(Entry(scene, bloom->bloomTexture).glName);
    CopyIntoBoundTexture(side, side);

    PushScreenMatrices();
    ClearToBlack();
    SetBlend(0);
    SetFrontFace(GL_CW);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The texture goes through three stages: the full scene, then only what exceeds the colour,
    // then the blur of that. Each stage is copied back before the next one reads it.
    DrawThreshold(bloom->color, 1.0f, 1.0f);
    CopyIntoBoundTexture(side, side);
    SetBlend(1);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE);
    OffsetBlur(side, bloom->numelems, bloom->offset, bloom->alpha);
    LeaveTextureView(scene, saved);
}

void BlurBackgroundPass(cScene* scene) {
    cBlur* blur = scene->blur;
    if (!blur || !blur->active || !IsLiveTexture(scene, blur->frameTexture)) return;
    SetMultisampling(scene, 0);
    const cGLViewport viewport = SaveViewport();
    if (scene->stereo) SetViewport(0, 0, scene->windowWidth, scene->windowHeight);
    SetTexturing2D(1);
    // With the depth test off no depth is written either, so the scene drawn later covers this
    // picture.
    SetDepthTest(0);
    SetBlend(0);
    CullBackFaces(GL_CW);
    PushScreenMatrices();
    const cTextureEntry& texture = Entry(scene, blur->frameTexture);
    BindTexture2D(texture.glName);
    // The colour dims the old frame, and the next capture includes the dimmed picture, which makes
    // the trail. At 0.9 with a capture on every frame, an image is down to 0.81 after two rounds.
    glColor4fv(blur->color);
    // Shows just the part that was captured: an 800 wide window in a 1024 wide texture ends at s =
    // 0.78125.
    DrawQuad(static_cast<float>(scene->windowWidth) / texture.width,
             static_cast<float>(scene->windowHeight) / texture.height, blur->scale[0],
             blur->scale[1]);
    PopScreenMatrices();
    RestoreRestingGLState();
    if (scene->stereo) RestoreViewport(viewport);
    SetMultisampling(scene, 1);
}

void BlurCapturePass(cScene* scene) {
    cBlur* blur = scene->blur;
    if (!blur || !blur->active || WindowIsEmpty(scene)) return;
    blur->frameCounter += 1;
    // With a duration of 3 every third frame is captured; 0 and 1 capture each frame. The counter
    // returns to 0 only after a copy, so a failed texture is tried again on the next frame.
    if (blur->frameCounter < blur->duration) return;
    const int width = scene->windowWidth;
    const int height = scene->windowHeight;
    if (!IsLiveTexture(scene, blur->frameTexture) ||
        Entry(scene, blur->frameTexture).width < width ||
        Entry(scene, blur->frameTexture).height < height) {
        FreeEffectTexture(scene, &blur->frameTexture);
        // Drops the freed slot number at once, since the returns below would otherwise leave it in
        // the struct.
        blur->frameTexture = -1;
        int textureWidth = 0;
        int textureHeight = 0;
        if (!TextureSizeAbove(width, &textureWidth) || !TextureSizeAbove(height, &textureHeight)) {
            if (LogFirstTime("blur frame size"))
                LogMessage(LOG_ERROR, "blur: no texture holds a %d x %d window; blur switched off",
                           width, height);
            blur->active = 0;
            return;
        }
        const int id = CreateZeroTexture(scene, textureWidth, textureHeight, GL_CLAMP_TO_EDGE);
        if (id == 0) return;
        blur->frameTexture = id;
    }
    const cGLViewport viewport = SaveViewport();
    if (scene->stereo) SetViewport(0, 0, width, height);
    SetMultisampling(scene, 0);
    SetTexturing2D(1);
    SetBlend(0);
    BindTexture2D(Entry(scene, blur->frameTexture).glName);
    CopyIntoBoundTexture(width, height);
    SetMultisampling(scene, 1);
    blur->frameCounter = 0;
    if (scene->stereo) RestoreViewport(viewport);
}

void GlowAddPass(cScene* scene) {
    cGlow* glow = scene->glow;
    if (!glow || !glow->active) return;
    AddTextureOverWindow(scene, glow->glowTexture);
    scene->trianglesDrawn += 2;
}

void BloomAddPass(cScene* scene) {
    cBloom* bloom = scene->bloom;
    if (!bloom || !bloom->active || WindowIsEmpty(scene)) return;
    if (!bloom->fullscreen) {
        AddTextureOverWindow(scene, bloom->bloomTexture);
        return;
    }
    // Full-screen mode: keep this frame for the after-swap pass and add the
    // bloom it made of the previous frame.
    SetMultisampling(scene, 0);
    SetTexturing2D(1);
    if (!PrepareScreenTextures(scene, bloom)) {
        SetMultisampling(scene, 1);
        return;
    }
    const int width = scene->windowWidth;
    const int height = scene->windowHeight;
    SetViewport(0, 0, width, height);
    BindTexture2D(Entry(scene, bloom->screenTexture).glName);
    // The copy must come before the bloom is added, or each frame's bloom would feed the next one
    // and keep growing.
    CopyIntoBoundTexture(width, height);
    SetMultisampling(scene, 1);
    AddTextureOverWindow(scene, bloom->bloomTexture);
}

void PostEffectEndPasses(cScene* scene) {
    // The order matters: the full-screen bloom copies a picture that already has the glow, and the
    // blur captures both.
    GlowAddPass(scene);
    BloomAddPass(scene);
    BlurCapturePass(scene);
}

void BloomAfterSwapPass(cScene* scene) {
    cBloom* bloom = scene->bloom;
    if (!bloom) return;
    if (!bloom->active || !bloom->fullscreen || WindowIsEmpty(scene)) {
        bloom->afterSwapPending = 0;
        return;
    }
    // When the back buffer is the one presented, the first call only sets the flag, and
    // BloomPrePass calls again at the start of the next frame. Otherwise the work is done right
    // away.
    if (PlatformPresentedBuffer() == GL_BACK && !bloom->afterSwapPending) {
        bloom->afterSwapPending = 1;
        return;
    }
    bloom->afterSwapPending = 0;
    if (!IsLiveTexture(scene, bloom->bloomTexture) || !IsLiveTexture(scene, bloom->screenTexture))
        return;
    const cTextureEntry& work = Entry(scene, bloom->bloomTexture);
    const cTextureEntry& screen = Entry(scene, bloom->screenTexture);
    const int side = work.width;
    // The window may have shrunk since the textures were made; the copy would then read outside
    // it. PrepareScreenTextures replaces them in the next add pass.
    if (side > scene->windowWidth || side > scene->windowHeight) return;
    SetMultisampling(scene, 0);
    SetTexturing2D(1);
    PushScreenMatrices();
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    SetViewport(0, 0, side, side);
    ClearToBlack();
    SetBlend(0);
    SetDepthTest(0);
    SetFrontFace(GL_CW);
    BindTexture2D(screen.glName);
    // Shrinks the window's part of the screen copy into the small square while taking the
    // threshold, so the blur works on few pixels.
    DrawThreshold(bloom->color, static_cast<float>(scene->windowWidth) / screen.width,
                  static_cast<float>(scene->windowHeight) / screen.height);
    BindTexture2D(work.glName);
    CopyIntoBoundTexture(side, side);
    SetBlend(1);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE);
    OffsetBlur(side, bloom->numelems, bloom->offset, bloom->alpha);
    PopScreenMatrices();
    RestoreRestingGLState();
    SetViewport(0, 0, scene->windowWidth, scene->windowHeight);
    SetMultisampling(scene, 1);
}

int StepFade(cScene* scene, uint32_t now) {
    // A step at clock 1000 sets the mark to 1010, and the next one comes at 1021 at the earliest.
    // The 64-bit comparison keeps the added 10 from overflowing.
    if (static_cast<int64_t>(now) <= static_cast<int64_t>(scene->fadeNextStep) + 10) return 0;
    scene->fadeNextStep = static_cast<int32_t>(now + 10);
    // One call makes at most one step however much time has passed, so a low frame rate lengthens
    // the fade.
    scene->fadeAlpha += scene->fadeStep;
    // Written so that a NaN opacity ends the fade as well.
    if (!(scene->fadeAlpha > 0.0f && scene->fadeAlpha < 1.0f)) scene->fadeActive = 0;
    return 1;
}

void FadePass(cScene* scene) {
    if (!scene->fadeActive) return;
    // Without a context nothing can be drawn, but the fade still runs to its end, so code waiting
    // on fadeActive is not held up.
    if (!scene->glContext) {
        StepFade(scene, scene->frameClock);
        return;
    }
    SetBlend(1);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    SetFrontFace(GL_CW);
    SetDepthTest(0);
    SetTexturing2D(0);
    PushScreenMatrices();
    glColor4f(scene->fadeColor[0], scene->fadeColor[1], scene->fadeColor[2], scene->fadeAlpha);
    DrawFullQuad();
    PopScreenMatrices();
    // Stepping after the draw lets the starting opacity show at least once. Once the fade has
    // ended the quad is no longer drawn, even if it ended opaque.
    StepFade(scene, scene->frameClock);
    RestoreRestingGLState();
}

void StartFade(cScene* scene, float r, float g, float b, float alpha, float step) {
    // While a fade runs the arguments are ignored and the call draws and steps the running one, so
    // repeated calls do not restart it. The first call after its end starts a new fade.
    if (scene->fadeActive) {
        FadePass(scene);
        return;
    }
    scene->fadeColor[0] = r;
    scene->fadeColor[1] = g;
    scene->fadeColor[2] = b;
    scene->fadeAlpha = alpha;
    scene->fadeStep = step;
    // A mark of 0 makes the first step due as soon as the clock is past 10.
    scene->fadeNextStep = 0;
    scene->fadeActive = 1;
}

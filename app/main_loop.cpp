// The main loop and the passes of one frame in their fixed order, pacing
// and the frames-per-second count.
#include "app/main_loop.h"

#include <GL/gl.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/demo_scene.h"
#include "app/gl_window.h"
#include "app/input.h"
#include "assets/screenshot.h"
#include "assets/text.h"
#include "assets/texture.h"
#include "command/queue.h"
#include "command/script_runner.h"
#include "core/pass_times.h"
#include "core/scene.h"
#include "core/script.h"
#include "effects/csg.h"
#include "effects/flare.h"
#include "effects/fluid.h"
#include "effects/particle.h"
#include "effects/post_effects.h"
#include "effects/shadow.h"
#include "effects/skybox.h"
#include "effects/texgfx.h"
#include "effects/water.h"
#include "gl/gl_draw.h"
#include "gl/gl_extensions.h"
#include "gl/gl_state.h"
#include "physics/physics_world.h"
#include "platform/log.h"
#include "registry/registry.h"
#include "scene/camera.h"
#include "scene/deformer.h"
#include "scene/framer.h"
#include "scene/light.h"
#include "scene/object.h"
#include "scene/overlay.h"
#include "scene/render.h"

namespace {

EngineOptions sOptions;
int64_t sFramesRendered = 0;
int64_t sViewsRendered = 0;
constexpr double PHYSICS_STEP_MS = 1000.0 / 60.0;
// Not reset by a new start: the physics clock's last reading stays with it,
// so a second seeded start in one process steps like the first.
double sSeededClock = 0.0;
// A seeded run's frame clock: a fixed start plus one fixed step per
// iteration that goes on to the frame, never the wall clock. Only
// differences count; the same start every run keeps even wrap-around alike.
constexpr uint32_t SEEDED_CLOCK_START = 1000000;
int64_t sSeededSteps = 0;

uint32_t SeededFrameClock(int64_t steps) {
    return SEEDED_CLOCK_START + static_cast<uint32_t>(static_cast<int64_t>(steps * PHYSICS_STEP_MS + 0.5));
}

int sScreenshotFailed = 0;

// The update pass: every kind with an update (core/kinds.h), in its place.
constexpr cKindUpdate UPDATE_KINDS[] = {
#define VANDREL_TABLE_UPDATE(Kind, Record, slots, count, capacity, category, commands, deleted, \
                             made, asked, updated)                                             \
    cKindUpdate updated,
    VANDREL_TABLE_KINDS(VANDREL_TABLE_UPDATE)
#undef VANDREL_TABLE_UPDATE
};

constexpr size_t CountUpdated() {
    size_t updated = 0;
    for (const cKindUpdate& kind : UPDATE_KINDS) updated += kind.place > 0 ? 1 : 0;
    return updated;
}

constexpr auto UPDATES = [] {
    std::array<void (*)(cScene*), CountUpdated()> pass{};
    for (const cKindUpdate& kind : UPDATE_KINDS) {
        if (kind.place > 0) pass[kind.place - 1] = kind.update;
    }
    return pass;
}();
// The GL counters of every rendered frame added up, for the summary at exit.
cGLCounters sCounterTotals = {};

// Each pass's own CPU time in the frame being drawn. The clock is read
// when a pass begins and when it ends; a pass begun inside another (the
// shadows of a bloom pre pass's scene) stops the other's count meanwhile.
using PassClock = std::chrono::steady_clock;
constexpr int NO_PASS = -1;
cPassTimes sFrameTimes = {};
int sTimedPass = NO_PASS;
PassClock::time_point sPassMark;
// Frames of the run, and of the second so far (the overlay's means).
cPassTimeTotals sRunTimes = {};
cPassTimeTotals sSecondTimes = {};

// Charges the time since the last mark to the pass being timed.
void ChargeTimedPass(PassClock::time_point now) {
    if (sTimedPass != NO_PASS)
        sFrameTimes.ms[sTimedPass] +=
            std::chrono::duration<double, std::milli>(now - sPassMark).count();
    sPassMark = now;
}

// Starts pass's count; answers the pass it interrupts.
int BeginPassTime(int pass) {
    ChargeTimedPass(PassClock::now());
    const int outer = sTimedPass;
    sTimedPass = pass;
    return outer;
}

// Ends the current pass's count and resumes outer's.
void EndPassTime(int outer) {
    ChargeTimedPass(PassClock::now());
    sTimedPass = outer;
}

}  // namespace

int BatchScreenshotFailed() { return sScreenshotFailed; }

int64_t RenderedViewCount() { return sViewsRendered; }

void StartLoop(const EngineOptions& options) {
    sOptions = options;
    sFramesRendered = 0;
    sViewsRendered = 0;
    sSeededSteps = 0;
    sCounterTotals = {};
    sRunTimes = {};
    sSecondTimes = {};
    gPassTimes = {};
    if (gScene && options.seeded) {
        gScene->fixedClock = 1;
        gScene->frameClock = SeededFrameClock(0);
        gScene->secondStart = gScene->frameClock;
    }
    sScreenshotFailed = 0;
}

void SetUpEye(cScene* s, int right) {
    const int half = static_cast<int>(s->windowWidth * 0.5);
    SetViewport(right ? half : 0, 0, half, s->windowHeight);
    const float offset = right ? -s->eyeOffset : s->eyeOffset;
    const float angle = right ? -s->eyeAngle : s->eyeAngle;
    // The camera translation plus the eye's sideways shift, then its turn.
    ApplyCameraTransform();
    glTranslatef(offset, 0, 0);
    glRotatef(angle, 0, 1, 0);
    ReadBackView();
}

void UpdatePass() {
    cScene* s = gScene;
    for (const auto update : UPDATES) update(s);
}

int BeginFrame() {
    cScene* s = gScene;
    s->frameClock = sOptions.seeded ? SeededFrameClock(sSeededSteps)
                                    : PlatformGetTickCount();
    s->trianglesDrawn = 0;
    if (s->script) FollowQueueEnabled(s->script);
    ResetGLCounters();
    sFrameTimes = {};
    if (s->script && s->script->enabled) {
        FeedCommandScript(s->script);
        DrainCommandQueue(s->script);
    }
    if (!s->running || !s->glContext) return 0;
    // A seeded run steps simulated time, one fixed step per iteration, so
    // that two runs draw the same pictures whatever the machine's speed:
    // the bodies, and everything timed on the frame clock from the next one.
    // The update's time includes the physics step, most of it in a scene
    // of moving bodies.
    int outer = BeginPassTime(PASS_UPDATE);
    if (sOptions.seeded) {
        ++sSeededSteps;
        sSeededClock += PHYSICS_STEP_MS;
        StepPhysicsAt(s, sSeededClock);
    } else {
        StepPhysics(s);
    }
    PlatformMakeCurrent(s->deviceContext, s->glContext);
    UpdatePass();
    EndPassTime(outer);
    if (s->lastFrameTick + static_cast<uint32_t>(s->frameInterval) > s->frameClock) {
        PlatformSleep(10);
        return 0;
    }
    SyncBodies(s);
    static const cFramePasses FRAME_PASSES = {ScenePass, AdditivePass, SetUpEye};
    RenderTexgfxViews(s, &FRAME_PASSES);
    outer = BeginPassTime(PASS_POST_EFFECTS);
    GlowPrePass(s, &FRAME_PASSES);
    BloomPrePass(s, &FRAME_PASSES);
    EndPassTime(outer);
    DrawIntoBackBuffer();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    outer = BeginPassTime(PASS_POST_EFFECTS);
    BlurBackgroundPass(s);
    EndPassTime(outer);
    return 1;
}

void ScenePass() {
    cScene* s = gScene;
    SendLightPositions(s);
    if (s->skybox) DrawSkybox(s->skybox);
    // The object passes switch on the arrays they draw from.
    SetTexturing2D(1);
    SetBlend(0);
    if (s->objectCount == 0) return;
    DrawObjectPass(s, 0);
    if (s->shadowsEnabled) {
        const int outer = BeginPassTime(PASS_SHADOWS);
        DrawShadowPass(s);
        EndPassTime(outer);
        DrawCSGPass(s);
    }
    DrawObjectPass(s, 1);
}

void AdditivePass() {
    cScene* s = gScene;
    SetLighting(0);
    SetFrontFace(GL_CW);
    SetCulling(1);
    SetBlend(1);
    SetBlendFunction(GL_SRC_ALPHA, GL_ONE);
    SetFog(0);
    SetDepthWrites(0);
    SetDepthTest(1);
    if (s->alphaThreshold != 0.0f) {
        SetAlphaTest(1);
        SetAlphaThreshold(s->alphaThreshold);
    }
    DrawFlares(s);
    const int outer = BeginPassTime(PASS_PARTICLES);
    DrawParticleSystems(s);
    EndPassTime(outer);
    RestoreRestingGLState();
}

void RenderScene() {
    cScene* s = gScene;
    if (!s->stereo) ApplyCameraTransform();
    if (s->viewDirty) ReadBackView();
    ScenePass();
    AdditivePass();
    ++sViewsRendered;
}

void CountFrame(cScene* s) {
    s->frameCount += 1;
    if (s->frameClock > s->secondStart + 1000) {
        s->fps = s->frameCount - 1;
        s->frameCount = 0;
        s->secondStart = s->frameClock;
        gPassTimes = MeanPassTimes(sSecondTimes);
        sSecondTimes = {};
    }
}

void AdjustPacing(cScene* s) {
    if (s->wantFps >= 100) {
        s->frameInterval = 0;
        return;
    }
    const uint32_t elapsed = s->frameClock - s->lastFrameTick;
    // No time passed counts as a rate below the target.
    const int rate = elapsed == 0 ? -1 : static_cast<int>(1000.0f / static_cast<float>(elapsed));
    if (rate < s->wantFps) {
        if (s->frameInterval > 0) s->frameInterval -= 1;
    } else if (rate > s->wantFps) {
        s->frameInterval += 1;
    }
    s->lastFrameTick = s->frameClock;
}

void EndFrame() {
    cScene* s = gScene;
    int outer = BeginPassTime(PASS_POST_EFFECTS);
    PostEffectEndPasses(s);
    EndPassTime(outer);
    if (s->geometryMode != 0) GeometryDisplayPass();
    SetViewport(0, 0, s->windowWidth, s->windowHeight);
    outer = BeginPassTime(PASS_POST_EFFECTS);
    FadePass(s);
    EndPassTime(outer);
    if (s->overlayObjectCount != 0 || s->infoOverlay) {
        outer = BeginPassTime(PASS_OVERLAY);
        OverlayPass();
        EndPassTime(outer);
    }
    PlatformSwapBuffers(s->deviceContext);
    outer = BeginPassTime(PASS_POST_EFFECTS);
    BloomAfterSwapPass(s);
    EndPassTime(outer);
    for (int i = 0; i < s->objectCount && i < MAX_SLOTS; ++i) {
        if (s->objects[i]) s->objects[i]->transformChanged = 0;
    }
    AddPassTimes(&sRunTimes, sFrameTimes);
    AddPassTimes(&sSecondTimes, sFrameTimes);
    CountFrame(s);
    AdjustPacing(s);
    sCounterTotals.drawCalls += gGLCounters.drawCalls;
    sCounterTotals.stateChanges += gGLCounters.stateChanges;
    sCounterTotals.triangles += gGLCounters.triangles;
}

int RunLoopIteration() {
    cScene* s = gScene;
    PlatformEvent event;
    if (PlatformPollEvent(&event)) {
        HandleEvent(event);
        return 0;
    }
    int rendered = 0;
    if (s->stereo) {
        if (BeginFrame() == 1) {
            SetUpEye(s, 1);
            RenderScene();
            SetUpEye(s, 0);
            RenderScene();
            EndFrame();
            rendered = 1;
        }
    } else {
        SetViewport(0, 0, s->windowWidth, s->windowHeight);
        if (BeginFrame() == 1) {
            RenderScene();
            EndFrame();
            rendered = 1;
        }
    }
    if (rendered) {
        ++sFramesRendered;
        CountScriptFrame();
        // Batch mode closes the window the way a person would, after its
        // frames or those after the script, whichever come first.
        const bool framesDone = sOptions.frames > 0 && sFramesRendered == sOptions.frames;
        const bool afterScriptDone =
            sOptions.afterScript >= 0 && FramesSinceScriptEnded() == sOptions.afterScript;
        if ((framesDone || afterScriptDone) && s->window) {
            if (sOptions.screenshot && !SaveScreenshotAs(s, sOptions.screenshotPath))
                sScreenshotFailed = 1;
            PostClose();
        }
    }
    return rendered;
}

void ReportGLCounters() {
    if (sFramesRendered <= 0) return;
    const double frames = static_cast<double>(sFramesRendered);
    LogMessage(LOG_DEBUG,
               "GL over %lld frames: %lld draw calls, %lld state changes, %lld triangles; "
               "per frame %.1f, %.1f, %.1f",
               static_cast<long long>(sFramesRendered),
               static_cast<long long>(sCounterTotals.drawCalls),
               static_cast<long long>(sCounterTotals.stateChanges),
               static_cast<long long>(sCounterTotals.triangles),
               sCounterTotals.drawCalls / frames, sCounterTotals.stateChanges / frames,
               sCounterTotals.triangles / frames);
    char times[160];
    FormatPassTimeTotals(sRunTimes, times, sizeof times);
    LogMessage(LOG_DEBUG, "pass times in ms per frame over %lld frames, mean / max: %s",
               static_cast<long long>(sRunTimes.frames), times);
}

int64_t RunMainLoop() {
    while (gScene && gScene->running) RunLoopIteration();
    ReportGLCounters();
    return sFramesRendered;
}

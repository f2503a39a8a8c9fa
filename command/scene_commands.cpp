// Category 0: commands on the scene as a whole (running state, drawing
// mode, fog, projection, clear colour, window size, screenshots, cleanup,
// frame rate, camera and orbit, texture filtering, keyboard control).
#include <cstring>

#include "assets/programs.h"
#include "assets/screenshot.h"
#include "assets/texture.h"
#include "command/keyword_table.h"
#include "core/convert.h"
#include "core/object.h"
#include "core/scene.h"
#include "gl/gl_state.h"
#include "effects/post_effects.h"
#include "registry/registry.h"
#include "scene/camera.h"
#include "scene/camera_control.h"
#include "scene/object.h"

namespace {

int Start(cCommandContext* c) {
    c->scene->running = 1;
    return 0;
}

int Stop(cCommandContext* c) {
    c->scene->running = 0;
    return 0;
}

// int(0.9) is 0: lines.
int Draw(cCommandContext* c) {
    SetDrawMode(c->scene, CommandInt(c->a[0]) != 0 ? 4 : 1);
    return 0;
}

int FogRange(cCommandContext* c) {
    c->scene->fogStart = c->a[0];
    c->scene->fogEnd = c->a[1];
    ApplyFogAndClear();
    return 0;
}

// "fogcolor" and "color" alike: the clear colour is the fog colour.
int ClearColor(cCommandContext* c) {
    SetClearColor(c->a[0], c->a[1], c->a[2]);
    return 0;
}

int Fov(cCommandContext* c) {
    SetProjection(c->scene->nearClip, c->scene->farClip, c->a[0]);
    return 0;
}

int Clip(cCommandContext* c) {
    SetProjection(c->a[0], c->a[1], c->scene->fov);
    return 0;
}

int Camera(cCommandContext* c) {
    SetProjection(c->a[0], c->a[1], c->a[2]);
    return 0;
}

// A running fade is not restarted: it is drawn and stepped once more.
int Fade(cCommandContext* c) {
    StartFade(c->scene, c->a[0], c->a[1], c->a[2], c->a[3], c->a[4]);
    return 0;
}

int Size(cCommandContext* c) {
    Resize(0.0f, CommandInt(c->a[0]), CommandInt(c->a[1]));
    return 0;
}

int Save(cCommandContext* c) {
    SaveScreenshot(c->scene);
    return 0;
}

int Cleanup(cCommandContext* c) {
    DeleteAll(c->scene);
    return 0;
}

int SwapTextures(cCommandContext* c) {
    SwapTextureNames(c->scene, CommandInt(c->a[0]), CommandInt(c->a[1]));
    return 0;
}

int Geometry(cCommandContext* c) {
    c->scene->geometryMode = CommandInt(c->a[0]);
    return 0;
}

// A new target restarts the measurement.
int WantFps(cCommandContext* c) {
    c->scene->wantFps = CommandInt(c->a[0]);
    c->scene->frameInterval = 0;
    c->scene->fps = 0;
    c->scene->frameCount = 0;
    return 0;
}

int Spin(cCommandContext* c) {
    SetSpin(c->a[0], c->a[1]);
    return 0;
}

int SpinStep(cCommandContext* c) {
    SpinCamera(c->a[0], c->a[1]);
    return 0;
}

int Position(cCommandContext* c) {
    SetCameraPosition(c->a[0], c->a[1], c->a[2]);
    return 0;
}

int Rotation(cCommandContext* c) {
    SetCameraRotation(c->a[0], c->a[1], c->a[2]);
    return 0;
}

int TextureFilter(cCommandContext* c) {
    SetFilterMode(c->scene, CommandInt(c->a[0]));
    return 0;
}

int AlphaThreshold(cCommandContext* c) {
    c->scene->alphaThreshold = c->a[0];
    return 0;
}

int Keyboard(cCommandContext* c) {
    c->scene->keyboardControl = CommandInt(c->a[0]) != 0 ? 1 : 0;
    return 0;
}

int Speed(cCommandContext* c) {
    c->scene->moveSpeed = c->a[0];
    c->scene->turnSpeed = c->a[1];
    return 0;
}

int Focus(cCommandContext* c) {
    c->scene->focus = CommandInt(c->a[0]);
    return 0;
}

int Collide(cCommandContext* c) {
    c->scene->collide = CommandInt(c->a[0]) != 0 ? 1 : 0;
    return 0;
}

int SceneCubeMap(cCommandContext* c) {
    LoadCubeMap(c->scene, "CUBEMAP", 1);
    return 0;
}

// "glsl" makes the program in a1 current for the scene (a0 unused); the
// others give the program in a1 to the object in a0.
int ProgramAssignment(cCommandContext* c) {
    const int32_t id = CommandInt(c->a[1]);
    if (std::strstr(c->name, "glsl")) {
        UseSceneProgramCommand(c->scene, id);
        return 0;
    }
    const int32_t index = CommandInt(c->a[0]);
    if (index < 0 || index >= MAX_SLOTS || id == NO_PROGRAM) return 0;
    cObject* object = c->scene->objects[index];
    if (object) SetPrograms(object, std::strstr(c->name, "fprog") ? 0 : 1, id);
    return 0;
}

int ProgramParameter(cCommandContext* c) {
    SetProgramParameter(c->scene, std::strstr(c->name, "fpparm") ? 0 : 1, CommandInt(c->a[0]),
                        c->a[1], c->a[2], c->a[3], c->a[4]);
    return 0;
}

// "fogrange" before "fogcolor" before "color": a name holding two keywords
// runs the earlier row.
const cKeyword ROWS[] = {
    {"start", Start},
    {"stop", Stop},
    {"draw", Draw},
    {"fogrange", FogRange},
    {"fogcolor", ClearColor},
    {"fov", Fov},
    {"clip", Clip},
    {"camera", Camera},
    {"color", ClearColor},
    {"fade", Fade},
    {"size", Size},
    {"save", Save},
    {"cleanup", Cleanup},
    {"swaptex", SwapTextures},
    {"geometry", Geometry},
    {"wantfps", WantFps},
    {"setspin", Spin},
    {"spincam", SpinStep},
    {"position", Position},
    {"rotation", Rotation},
    {"tfilter", TextureFilter},
    {"transp", AlphaThreshold},
    {"keybd", Keyboard},
    {"speed", Speed},
    {"focus", Focus},
    {"collide", Collide},
    {"cubemap", SceneCubeMap},
    {"shader", ProgramAssignment},
    {"vprog", ProgramAssignment},
    {"fprog", ProgramAssignment},
    {"glsl", ProgramAssignment},
    {"shadparm", ProgramParameter},
    {"vpparm", ProgramParameter},
    {"fpparm", ProgramParameter},
};

}  // namespace

const cKeywordTable SCENE_COMMANDS = KeywordTable(ROWS);

// Start-up and shutdown of the engine: the context, its window and GL
// context, the demonstration; and everything released in reverse.
#include "app/main_loop.h"

#include <cstdlib>
#include <cstring>

#include "app/demo_scene.h"
#include "app/gl_window.h"
#include "app/input.h"
#include "app/scene_context.h"
#include "assets/model.h"
#include "assets/programs.h"
#include "assets/text.h"
#include "assets/texture.h"
#include "command/queue.h"
#include "command/script_runner.h"
#include "gl/gl_extensions.h"
#include "lightmap/radiosity.h"
#include "physics/physics_world.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "registry/registry.h"

namespace {

constexpr char DATA_FOLDER_NAME[] = "Data/";

// programFolder: the executable's folder; dataFolder: "Data/" inside it.
// Answers 0 when they do not fit the scene's path fields.
int BuildFolders(cScene* s) {
    char folder[4096];
    if (!PlatformGetModuleFolder(folder, sizeof folder)) {
        LogMessage(LOG_WARNING, "cannot tell the executable's folder; using the current folder");
        std::strcpy(folder, "./");
    }
    const size_t folderLength = std::strlen(folder);
    if (folderLength + sizeof DATA_FOLDER_NAME > sizeof s->dataFolder) {
        LogMessage(LOG_ERROR,
                   "the executable's folder path is too long (%zu characters, at most %zu): %s",
                   folderLength, sizeof s->dataFolder - sizeof DATA_FOLDER_NAME, folder);
        return 0;
    }
    std::memcpy(s->programFolder, folder, folderLength + 1);
    std::memcpy(s->dataFolder, folder, folderLength);
    std::memcpy(s->dataFolder + folderLength, DATA_FOLDER_NAME, sizeof DATA_FOLDER_NAME);
    if (!PlatformFolderExists(s->dataFolder)) {
        // The engine still runs and draws what it has.
        LogMessage(LOG_ERROR, "no data folder at %s: models, textures and the font will not load",
                   s->dataFolder);
    } else {
        LogMessage(LOG_DEBUG, "data folder %s", s->dataFolder);
    }
    return 1;
}

// --data: the user's folder, looked in before the shipped one and written
// into, kept with a trailing separator. Answers 0 (said why) when it is no
// folder or its path does not fit.
int SetUserFolder(cScene* s, const char* path) {
    if (!PlatformFolderExists(path)) {
        LogMessage(LOG_ERROR, "--data %s: no such folder (it does not exist or is not a folder)",
                   path);
        return 0;
    }
    const size_t length = std::strlen(path);
    // '/' separates on every system; a Windows path ending in '\\' gets a
    // '/' as well, which Windows reads as one separator.
    const bool separated = path[length - 1] == '/';
    if (length + (separated ? 1 : 2) > sizeof s->userFolder) {
        LogMessage(LOG_ERROR, "--data %s: the path is too long (%zu characters, at most %zu)", path,
                   length, sizeof s->userFolder - 2);
        return 0;
    }
    std::memcpy(s->userFolder, path, length + 1);
    if (!separated) std::memcpy(s->userFolder + length, "/", 2);
    LogMessage(LOG_INFO, "data folders: %s first, then %s", s->userFolder, s->dataFolder);
    return 1;
}

}  // namespace

bool StartEngine(const EngineOptions& options) {
    if (gScene) {
        LogMessage(LOG_ERROR, "the engine is already started");
        return false;
    }
    // Once-only failures are once per start.
    ClearLogOnce();
    // The GL driver allocates and frees large blocks on texture changes and
    // for every batch of radiosity views: keep them rather than fault their
    // pages in again each time.
    PlatformKeepFreedMemory();
    gScene = new cScene();
    cScene* s = gScene;
    ResetScene(s);
    if (options.seeded) std::srand(options.seed);
    StartLoop(options);

    s->orthographic = 0;
    s->environmentMaps = 1;
    s->programsAvailable = 1;
    s->bumpMaps = 1;
    s->lightmaps = 1;
    s->normalMaps = 1;
    s->flareDepthTest = 1;
    s->vsync = 1;
    s->multisample = 1;
    s->samples = 2;
    s->textureSizeLimit = 0;
    s->fov = 60;
    s->infoOverlay = 0;
    s->trilinear = 1;
    s->stereo = 1;
    s->anisotropic = 1;
    s->anisotropy = 2;
    s->textureFilter = 6;
    s->wantFps = 1000;
    s->geometryMode = 0;
    s->fullscreenWindow = 1;
    s->keyboardControl = 1;
    if (options.windowed) s->fullscreenWindow = 0;
    if (options.mono) s->stereo = 0;

    if (!BuildFolders(s)) return false;
    if (options.dataPath && !SetUserFolder(s, options.dataPath)) return false;
    // A script that cannot run is a start-up failure, found before the window.
    if (options.scriptPath && !LoadCommandScript(options.scriptPath)) return false;

    cWindowPosition position = {140, 360, 800, 1200};
    if (options.width > 0 && options.height > 0) {
        position.width = static_cast<int16_t>(options.width);
        position.height = static_cast<int16_t>(options.height);
    }
    if (!CreateGLWindow(&position)) return false;
    // As the "tfilter" command would: the mode with its flags.
    if (options.textureFilter >= 0) SetFilterMode(s, options.textureFilter);
    // "calc" draws the scene with the frame's own passes.
    SetRadiosityPasses(ScenePass, AdditivePass);
    SetRadiosityEventPump(HandleWaitingEvents);

    if (options.buildDemo) BuildDemoScene(s);
    if (options.queueName || options.scriptPath) {
        const int opened = OpenCommandQueue(s, options.queueName, options.drainInterval);
        if (opened != OPEN_QUEUE_OK) return false;
    }
    s->running = 1;
    return true;
}

void ShutdownEngine() {
    cScene* s = gScene;
    if (!s) return;
    s->running = 0;
    if (s->glContext) PlatformMakeCurrent(s->deviceContext, s->glContext);
    // Also closes the command queue and removes its name.
    DeleteAllAndQueue(s);
    UnloadCommandScript();
    DeleteBuiltInPrograms(s);
    DeleteAllTextures(s);
    ReleaseFont(s);
    ReleaseImageLibrary();
    DestroyPhysicsWorld(s);
    ForgetLoadedModels();
    DestroyWindowAndContext();
    ClearExtensions();
    delete s;
    gScene = nullptr;
    PlatformShutdown();
}

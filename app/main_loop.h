// Start-up (app/engine.cpp), the main loop, the fixed order of the passes
// of one frame, pacing, the frames-per-second count, stereo and shutdown.
#pragma once

#include <cstdint>

// Choices that people and tests make on the command line. The defaults
// are the delivered behaviour.
struct EngineOptions {
    int windowed = 0;          // 1: the 1200 x 800 window at (360, 140)
    int width = 0;             // >0 with height: client size instead of 1200 x 800
    int height = 0;
    int frames = 0;            // >0: batch mode, close after this many rendered frames
    int screenshot = 0;        // batch mode: save a screenshot after the last frame
    const char* screenshotPath = nullptr;  // --screenshot FILE: there instead of Data/screen<n>.png
    int textureFilter = -1;    // >=0: texture filter mode set before the demo loads
    int mono = 0;              // 1: start with stereo off
    int buildDemo = 1;         // 0: start with an empty scene (--empty, tests)
    const char* dataPath = nullptr;    // --data: a folder looked in before Data/ and written into
    const char* queueName = nullptr;   // --queue: the shared command queue "/vandrel-NAME"
    const char* scriptPath = nullptr;  // --script: commands posted by the engine itself
    int afterScript = -1;      // >=0: batch mode, close this many frames after the script ended
    int drainInterval = 0;             // --drain-ms: ms between two drains
    int seeded = 0;     // --seed: random numbers from seed, physics on a fixed clock,
    unsigned seed = 0;  // so that two runs draw the same pictures
};

bool StartEngine(const EngineOptions& options = EngineOptions());
int BeginFrame();
void RenderScene();
void EndFrame();
void ScenePass();
void AdditivePass();
void UpdatePass();
void ShutdownEngine();

// Loop body: pumps one message or attempts one frame. Answers 1 when a
// frame was rendered.
int RunLoopIteration();
// Runs the loop while the scene is running; answers frames rendered. At
// the end the GL counters of those frames, totals and per-frame averages,
// go to the debug log (--verbose).
int64_t RunMainLoop();
// Pacing adjustment after a rendered frame (pure: reads and writes the
// frame timing fields of the scene only).
struct cScene;
// Stereo: viewport and camera transform of one eye (right drawn first).
void SetUpEye(cScene* scene, int right);
// Views drawn by RenderScene since start-up (two per frame in stereo).
int64_t RenderedViewCount();
// 1 when the screenshot batch mode asked for could not be written.
int BatchScreenshotFailed();
// Start-up hands the loop its options and zeroes its frame counts.
void StartLoop(const EngineOptions& options);
void AdjustPacing(cScene* scene);
void CountFrame(cScene* scene);

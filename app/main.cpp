// Entry point: start the engine, run the loop, shut down. Exit status 0
// after a run, 1 when start-up failed or a batch run's commands stopped on
// an unknown keyword or its screenshot was not written, 2 for a usage error.
#include <cstdio>

#include "app/main_loop.h"
#include "app/options.h"
#include "command/queue.h"
#include "command/script_runner.h"
#include "core/scene.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {

constexpr int EXIT_START_FAILED = 1;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

}  // namespace

int main(int argc, char** argv) {
    cCommandLine line;
    if (!ParseOptions(argc, argv, &line)) return EXIT_USAGE;
    if (line.wantsHelp) {
        PrintUsage(argv[0]);
        return 0;
    }
    if (line.verbose) SetLogLevel(LOG_DEBUG);

    const EngineOptions& options = line.engine;
    // What failed has been logged where it was found; the loop does not run
    // and shutdown releases whatever was made.
    const bool started = StartEngine(options);
    if (!started) LogMessage(LOG_ERROR, "start-up failed");
    const uint32_t start = PlatformGetTickCount();
    const int64_t frames = RunMainLoop();
    const double seconds = (PlatformGetTickCount() - start) / 1000.0;
    if (started) ReportScriptNotRun(frames);
    ShutdownEngine();
    if (!started) return EXIT_START_FAILED;
    // A script that stopped on an unknown keyword or name fails the batch
    // run, and so does a screenshot asked for and not written.
    const bool failed = CommandQueueStopped() || CommandScriptStopped() || BatchScreenshotFailed();
    const bool batch = options.frames > 0 || options.afterScript >= 0;
    const int exitCode = batch && failed ? EXIT_FAILED : 0;
    if (batch) {
        std::printf("frames %lld, seconds %.2f, fps %.1f\n", static_cast<long long>(frames),
                    seconds, seconds > 0 ? frames / seconds : 0.0);
    }
    return exitCode;
}

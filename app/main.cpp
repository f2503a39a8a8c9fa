// Entry point: start the engine, run the loop, shut down.
#include <malloc.h>

#include <cstdio>

#include "app/main_loop.h"
#include "app/options.h"
#include "core/scene.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
    EngineOptions options;
    int wantsHelp = 0;
    if (!ParseOptions(argc, argv, &options, &wantsHelp)) return 2;
    if (wantsHelp) {
        PrintUsage(argv[0]);
        return 0;
    }
    // The GL driver allocates and frees large blocks on texture changes;
    // the default trim threshold would hand them back to the kernel each time.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);

    if (!StartEngine(options)) std::fprintf(stderr, "vandrel: start-up failed\n");
    const uint32_t start = PlatformGetTickCount();
    const int64_t frames = RunMainLoop();
    const double seconds = (PlatformGetTickCount() - start) / 1000.0;
    ShutdownEngine();
    if (options.frames > 0) {
        std::printf("frames %lld, seconds %.2f, fps %.1f\n", static_cast<long long>(frames), seconds,
                    seconds > 0 ? frames / seconds : 0.0);
    }
    return 0;
}

// Command-line parsing.
#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/shared_queue.h"

namespace {

// Turns argv into a cCommandLine in one left-to-right pass. Each value option joins its name test
// and its value check in one condition, so a missing or bad value falls through the chain to the
// last branch, which prints the usage and answers 0. The number helpers write their result only
// for text that passes completely. Names and paths are kept as pointers into argv, so argv must
// outlive the filled record.
constexpr int MAX_AFTER_SCRIPT_FRAMES = 1000000;

// Whole decimal number within [low, high].
int ParseNumber(const char* text, int low, int high, int* out) {
    // A null text is the normal case of an option standing last on the command line, with no value
    // after it.
    if (!text || !*text) return 0;
    char* end = nullptr;
    // 64 bits wherever long has 32: "2147483648" must not clamp into range.
    const long long value = std::strtoll(text, &end, 10);
    // Trailing characters fail here, so "12x" is refused although strtoll reads 12. A value too
    // big for 64 bits comes back clamped to the largest long long, which is still above high.
    if (*end != '\0' || value < low || value > high) return 0;
    *out = static_cast<int>(value);
    return 1;
}

// Splits at the first 'x': "800x600" gives 800 and 600, while "800x600x2" fails because "600x2" is
// not a whole number. When only the height is bad, *width has already been written.
int ParseSize(const char* text, int* width, int* height) {
    if (!text) return 0;
    const char* x = std::strchr(text, 'x');
    if (!x) return 0;
    char widthText[16];
    const size_t length = static_cast<size_t>(x - text);
    // Refuses "x600", which has no width, and keeps one byte of the buffer free for the
    // terminator.
    if (length == 0 || length >= sizeof widthText) return 0;
    std::memcpy(widthText, text, length);
    widthText[length] = '\0';
    // Sizes are 16-bit in the engine.
    return ParseNumber(widthText, 1, 32767, width) && ParseNumber(x + 1, 1, 32767, height);
}

}  // namespace

void PrintUsage(const char* program) {
    // The text is a format string whose only conversion is the program name, so a literal percent
    // sign in it must be doubled. The ranges quoted repeat the limits in ParseOptions and must
    // change with them.
    std::fprintf(stderr,
                 "usage: %s [--windowed] [--size WxH] [--mono] [--frames N] "
                 "[--screenshot [FILE]] [--tfilter N] [--seed N] [--queue NAME] [--drain-ms N] "
                 "[--script FILE] [--after-script N] [--data DIR] [--empty] [--verbose]\n"
                 "  --windowed     a 1200 x 800 window at (360, 140) instead of full screen\n"
                 "  --size WxH     client size of the window\n"
                 "  --mono         start with stereo off (the S key switches it)\n"
                 "  --frames N     batch mode: close after N rendered frames and print the rate\n"
                 "  --screenshot [FILE]\n"
                 "                 batch mode: save a screenshot after the last frame as the\n"
                 "                 PNG file FILE, else as screen<n>.png in Data/ (or --data DIR)\n"
                 "  --tfilter N    texture filter mode 0..6 before the demo loads its textures\n"
                 "  --seed N       random numbers from seed N (0..2147483647) instead of the\n"
                 "                 time, one 1/60 s physics step and 1000/60 ms of frame clock\n"
                 "                 per loop iteration, so two runs draw the same pictures\n"
                 "  --queue NAME   take commands from the shared queue NAME (letters, digits,\n"
                 "                 '.', '_', '-'; at most 32), posted with vandrel-cmd -q NAME\n"
                 "  --drain-ms N   at most one drain of the queue every N ms (default 0)\n"
                 "  --script FILE  post the commands of FILE into the engine's own queue\n"
                 "  --after-script N\n"
                 "                 batch mode: close N frames (0..1000000) after the script's last\n"
                 "                 command ran; with --frames, whichever comes first\n"
                 "  --data DIR     look assets up in DIR first, then in Data/; write\n"
                 "                 screenshots, lightmaps and model cache files into DIR\n"
                 "  --empty        start with an empty scene instead of the demonstration\n"
                 "  --verbose      debug messages as well (data folder, GL buffers, extensions)\n"
                 "exit status: 0 after a run, 1 when start-up failed (the reason is printed)\n"
                 "or a batch run's script stopped or its screenshot was not written, 2 for a\n"
                 "usage error\n",
                 program ? program : "vandrel");
}

// A repeated option overwrites the earlier value: "--frames 5 --frames 9" leaves 9. On failure the
// record may be partly filled.
int ParseOptions(int argc, char** argv, cCommandLine* line) {
    *line = cCommandLine();
    EngineOptions* options = &line->engine;
    int seed = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--windowed") == 0) {
            options->windowed = 1;
        } else if (std::strcmp(arg, "--size") == 0 &&
                   ParseSize(next, &options->width, &options->height)) {
            // Steps over the value just consumed, otherwise the next pass would take it for an
            // option.
            ++i;
        } else if (std::strcmp(arg, "--frames") == 0 &&
                   ParseNumber(next, 1, 1 << 30, &options->frames)) {
            ++i;
        } else if (std::strcmp(arg, "--tfilter") == 0 &&
                   ParseNumber(next, 0, 6, &options->textureFilter)) {
            ++i;
        } else if (std::strcmp(arg, "--seed") == 0 && ParseNumber(next, 0, 2147483647, &seed)) {
            // A separate flag is needed because 0 is itself a valid seed.
            options->seeded = 1;
            options->seed = static_cast<unsigned>(seed);
            ++i;
        } else if (std::strcmp(arg, "--queue") == 0 && next && ValidQueueName(next)) {
            options->queueName = next;
            ++i;
        } else if (std::strcmp(arg, "--drain-ms") == 0 &&
                   ParseNumber(next, 0, 1 << 30, &options->drainInterval)) {
            ++i;
        } else if (std::strcmp(arg, "--script") == 0 && next && *next) {
            options->scriptPath = next;
            ++i;
        } else if (std::strcmp(arg, "--after-script") == 0 &&
                   ParseNumber(next, 0, MAX_AFTER_SCRIPT_FRAMES, &options->afterScript)) {
            ++i;
        } else if (std::strcmp(arg, "--data") == 0 && next && *next) {
            options->dataPath = next;
            ++i;
        } else if (std::strcmp(arg, "--empty") == 0) {
            options->buildDemo = 0;
        } else if (std::strcmp(arg, "--mono") == 0) {
            options->mono = 1;
        } else if (std::strcmp(arg, "--screenshot") == 0) {
            // The file name is optional: in "--screenshot --mono" the next word starts with '-',
            // so it stays in place to be parsed as an option.
            options->screenshot = 1;
            // A word that is not an option names the file.
            if (next && next[0] && next[0] != '-') {
                options->screenshotPath = next;
                ++i;
            }
        } else if (std::strcmp(arg, "--verbose") == 0) {
            line->verbose = 1;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line->wantsHelp = 1;
            // Ends at once, so later arguments and the --after-script check are skipped; a bad
            // option before --help still fails.
            return 1;
        } else {
            // Also reached by known options whose value was refused, such as "--size 800".
            std::fprintf(stderr, "%s: unknown or incomplete option '%s'\n", argv[0], arg);
            PrintUsage(argv[0]);
            return 0;
        }
    }
    // The frames are counted from the script's end: without one they
    // would never start.
    if (options->afterScript >= 0 && !options->scriptPath) {
        // Tested after the loop so that --script may come before or after --after-script.
        std::fprintf(stderr, "%s: --after-script needs --script\n", argv[0]);
        PrintUsage(argv[0]);
        return 0;
    }
    return 1;
}

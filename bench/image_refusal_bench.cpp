// Refusing the 313-byte PNG whose text chunk declares 1.9 GB
// (tests/fixtures/images/text_chunk_bomb.png, made by
// tools/make_fuzz_corpus.py): the time of one refusal, and the peak resident
// memory of the process, which stays where it was (the image library used
// to allocate and fill the declared length first).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "assets/image_reader.h"
#include "platform/log.h"

namespace {

namespace fs = std::filesystem;

std::string FixtureFolder() {
    fs::path source = __FILE__;
    std::error_code error;
    if (source.is_relative())
        source = fs::read_symlink("/proc/self/exe", error).parent_path().parent_path() / source;
    return (source.parent_path().parent_path() / "tests" / "fixtures" / "images").string() + "/";
}

double PeakResidentMegabytes() {
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void LogNothing(int, const char*) {}

void BM_ImageRefusalTextChunkBomb(benchmark::State& state) {
    InitImageLibrary();
    SetLogSink(LogNothing);
    const std::string folder = FixtureFolder();
    const double before = PeakResidentMegabytes();
    int refused = 0;
    for (auto _ : state) {
        cImage image = {nullptr, 0, 0, 0};
        refused += ReadImage(folder.c_str(), "text_chunk_bomb.png", 0, &image) ? 0 : 1;
        ReleaseImage(&image);
    }
    SetLogSink(nullptr);
    ReleaseImageLibrary();
    if (refused != static_cast<int>(state.iterations())) state.SkipWithError("the file was read");
    state.counters["peak_MB_before"] = before;
    state.counters["peak_MB_after"] = PeakResidentMegabytes();
}
BENCHMARK(BM_ImageRefusalTextChunkBomb)->Unit(benchmark::kMicrosecond);

}  // namespace

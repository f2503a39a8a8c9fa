// Fuzz target: the command dispatcher fed random records (the queue's own
// 44-byte layout) against a real engine with a GL context, one frame drawn
// after each input. Every input starts from an empty scene. The engine
// works in a private copy of the data folder, so that what commands write
// (screenshots, lightmaps, cache files) is swept away now and then.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "app/main_loop.h"
#include "assets/programs.h"
#include "command/execute.h"
#include "core/command_record.h"
#include "core/scene.h"
#include "fuzz_util.h"
#include "registry/registry.h"

namespace {

// Enough for a scene to be built, changed and drawn; more only slows the run.
constexpr size_t MAX_RECORDS = 64;
constexpr int SWEEP_EVERY = 200;
constexpr uint8_t RADIOSITY_CATEGORY = 10;

std::string gDataCopy;
std::set<std::string> gShippedFiles;

std::set<std::string> FileNames(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_type == DT_REG) names.insert(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

void SweepWrittenFiles() {
    for (const std::string& name : FileNames(gDataCopy)) {
        if (!gShippedFiles.count(name)) unlink((gDataCopy + name).c_str());
    }
}

void RemoveDataCopy() {
    if (gDataCopy.empty()) return;
    for (const std::string& name : FileNames(gDataCopy)) unlink((gDataCopy + name).c_str());
    rmdir(gDataCopy.c_str());
}

int CopyDataFolder(const char* from) {
    char folder[] = "/tmp/vandrel-fuzz-XXXXXX";
    if (!mkdtemp(folder)) return 0;
    gDataCopy = std::string(folder) + "/";
    for (const std::string& name : FileNames(from)) {
        FILE* in = std::fopen((std::string(from) + name).c_str(), "rb");
        FILE* out = std::fopen((gDataCopy + name).c_str(), "wb");
        char buffer[65536];
        size_t got;
        while (in && out && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            std::fwrite(buffer, 1, got, out);
        if (in) std::fclose(in);
        if (out) std::fclose(out);
    }
    gShippedFiles = FileNames(gDataCopy);
    std::atexit(RemoveDataCopy);
    return gDataCopy.size() < sizeof gScene->dataFolder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EngineOptions options;
    options.windowed = 1;
    options.width = 160;
    options.height = 100;
    options.mono = 1;
    options.buildDemo = 0;
    if (!StartEngine(options)) {
        std::fprintf(stderr, "fuzz_command: no GL context (is DISPLAY set?)\n");
        std::exit(1);
    }
    if (!CopyDataFolder(gScene->dataFolder)) {
        std::fprintf(stderr, "fuzz_command: cannot copy the data folder\n");
        std::exit(1);
    }
    std::snprintf(gScene->dataFolder, sizeof gScene->dataFolder, "%s", gDataCopy.c_str());
    QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int inputs = 0;
    if (++inputs % SWEEP_EVERY == 0) SweepWrittenFiles();
    cScene* s = gScene;
    DeleteAll(s);
    // Loaded programs outlive "cleanup" by design; an input must not start
    // with those of the inputs before it.
    DeleteLoadedPrograms(s);
    s->running = 1;
    const size_t records = std::min(size / sizeof(cCommandRecord), MAX_RECORDS);
    for (size_t i = 0; i < records; ++i) {
        cCommandRecord record;
        std::memcpy(&record, data + i * sizeof record, sizeof record);
        char name[COMMAND_NAME_BYTES + 1];
        CopyCommandName(&record, name);
        // The lightmap run is a long computation by design, its cost set by
        // its own parameters: under the fuzzer it would only be reported as
        // slow. Its tests cover it.
        if (record.category == RADIOSITY_CATEGORY && std::strstr(name, "calc")) continue;
        int32_t result = 0;
        const float* a = record.args;
        ExecuteCommand(s, record.category, name, a[0], a[1], a[2], a[3], a[4], &result);
    }
    // One frame of whatever the commands built, at once.
    if (s->running && s->glContext) {
        s->lastFrameTick = 0;
        s->frameInterval = 0;
        if (BeginFrame() == 1) {
            RenderScene();
            EndFrame();
        }
    }
    return 0;
}

// Fuzz target: model cache files read from memory, then the mesh operations
// that follow a read.
#include <cstdint>

#include "assets/model_cache.h"
#include "fuzz_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cObject object;
    PrepareFuzzObject(&object);
    cCacheFileInfo info;
    LoadCacheBytes(&object, data, size, "fuzz.gfx", &info);
    ExerciseMesh(&object);
    return 0;
}

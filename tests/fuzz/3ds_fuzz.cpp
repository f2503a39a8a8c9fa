// Fuzz target: 3DS files read from memory, then the mesh operations that
// follow a read.
#include <cstdint>
#include <string>
#include <vector>

#include "assets/reader_3ds.h"
#include "fuzz_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cObject object;
    PrepareFuzzObject(&object);
    std::vector<std::string> textureNames;
    Load3dsBytes(&object, data, size, "fuzz.3ds", &textureNames);
    ExerciseMesh(&object);
    return 0;
}

// Fuzz target: OBJ text read from memory, then the mesh operations that
// follow a read.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "assets/obj_reader.h"
#include "fuzz_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fmemopen refuses an empty buffer; one spare byte keeps it valid.
    std::vector<uint8_t> copy(data, data + size);
    copy.push_back(0);
    FILE* file = fmemopen(copy.data(), size ? size : 1, "rb");
    if (!file) return 0;
    cObject object;
    PrepareFuzzObject(&object);
    ReadObjStream(&object, file);
    std::fclose(file);
    ExerciseMesh(&object);
    return 0;
}

// A constructive-solid-geometry pairing of two objects, drawn with the
// stencil buffer.
#pragma once

#include <cstdint>

struct cScene;

struct cCSG {
    int32_t first = 0;           // object index
    int32_t second = 0;          // object index
    uint8_t opmode = 1;          // operation selector, 0 or 1
    uint8_t applied = 0;         // both objects have been marked
    cScene* scene = nullptr;
};

// The owner record of the command queue, held in the scene's script slot.
// Whatever fills the slot (a script runner) supplies the handle and the
// way to close it.
#pragma once

#include <cstdint>

struct cScene;

struct cScript {
    void* handle = nullptr;
    // Closes handle when the record is destroyed; null: nothing to close.
    void (*closeHandle)(void* handle) = nullptr;
    cScene* scene = nullptr;
    uint8_t enabled = 0;         // the queue is drained only while set
    int32_t nextDrainTime = 0;   // frame-clock time of the next drain
    int32_t drainInterval = 0;   // ms between two drains
};

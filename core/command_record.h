// The command record and the queue block shared with producers. Every
// offset is fixed: programs in any language write these bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int COMMAND_RECORDS = 100;
constexpr uint8_t COMMAND_EMPTY = 99;  // nothing to do, or already executed
// Categories without commands that the handshake itself writes: a producer
// that gives up marks its record withdrawn, and the engine marks the record
// it is executing taken, so the two cannot both have it.
constexpr uint8_t COMMAND_WITHDRAWN = 97;
constexpr uint8_t COMMAND_TAKEN = 98;
constexpr int COMMAND_NAME_BYTES = 23;  // NUL-terminated: at most 22 characters
constexpr int COMMAND_ARGS = 5;

// 44 bytes, little-endian. args[0] holds the result after execution.
struct cCommandRecord {
    uint8_t category;
    char name[COMMAND_NAME_BYTES];
    float args[COMMAND_ARGS];
};
static_assert(sizeof(cCommandRecord) == 44);
static_assert(offsetof(cCommandRecord, name) == 1);
static_assert(offsetof(cCommandRecord, args) == 24);

// The whole shared object. The engine writes readIndex, enabled and drains;
// producers write writeIndex under an exclusive lock on the object.
struct cQueueBlock {
    cCommandRecord records[COMMAND_RECORDS];
    uint32_t readIndex;   // next record the engine executes; moves after each one
    char magic[4];        // "VQ01"
    uint32_t enabled;     // 0 once an unknown keyword has stopped the queue
    uint32_t ownerPid;    // the engine's process id
    uint32_t drains;      // drains done so far
    uint32_t writeIndex;  // next record a producer fills (shared by producers)
};
static_assert(offsetof(cQueueBlock, readIndex) == 4400);
static_assert(offsetof(cQueueBlock, magic) == 4404);
static_assert(offsetof(cQueueBlock, enabled) == 4408);
static_assert(offsetof(cQueueBlock, ownerPid) == 4412);
static_assert(offsetof(cQueueBlock, drains) == 4416);
static_assert(offsetof(cQueueBlock, writeIndex) == 4420);

constexpr char QUEUE_MAGIC[4] = {'V', 'Q', '0', '1'};

// The name of a record as a C string, read within its 23 bytes even when
// the producer left it unterminated.
inline void CopyCommandName(const cCommandRecord* record, char out[COMMAND_NAME_BYTES + 1]) {
    int i = 0;
    for (; i < COMMAND_NAME_BYTES && record->name[i]; ++i) out[i] = record->name[i];
    out[i] = '\0';
}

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

// A producer's hold on a record, from posting until it has read the answer:
// an answered record reads empty like a free one, and no other producer may
// post into it meanwhile. The engine never reads or writes claims.
struct cCommandClaim {
    uint32_t pid;     // the holder's process id; 0: free
    uint32_t ticket;  // the holder's mark for this claim, never 0
    uint64_t since;   // wall-clock ms when another producer first found the record
                      // answered (or stopped on) and still held; 0: not yet
};
static_assert(sizeof(cCommandClaim) == 16);

// The whole shared object. The engine writes readIndex, enabled and drains;
// producers write writeIndex and the claims under an exclusive lock on the
// object. The first 4424 bytes are the ring as the engine knows it.
struct cQueueBlock {
    cCommandRecord records[COMMAND_RECORDS];
    uint32_t readIndex;   // next record the engine executes; moves after each one
    char magic[4];        // "VQ01"
    uint32_t enabled;     // 0 once an unknown keyword has stopped the queue
    uint32_t ownerPid;    // the engine's process id
    uint32_t drains;      // drains done so far
    uint32_t writeIndex;  // next record a producer fills (shared by producers)
    cCommandClaim claims[COMMAND_RECORDS];  // claim i holds record i
};
static_assert(offsetof(cQueueBlock, readIndex) == 4400);
static_assert(offsetof(cQueueBlock, magic) == 4404);
static_assert(offsetof(cQueueBlock, enabled) == 4408);
static_assert(offsetof(cQueueBlock, ownerPid) == 4412);
static_assert(offsetof(cQueueBlock, drains) == 4416);
static_assert(offsetof(cQueueBlock, writeIndex) == 4420);
static_assert(offsetof(cQueueBlock, claims) == 4424);
static_assert(sizeof(cQueueBlock) == 6024);

constexpr char QUEUE_MAGIC[4] = {'V', 'Q', '0', '1'};

// The name of a record as a C string, read within its 23 bytes even when
// the producer left it unterminated.
inline void CopyCommandName(const cCommandRecord* record, char out[COMMAND_NAME_BYTES + 1]) {
    int i = 0;
    for (; i < COMMAND_NAME_BYTES && record->name[i]; ++i) out[i] = record->name[i];
    out[i] = '\0';
}

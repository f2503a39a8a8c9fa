// The producer/engine handshake on the shared ring: atomic loads and stores
// of the category byte and the index words, and posting one record.
#include "core/command_ring.h"

#include <atomic>
#include <cstring>

namespace {

// atomic_ref needs a mutable object even for a load; loads never write.
template <typename T>
T& Mutable(const T* value) {
    return *const_cast<T*>(value);
}

}  // namespace

void InitQueueBlock(cQueueBlock* block, uint32_t ownerPid) {
    std::memset(block, 0, sizeof *block);
    std::memcpy(block->magic, QUEUE_MAGIC, sizeof block->magic);
    block->ownerPid = ownerPid;
    block->enabled = 1;
}

uint8_t LoadCategory(const cCommandRecord* record) {
    return std::atomic_ref<uint8_t>(Mutable(&record->category)).load(std::memory_order_acquire);
}

void StoreCategory(cCommandRecord* record, uint8_t category) {
    std::atomic_ref<uint8_t>(record->category).store(category, std::memory_order_release);
}

uint32_t LoadQueueWord(const uint32_t* word) {
    return std::atomic_ref<uint32_t>(Mutable(word)).load(std::memory_order_acquire);
}

void StoreQueueWord(uint32_t* word, uint32_t value) {
    std::atomic_ref<uint32_t>(*word).store(value, std::memory_order_release);
}

namespace {

// Scans that the engine overtakes are made again, a few times at most.
constexpr int POST_ATTEMPTS = 8;

bool ExchangeCategory(cCommandRecord* record, uint8_t expected, uint8_t category) {
    return std::atomic_ref<uint8_t>(record->category)
        .compare_exchange_strong(expected, category, std::memory_order_acq_rel,
                                 std::memory_order_acquire);
}

}  // namespace

int PostRecord(cQueueBlock* block, const cCommandRecord* record, int within) {
    if (record->category == COMMAND_EMPTY) return -1;
    const uint32_t span =
        within > 0 && within < COMMAND_RECORDS ? static_cast<uint32_t>(within) : COMMAND_RECORDS;
    // The engine stops at the first empty record from its read index: a
    // record posted past a gap would wait a whole lap. writeIndex is kept
    // for others to read but not trusted (any program may have written it).
    int index = -1;
    for (int attempt = 0; attempt < POST_ATTEMPTS && index < 0; ++attempt) {
        const uint32_t first = LoadQueueWord(&block->readIndex) % COMMAND_RECORDS;
        int found = -1;
        for (uint32_t step = 0; step < span && found < 0; ++step) {
            const uint32_t at = (first + step) % COMMAND_RECORDS;
            if (LoadCategory(&block->records[at]) == COMMAND_EMPTY) found = static_cast<int>(at);
        }
        if (found < 0) return -1;
        // The engine moves its read index past a record before it marks the
        // record empty: a record it has just finished is found empty only
        // with the read index moved, and then the scan started behind it.
        if (LoadQueueWord(&block->readIndex) % COMMAND_RECORDS == first) index = found;
    }
    if (index < 0) return -1;
    cCommandRecord* slot = &block->records[index];
    std::memcpy(slot->name, record->name, sizeof slot->name);
    slot->name[COMMAND_NAME_BYTES - 1] = '\0';  // the engine may rely on the terminator
    std::memcpy(slot->args, record->args, sizeof slot->args);
    StoreCategory(slot, record->category);
    StoreQueueWord(&block->writeIndex, static_cast<uint32_t>((index + 1) % COMMAND_RECORDS));
    return index;
}

int WithdrawRecord(cQueueBlock* block, int index, uint8_t category) {
    if (index < 0 || index >= COMMAND_RECORDS) return 0;
    if (category == COMMAND_EMPTY || category == COMMAND_TAKEN) return 0;
    return ExchangeCategory(&block->records[index], category, COMMAND_WITHDRAWN) ? 1 : 0;
}

int TakeRecord(cCommandRecord* record, uint8_t category) {
    if (category == COMMAND_EMPTY) return 0;
    return ExchangeCategory(record, category, COMMAND_TAKEN) ? 1 : 0;
}

int RecordDone(const cQueueBlock* block, int index, float* result) {
    if (index < 0 || index >= COMMAND_RECORDS) return 0;
    const cCommandRecord* slot = &block->records[index];
    if (LoadCategory(slot) != COMMAND_EMPTY) return 0;
    if (result) *result = slot->args[0];
    return 1;
}

// The producer/engine handshake on the shared ring: atomic loads and stores
// of the category byte and the index words, and posting one record.
#include "core/command_ring.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>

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

uint64_t ClaimClockMs() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

cProducer MakeProducer(uint32_t pid, int (*alive)(uint32_t pid)) {
    cProducer producer;
    producer.pid = pid;
    std::random_device random;
    producer.nextTicket = static_cast<uint32_t>(random()) | 1u;
    producer.alive = alive;
    producer.nowMs = ClaimClockMs;
    return producer;
}

namespace {

// Whether a record held by a live holder has waited it out: the first look
// starts the wait.
bool WaitedOut(cCommandClaim* claim, const cProducer* producer) {
    if (!producer || !producer->nowMs) return false;
    const uint64_t now = producer->nowMs();
    // A time ahead of the clock (set back since) starts the wait again.
    if (claim->since == 0 || claim->since > now) {
        claim->since = now ? now : 1;
        return false;
    }
    return now - claim->since >= CLAIM_TAKE_BACK_MS;
}

bool HolderGone(const cCommandClaim* claim, const cProducer* producer) {
    return producer && producer->alive && !producer->alive(claim->pid);
}

// Every answer a live holder leaves unread waits from now, not from when the
// ring comes round to it: a hung holder's records all come back
// CLAIM_TAKE_BACK_MS after the first look, not one after another.
void StartWaits(cQueueBlock* block, uint32_t pid, const cProducer* producer) {
    if (!producer || !producer->nowMs) return;
    const uint64_t now = producer->nowMs();
    for (int i = 0; i < COMMAND_RECORDS; ++i) {
        cCommandClaim* claim = &block->claims[i];
        if (claim->pid != pid || (claim->since != 0 && claim->since <= now)) continue;
        if (LoadCategory(&block->records[i]) == COMMAND_EMPTY) claim->since = now ? now : 1;
    }
}

// Whether the empty record with this claim may be posted into.
bool ClaimFree(cCommandClaim* claim, const cProducer* producer) {
    if (claim->pid == 0) return true;
    return HolderGone(claim, producer) || WaitedOut(claim, producer);
}

}  // namespace

int PostRecord(cQueueBlock* block, const cCommandRecord* record, cProducer* producer,
               uint32_t* ticket) {
    if (record->category == COMMAND_EMPTY) return -1;
    // The engine stops at the first empty record from its read index: a
    // record posted past it would wait a whole lap. writeIndex is kept for
    // others to read but not trusted (any program may have written it).
    int index = -1;
    for (int attempt = 0; attempt < POST_ATTEMPTS && index < 0; ++attempt) {
        const uint32_t first = LoadQueueWord(&block->readIndex) % COMMAND_RECORDS;
        int found = -1;
        for (uint32_t step = 0; step < COMMAND_RECORDS && found < 0; ++step) {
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
    cCommandClaim* claim = &block->claims[index];
    if (claim->pid != 0 && !HolderGone(claim, producer)) StartWaits(block, claim->pid, producer);
    if (!ClaimFree(claim, producer)) return -1;
    *claim = cCommandClaim();
    if (ticket) {
        if (producer->nextTicket == 0) producer->nextTicket = 1;
        *ticket = producer->nextTicket++;
        claim->pid = producer->pid;
        claim->ticket = *ticket;
    }
    cCommandRecord* slot = &block->records[index];
    std::memcpy(slot->name, record->name, sizeof slot->name);
    slot->name[COMMAND_NAME_BYTES - 1] = '\0';  // the engine may rely on the terminator
    std::memcpy(slot->args, record->args, sizeof slot->args);
    StoreCategory(slot, record->category);
    StoreQueueWord(&block->writeIndex, static_cast<uint32_t>((index + 1) % COMMAND_RECORDS));
    return index;
}

int ClaimHeld(const cQueueBlock* block, int index, uint32_t pid, uint32_t ticket) {
    if (index < 0 || index >= COMMAND_RECORDS || pid == 0 || ticket == 0) return 0;
    const cCommandClaim& claim = block->claims[index];
    return claim.pid == pid && claim.ticket == ticket;
}

int ReleaseClaim(cQueueBlock* block, int index, uint32_t pid, uint32_t ticket) {
    if (!ClaimHeld(block, index, pid, ticket)) return 0;
    block->claims[index] = cCommandClaim();
    return 1;
}

int StuckRecord(const cQueueBlock* block) {
    if (LoadQueueWord(&block->enabled) != 0) return -1;
    const int index = static_cast<int>(LoadQueueWord(&block->readIndex) % COMMAND_RECORDS);
    const uint8_t category = LoadCategory(&block->records[index]);
    return category == COMMAND_EMPTY || category == COMMAND_TAKEN ? -1 : index;
}

int StuckRecordAbandoned(cQueueBlock* block, int index, const cProducer* producer) {
    if (index < 0 || index >= COMMAND_RECORDS) return 0;
    cCommandClaim* claim = &block->claims[index];
    // A record without a claim has an unknown holder: it gets the time too.
    if (claim->pid != 0 && HolderGone(claim, producer)) return 1;
    return WaitedOut(claim, producer) ? 1 : 0;
}

int SkipStuckRecord(cQueueBlock* block, int index, uint8_t category) {
    if (index < 0 || index >= COMMAND_RECORDS || StuckRecord(block) != index) return 0;
    if (category == COMMAND_EMPTY || category == COMMAND_TAKEN) return 0;
    if (!ExchangeCategory(&block->records[index], category, COMMAND_WITHDRAWN)) return 0;
    StoreQueueWord(&block->enabled, 1);
    return 1;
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

// The handshake on the shared ring, the same for the engine and every
// producer: a producer fills a record and stores its category byte last
// with release order; the engine loads it with acquire order, stores the
// result, moves its read index past the record and stores 99 last.
#pragma once

#include <cstdint>

#include "core/command_record.h"

// Zero-filled block with the magic and owner written: what the engine makes.
void InitQueueBlock(cQueueBlock* block, uint32_t ownerPid);

uint8_t LoadCategory(const cCommandRecord* record);            // acquire
void StoreCategory(cCommandRecord* record, uint8_t category);  // release
uint32_t LoadQueueWord(const uint32_t* word);                  // acquire
void StoreQueueWord(uint32_t* word, uint32_t value);           // release

// A holder that leaves an answer unread, or does not skip the command the
// engine stopped on, this long after another producer first needed the
// record is taken to be hung: the record is taken back.
constexpr uint64_t CLAIM_TAKE_BACK_MS = 3000;

// A producer as its claims need it: who it is, and the system's answers.
struct cProducer {
    uint32_t pid = 0;
    uint32_t nextTicket = 1;               // of the next claim; 0 is skipped
    int (*alive)(uint32_t pid) = nullptr;  // 1 while a process with this id exists
    uint64_t (*nowMs)() = nullptr;         // wall clock, ms since 1970
};

// The wall clock in ms since 1970, as claims keep time.
uint64_t ClaimClockMs();
// A producer of process pid: tickets from a random start, so that two
// producers of one process never share one; the wall clock for the take-back.
cProducer MakeProducer(uint32_t pid, int (*alive)(uint32_t pid));

// Producer side (the caller holds the queue's lock): copies record (its
// category last) into the first empty record from the engine's read index
// on, so that the engine reaches it whatever another program left in
// writeIndex; writeIndex then names the record after it. That record must
// be free: unclaimed, or its holder gone or hung (taken back, with
// producer; without one a held record is never taken). With ticket the
// producer claims it and *ticket is the claim's; without, the record is
// left unclaimed (a producer that reads its answers as the drain makes
// them). Answers the index used, or -1 when the first empty record is held
// or none is empty (a category of 99 is refused too): never past a held
// record, where the engine would not reach it for a lap of the ring.
int PostRecord(cQueueBlock* block, const cCommandRecord* record, cProducer* producer = nullptr,
               uint32_t* ticket = nullptr);
// 1 while the claim on the record at index is (pid, ticket).
int ClaimHeld(const cQueueBlock* block, int index, uint32_t pid, uint32_t ticket);
// Under the lock: frees the claim when it is still (pid, ticket), 1; 0
// when it was taken back (an answer read from the record may be another's).
int ReleaseClaim(cQueueBlock* block, int index, uint32_t pid, uint32_t ticket);
// The record the engine stopped on (enabled 0, the record at the read
// index still pending), or -1 while the queue runs.
int StuckRecord(const cQueueBlock* block);
// Under the lock, for the record another producer's command stopped the
// queue on: 1 when it may be skipped now (its holder has gone, or CLAIM_TAKE_BACK_MS
// have passed since a producer first found it stuck; the first look starts
// that time).
int StuckRecordAbandoned(cQueueBlock* block, int index, const cProducer* producer);
// Under the lock, the queue stopped on the record at index, posted with
// category: turns it into a withdrawn record and enables the queue, which
// drains again from the next frame. 1 done; 0 when the record is no
// longer stuck with that category.
int SkipStuckRecord(cQueueBlock* block, int index, uint8_t category);
// A producer giving up on the record it posted at index with category
// (holding the queue's lock, so that no one can have posted into it since
// it was done): marks it withdrawn (the engine consumes it without running
// it) unless the engine has taken it or it is done. 1 withdrawn, 0 not.
int WithdrawRecord(cQueueBlock* block, int index, uint8_t category);
// The engine's side: marks the record it is about to execute taken, when
// its category is still the one it read. 1 taken, 0 changed meanwhile.
int TakeRecord(cCommandRecord* record, uint8_t category);
// 1 once the record at index has been executed (its category is 99 again),
// with its result in *result.
int RecordDone(const cQueueBlock* block, int index, float* result);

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

// Producer side (the caller holds the queue's lock when others may post):
// copies record (its category last) into the first empty record from the
// engine's read index on, so that the engine reaches it whatever another
// program left in writeIndex; writeIndex then names the record after it.
// Answers the index used, or -1 when no record is empty. A category of 99
// is refused (-1). With within below the ring's size, only the first within
// records from the read index are looked at.
int PostRecord(cQueueBlock* block, const cCommandRecord* record,
               int within = COMMAND_RECORDS);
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

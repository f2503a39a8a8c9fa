// The handshake on the shared ring, the same for the engine and every
// producer: a producer fills a record and stores its category byte last
// with release order; the engine loads it with acquire order, and stores
// 99 last, after the result.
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
// copies record (its category last) into the record at writeIndex when
// that record is empty, advances writeIndex, and answers the index used;
// -1 when the ring is full there. A category of 99 is refused (-1).
int PostRecord(cQueueBlock* block, const cCommandRecord* record);
// 1 once the record at index has been executed (its category is 99 again),
// with its result in *result.
int RecordDone(const cQueueBlock* block, int index, float* result);

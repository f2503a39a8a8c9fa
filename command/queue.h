// The command queue: the ring of 100 records (static storage, or the
// shared-memory block of a named queue), its owner record in the scene's
// script slot, and the drain that executes pending records once per
// main-loop iteration.
#pragma once

#include <cstdint>

struct cCommandRecord;
struct cQueueBlock;
struct cScene;
struct cScript;

enum {
    OPEN_QUEUE_OK = 0,
    OPEN_QUEUE_BUSY,    // the name is taken: a live engine's, or an object refused
                        // (another user's, no regular file)
    OPEN_QUEUE_FAILED,  // the system refused (logged)
};

// The ring being drained: the attached shared block, else the static ring.
cQueueBlock* CommandQueueBlock();

// Creates the owner record, enabled, draining every drainInterval ms.
// name: the shared queue "/vandrel-NAME" (mode 0600) others post into;
// null: the static ring, fed by the engine's own script runner only.
// Refused (OPEN_QUEUE_FAILED) when the scene already has an owner record.
int OpenCommandQueue(cScene* scene, const char* name, int32_t drainInterval);

// After a stop the engine never sets enabled again, but a producer may:
// having withdrawn the command the queue stopped on, it sets the shared
// ring's enabled word, and the queue then drains again from the next
// iteration. Called before the drain.
void FollowQueueEnabled(cScript* script);

// Executes every pending record in ring order up to the first empty one.
// Answers 1 when it met an empty record, 0 when the interval has not
// passed, an unknown keyword stopped the queue, or the shared object was
// cut short by another process (logged once; the queue is then off).
int DrainCommandQueue(cScript* script);

// 1 once an unknown keyword has stopped the queue in this run.
int CommandQueueStopped();

// A producer inside the engine (the script runner) may follow its records
// as the drain runs them. before: the record at index is about to run; it
// may fill in numbers, and answering 0 consumes it without running it.
// after: the drain is done with the record at index (ran 0: consumed
// without running), result being what it stored.
struct cRecordWatch {
    int (*before)(int index, cCommandRecord* record);
    void (*after)(int index, int ran, int32_t result);
};
// null: nobody follows the records.
void WatchCommandRecords(const cRecordWatch* watch);

// 1 while the ring being drained is a shared one, which other programs
// post into as well.
int CommandQueueShared();

// The script runner giving up after the queue stopped on one of its lines:
// on a shared ring its records still pending (the stuck one among them)
// become withdrawn, and the shared enabled word is set, so the queue
// drains again for other programs from the next iteration. The static
// ring stays stopped for good. Answers how many were withdrawn.
int WithdrawAfterStop(const int* indices, int count);

// Producer side inside the engine: posts a record into the first empty
// record from the read index (under the queue's lock when it is shared,
// taken without waiting). Answers the index, or -1 when the ring is full,
// another process holds the lock, or the queue is lost.
int PostCommandRecord(cScript* script, const struct cCommandRecord* record);

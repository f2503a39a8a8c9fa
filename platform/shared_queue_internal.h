// Shared between the command queue's sources only.
#pragma once

#include <cstddef>
#include <cstdint>

struct cQueueBlock;
struct PlatformSharedQueue;

// prefix + name, the system's name of the queue's object, for a valid
// name; 0 (logged) for any other.
int MakeQueuePath(const char* name, const char* prefix, char* path, size_t size);
// Back to a closed queue's fields.
void ForgetQueue(PlatformSharedQueue* q);

// A producer's look at the block it mapped: QUEUE_OK when it is a command
// queue whose engine runs, else QUEUE_NO_ENGINE (logged with why not).
int CheckQueueServed(const char* name, const char* path, const cQueueBlock* block);
// An engine's look at the block already under its name: null while the
// engine that made it runs (*pid is that process), else why the block is
// stale, as SayQueueReplaced words it.
const char* StaleQueueBlock(const cQueueBlock* block, uint32_t* pid);
// Another live engine, process pid, owns the name.
void SayQueueBusy(const char* name, uint32_t pid);
// A stale block is being replaced; why as StaleQueueBlock answers it.
void SayQueueReplaced(const char* name, const char* why);

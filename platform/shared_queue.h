// The command ring as a shared-memory object other programs can post
// commands into: the engine creates it, producers open it and take its lock
// around posting. Only objects of this user that nobody else may open are
// used.
// - POSIX: the shared-memory object "/vandrel-NAME", mode 0600, locked with
//   flock; the mapping survives another process cutting the object short
//   (the queue is then lost, not the process).
// - Windows: the named file mapping "Local\vandrel-NAME" and the named
//   mutex "Local\vandrel-NAME-lock", both with a security descriptor that
//   lets only their owner in; a mapping cannot be cut short there.
#pragma once

#include <cstdint>

#include "core/command_record.h"

enum {
    QUEUE_OK = 0,
    QUEUE_BUSY,       // another live engine owns the name
    QUEUE_FAILED,     // a system call failed (logged with its errno text)
    QUEUE_BAD_NAME,   // not 1..32 characters of [A-Za-z0-9._-]
    QUEUE_NO_ENGINE,  // open: no object, a broken one, or its engine has gone
    QUEUE_REFUSED,    // the name holds another user's object, one open to
                      // other users, or no regular file (a FIFO, a link)
};

constexpr int QUEUE_NAME_MAX = 32;

struct PlatformSharedQueue {
    cQueueBlock* block = nullptr;
    int owner = 0;  // 1 in the engine that created the object (POSIX: it unlinks it)
    char path[48] = {};
    int lost = 0;  // 1 once the object was cut short under the mapping
#ifdef _WIN32
    void* mapping = nullptr;  // the file mapping's handle
    void* lock = nullptr;     // the producers' mutex
#else
    int fd = -1;
    // The object the name held when it was made or opened: the owner
    // removes the name only while it still names this object.
    uint64_t device = 0;
    uint64_t inode = 0;
    int guard = -1;  // slot of the mapping in the bus-error guard
#endif
};

int ValidQueueName(const char* name);
// The engine's side: a fresh zero-filled block owned by this process. A name
// left behind by a process of this user that has gone is taken over; of
// engines starting at once on one name exactly one gets it.
int CreateSharedQueue(const char* name, PlatformSharedQueue* q);
// A producer's side: the object of a running engine of this user.
int OpenSharedQueue(const char* name, PlatformSharedQueue* q);
// Unmaps and closes; the owner also removes the name while it names its
// own object. Safe to call twice.
void CloseSharedQueue(PlatformSharedQueue* q);
// Exclusive lock among producers (the engine never waits for it): 1 once
// held, 0 when another process still holds it after waitMs (0: one try).
int LockSharedQueue(PlatformSharedQueue* q, int waitMs);
void UnlockSharedQueue(PlatformSharedQueue* q);
// 1 once the object has been cut short by another process: checked with
// fstat, and caught when a record is touched after the cut (the mapping
// then reads zeros). Logs it once. Call before each drain or post.
int SharedQueueLost(PlatformSharedQueue* q);
// 1 while a process with this id exists (also one of another user).
int ProcessAlive(uint32_t pid);

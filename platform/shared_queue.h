// The command ring as a POSIX shared-memory object "/vandrel-NAME", so other
// programs can post commands: the engine creates it, producers open it and
// take its lock around posting.
#pragma once

#include <cstdint>

#include "core/command_record.h"

enum {
    QUEUE_OK = 0,
    QUEUE_BUSY,       // another live engine owns the name
    QUEUE_FAILED,     // a system call failed (logged with its errno text)
    QUEUE_BAD_NAME,   // not 1..32 characters of [A-Za-z0-9._-]
    QUEUE_NO_ENGINE,  // open: no object, a broken one, or its engine has gone
};

constexpr int QUEUE_NAME_MAX = 32;

struct PlatformSharedQueue {
    int fd = -1;
    cQueueBlock* block = nullptr;
    int owner = 0;  // 1 in the engine that created the object: it unlinks it
    char path[48] = {};
};

int ValidQueueName(const char* name);
// The engine's side: a fresh zero-filled block owned by this process. A name
// left behind by a process that has gone is taken over.
int CreateSharedQueue(const char* name, PlatformSharedQueue* q);
// A producer's side: the object of a running engine.
int OpenSharedQueue(const char* name, PlatformSharedQueue* q);
// Unmaps and closes; the owner also removes the name. Safe to call twice.
void CloseSharedQueue(PlatformSharedQueue* q);
// Exclusive lock among producers (the engine never takes it). 1 or 0.
int LockSharedQueue(PlatformSharedQueue* q);
void UnlockSharedQueue(PlatformSharedQueue* q);
// 1 while a process with this id exists (also one of another user).
int ProcessAlive(uint32_t pid);

// Queue names and the looks at a mapped block, the same on every system.
#include <cstdio>
#include <cstring>

#include "core/command_ring.h"
#include "platform/log.h"
#include "platform/shared_queue.h"
#include "platform/shared_queue_internal.h"

// Checks a name before it becomes part of a system path, and judges a mapped block in two steps:
// the magic first, then whether its owner process still runs. The producer's look logs its reason
// and answers a code; the engine's look logs nothing and hands the reason back as a phrase for the
// replacement message.
int ValidQueueName(const char* name) {
    if (!name) return 0;
    int length = 0;
    for (; name[length]; ++length) {
        const char c = name[length];
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        // At length 32 a 33rd character is refused, so exactly 32 pass and an overlong name is
        // read no further.
        if (!allowed || length == QUEUE_NAME_MAX) return 0;
    }
    return length > 0;
}

int MakeQueuePath(const char* name, const char* prefix, char* path, size_t size) {
    if (!ValidQueueName(name)) {
        LogMessage(LOG_ERROR, "bad command queue name \"%.40s\": use 1 to 32 of A-Z a-z 0-9 . _ -",
                   name ? name : "");
        return 0;
    }
    // With "/vandrel-" the longest result takes 9 + 32 + 1 = 42 bytes, within the 48 of the
    // queue's path.
    std::snprintf(path, size, "%s%s", prefix, name);
    return 1;
}

// Releases nothing: unmap and close first, or the handles are lost.
void ForgetQueue(PlatformSharedQueue* q) { *q = PlatformSharedQueue(); }

int CheckQueueServed(const char* name, const char* path, const cQueueBlock* block) {
    if (std::memcmp(block->magic, QUEUE_MAGIC, sizeof QUEUE_MAGIC) != 0) {
        LogMessage(LOG_ERROR, "no engine serves command queue \"%s\" (%s is not a command queue)",
                   name, path);
        return QUEUE_NO_ENGINE;
    }
    const uint32_t pid = LoadQueueWord(&block->ownerPid);
    if (!ProcessAlive(pid)) {
        LogMessage(LOG_ERROR, "no engine serves command queue \"%s\" (its process %u has gone)",
                   name, pid);
        return QUEUE_NO_ENGINE;
    }
    return QUEUE_OK;
}

const char* StaleQueueBlock(const cQueueBlock* block, uint32_t* pid) {
    *pid = 0;
    // The phrase brings its own leading space, being joined straight onto "left behind"; *pid
    // stays 0 here.
    if (std::memcmp(block->magic, QUEUE_MAGIC, sizeof QUEUE_MAGIC) != 0) return " broken";
    *pid = LoadQueueWord(&block->ownerPid);
    return ProcessAlive(*pid) ? nullptr : " by a process that has gone";
}

void SayQueueBusy(const char* name, uint32_t pid) {
    LogMessage(LOG_ERROR, "queue %s is in use by process %u", name, pid);
}

void SayQueueReplaced(const char* name, const char* why) {
    LogMessage(LOG_INFO, "command queue \"%s\" was left behind%s; replacing it", name, why);
}

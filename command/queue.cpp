// The command queue and its drain.
#include "command/queue.h"

#include <cstdio>
#include <cstring>

#include "command/execute.h"
#include "core/command_ring.h"
#include "core/printable.h"
#include "core/scene.h"
#include "core/script.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "platform/platform_files.h"
#include "platform/shared_queue.h"

namespace {

// The engine's side of the queue, one per process.
struct cQueueState {
    // Zero-filled at start: the first drain consumes the 100 empty records.
    cQueueBlock staticRing;
    cQueueBlock* ring;  // being drained: the attached shared block, else staticRing
    int stopped;        // an unknown keyword stopped the queue in this run
    const cRecordWatch* watch;  // the script runner following its records
};

cQueueState sQueue = {{}, &sQueue.staticRing, 0, nullptr};

void CloseQueueHandle(void* handle) {
    auto* queue = static_cast<PlatformSharedQueue*>(handle);
    // The static ring takes over before the mapping goes.
    if (sQueue.ring == queue->block) sQueue.ring = &sQueue.staticRing;
    CloseSharedQueue(queue);
    delete queue;
}

// Frame-clock comparison that survives the clock wrapping.
bool ClockBefore(uint32_t now, int32_t time) {
    return static_cast<int32_t>(now - static_cast<uint32_t>(time)) < 0;
}

// A shared ring cut short by another process is lost: said once, never
// drained or posted into again; the engine goes on rendering.
bool QueueLost(cScript* script) {
    auto* shared = static_cast<PlatformSharedQueue*>(script->handle);
    if (!shared || !SharedQueueLost(shared)) return false;
    script->enabled = 0;
    return true;
}

}  // namespace

cQueueBlock* CommandQueueBlock() { return sQueue.ring; }

int CommandQueueStopped() { return sQueue.stopped; }

void WatchCommandRecords(const cRecordWatch* watch) { sQueue.watch = watch; }

int OpenCommandQueue(cScene* scene, const char* name, int32_t drainInterval) {
    if (scene->script) {
        LogMessage(LOG_ERROR, "a command queue is already open");
        return OPEN_QUEUE_FAILED;
    }
    PlatformSharedQueue* shared = nullptr;
    if (name) {
        shared = new PlatformSharedQueue();
        const int code = CreateSharedQueue(name, shared);
        if (code != QUEUE_OK) {
            delete shared;
            return code == QUEUE_BUSY || code == QUEUE_REFUSED ? OPEN_QUEUE_BUSY
                                                               : OPEN_QUEUE_FAILED;
        }
        sQueue.ring = shared->block;
    } else {
        sQueue.ring = &sQueue.staticRing;
    }
    sQueue.stopped = 0;
    auto* script = new cScript();
    script->handle = shared;
    script->closeHandle = shared ? CloseQueueHandle : nullptr;
    script->scene = scene;
    script->enabled = 1;
    script->drainInterval = drainInterval;
    script->nextDrainTime = static_cast<int32_t>(scene->frameClock);
    StoreQueueWord(&sQueue.ring->enabled, 1);
    scene->script = script;
    return OPEN_QUEUE_OK;
}

void FollowQueueEnabled(cScript* script) {
    if (script->enabled || !script->handle || QueueLost(script)) return;
    if (LoadQueueWord(&sQueue.ring->enabled) == 0) return;
    script->enabled = 1;
    LogMessage(LOG_INFO, "the command queue drains again: a producer enabled it");
}

int DrainCommandQueue(cScript* script) {
    cScene* s = script->scene;
    if (!script->enabled) return 0;
    if (ClockBefore(s->frameClock, script->nextDrainTime)) return 0;
    script->nextDrainTime =
        static_cast<int32_t>(s->frameClock + static_cast<uint32_t>(script->drainInterval));
    if (QueueLost(script)) return 0;
    cQueueBlock* ring = sQueue.ring;
    StoreQueueWord(&ring->drains, LoadQueueWord(&ring->drains) + 1);
    uint32_t index = LoadQueueWord(&ring->readIndex) % COMMAND_RECORDS;
    // The records pending now, one lap at most: one posted while we drain
    // waits for the next drain, so a drain ends even while producers keep
    // posting behind the moving read index.
    int pending = 0;
    while (pending < COMMAND_RECORDS &&
           LoadCategory(&ring->records[(index + pending) % COMMAND_RECORDS]) != COMMAND_EMPTY) {
        ++pending;
    }
    for (int executed = 0; executed < pending; ++executed) {
        if (QueueLost(script)) return 0;
        cCommandRecord* record = &ring->records[index];
        const uint8_t category = LoadCategory(record);
        if (category == COMMAND_EMPTY) return 1;
        // Taken, a producer that gives up can no longer withdraw it; when
        // it just did, look at the record again.
        if (!TakeRecord(record, category)) continue;
        char name[COMMAND_NAME_BYTES + 1];
        CopyCommandName(record, name);
        int32_t result = 0;
        bool runs = name[0] && category != COMMAND_WITHDRAWN && category != COMMAND_TAKEN;
        if (runs && sQueue.watch && !sQueue.watch->before(static_cast<int>(index), record)) {
            runs = false;
        }
        if (runs) {
            float a[COMMAND_ARGS];
            std::memcpy(a, record->args, sizeof a);
            if (ExecuteCommand(s, category, name, a[0], a[1], a[2], a[3], a[4], &result) != 0) {
                // The failing record stays pending as it was posted.
                StoreCategory(record, category);
                char shown[PrintableSize(COMMAND_NAME_BYTES)];
                CopyPrintable(name, std::strlen(name), shown, sizeof shown);
                std::printf("script error\nunrecognized command: <%s>\n", shown);
                std::fflush(stdout);
                script->enabled = 0;
                StoreQueueWord(&ring->enabled, 0);
                sQueue.stopped = 1;
                return 0;
            }
            // The command may have stopped or closed the queue (it never
            // frees its owner, but a new ring may be attached).
            if (sQueue.ring != ring) return 1;
        }
        record->args[0] = static_cast<float>(result);
        if (sQueue.watch) sQueue.watch->after(static_cast<int>(index), runs ? 1 : 0, result);
        index = (index + 1) % COMMAND_RECORDS;
        // The read index first: a producer that finds this record empty
        // also finds us past it, and does not post behind us.
        StoreQueueWord(&ring->readIndex, index);
        StoreCategory(record, COMMAND_EMPTY);
    }
    return 1;
}

int CommandQueueShared() { return sQueue.ring != &sQueue.staticRing; }

int WithdrawAfterStop(const int* indices, int count) {
    if (!CommandQueueShared()) return 0;
    cQueueBlock* ring = sQueue.ring;
    int withdrawn = 0;
    for (int i = 0; i < count; ++i) {
        if (indices[i] < 0 || indices[i] >= COMMAND_RECORDS) continue;
        const uint8_t category = LoadCategory(&ring->records[indices[i]]);
        withdrawn += WithdrawRecord(ring, indices[i], category);
    }
    StoreQueueWord(&ring->enabled, 1);
    return withdrawn;
}

int PostCommandRecord(cScript* script, const cCommandRecord* record) {
    auto* shared = static_cast<PlatformSharedQueue*>(script->handle);
    if (shared) {
        if (QueueLost(script)) return -1;
        // Never wait for producers: a lock held elsewhere is a full ring
        // for this frame.
        if (!LockSharedQueue(shared, 0)) return -1;
    }
    // Unclaimed: the script runner takes its answers as the drain makes
    // them. It takes back records of producers that have gone or hung, as
    // every producer does.
    static cProducer engine = MakeProducer(ProcessNumber(), ProcessAlive);
    const int index = PostRecord(sQueue.ring, record, &engine);
    if (shared) UnlockSharedQueue(shared);
    return index;
}

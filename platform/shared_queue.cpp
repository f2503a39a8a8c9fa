// The command ring in POSIX shared memory: creating it for the engine (and
// taking over a name whose engine has gone), opening it for producers, and
// the producers' lock.
#include "platform/shared_queue.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/command_ring.h"
#include "platform/log.h"

namespace {

constexpr int CREATE_ATTEMPTS = 4;
// How long a look at an existing object waits for a creator that is still
// filling it in (it holds the lock meanwhile).
constexpr int SETTLE_WAIT_MS = 1000;

enum { EXISTING_LIVE, EXISTING_STALE, EXISTING_GONE, EXISTING_FAILED };

void ForgetQueue(PlatformSharedQueue* q) {
    q->fd = -1;
    q->block = nullptr;
    q->owner = 0;
    q->path[0] = '\0';
}

void SleepOneMillisecond() {
    timespec wait = {0, 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// Takes the exclusive lock within ms; answers 1 when it is held.
int LockWithin(int fd, int ms) {
    for (int waited = 0;; ++waited) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || waited >= ms) return 0;
        SleepOneMillisecond();
    }
}

// Looks at the object already at path: its owner (*pid) alive, gone, or
// the object broken (too small, wrong magic).
int InspectExisting(const char* path, uint32_t* pid, int* error) {
    *pid = 0;
    const int fd = shm_open(path, O_RDONLY, 0);
    if (fd < 0) {
        *error = errno;
        return errno == ENOENT ? EXISTING_GONE : EXISTING_FAILED;
    }
    const int locked = LockWithin(fd, SETTLE_WAIT_MS);
    int answer = EXISTING_STALE;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = errno;
        answer = EXISTING_FAILED;
    } else if (info.st_size >= static_cast<off_t>(sizeof(cQueueBlock))) {
        void* map = mmap(nullptr, sizeof(cQueueBlock), PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            *error = errno;
            answer = EXISTING_FAILED;
        } else {
            const cQueueBlock* block = static_cast<const cQueueBlock*>(map);
            if (std::memcmp(block->magic, QUEUE_MAGIC, sizeof QUEUE_MAGIC) == 0) {
                *pid = LoadQueueWord(&block->ownerPid);
                if (ProcessAlive(*pid)) answer = EXISTING_LIVE;
            }
            munmap(map, sizeof(cQueueBlock));
        }
    }
    if (locked) flock(fd, LOCK_UN);
    close(fd);
    return answer;
}

// Sizes, maps and fills in a freshly created object; the lock keeps a
// concurrent look from judging it half made.
int InitNewQueue(int fd, const char* name, PlatformSharedQueue* q) {
    const int locked = LockWithin(fd, SETTLE_WAIT_MS);
    const char* step = "fchmod";
    int ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    if (ok) {
        step = "ftruncate";
        ok = ftruncate(fd, sizeof(cQueueBlock)) == 0;
    }
    void* map = MAP_FAILED;
    if (ok) {
        step = "mmap";
        map = mmap(nullptr, sizeof(cQueueBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ok = map != MAP_FAILED;
    }
    if (!ok) {
        LogMessage(LOG_ERROR, "cannot create command queue \"%s\" (%s): %s failed: %s", name,
                   q->path, step, std::strerror(errno));
        if (locked) flock(fd, LOCK_UN);
        return QUEUE_FAILED;
    }
    q->block = static_cast<cQueueBlock*>(map);
    InitQueueBlock(q->block, static_cast<uint32_t>(getpid()));
    if (locked) flock(fd, LOCK_UN);
    return QUEUE_OK;
}

}  // namespace

int ValidQueueName(const char* name) {
    if (!name) return 0;
    int length = 0;
    for (; name[length]; ++length) {
        const char c = name[length];
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!allowed || length == QUEUE_NAME_MAX) return 0;
    }
    return length > 0;
}

// "/vandrel-NAME" for a valid name; 0 (logged) for any other.
static int QueuePath(const char* name, char* path, size_t size) {
    if (!ValidQueueName(name)) {
        LogMessage(LOG_ERROR, "bad command queue name \"%.40s\": use 1 to 32 of A-Z a-z 0-9 . _ -",
                   name ? name : "");
        return 0;
    }
    std::snprintf(path, size, "/vandrel-%s", name);
    return 1;
}

int CreateSharedQueue(const char* name, PlatformSharedQueue* q) {
    ForgetQueue(q);
    char path[sizeof q->path];
    if (!QueuePath(name, path, sizeof path)) return QUEUE_BAD_NAME;
    int fd = -1;
    for (int attempt = 0; attempt < CREATE_ATTEMPTS && fd < 0; ++attempt) {
        fd = shm_open(path, O_CREAT | O_EXCL | O_RDWR, S_IRUSR | S_IWUSR);
        if (fd >= 0) break;
        if (errno != EEXIST) {
            LogMessage(LOG_ERROR, "cannot create command queue \"%s\" (%s): %s", name, path,
                       std::strerror(errno));
            return QUEUE_FAILED;
        }
        uint32_t pid = 0;
        int error = 0;
        switch (InspectExisting(path, &pid, &error)) {
            case EXISTING_LIVE:
                LogMessage(LOG_ERROR, "queue %s is in use by process %u", name, pid);
                return QUEUE_BUSY;
            case EXISTING_FAILED:
                LogMessage(LOG_ERROR, "cannot look at the existing command queue \"%s\" (%s): %s",
                           name, path, std::strerror(error));
                return QUEUE_FAILED;
            case EXISTING_STALE:
                LogMessage(LOG_INFO, "command queue \"%s\" was left behind%s; replacing it", name,
                           pid ? " by a process that has gone" : " broken");
                if (shm_unlink(path) != 0 && errno != ENOENT) {
                    LogMessage(LOG_ERROR, "cannot remove the stale command queue \"%s\" (%s): %s",
                               name, path, std::strerror(errno));
                    return QUEUE_FAILED;
                }
                break;
            default: break;  // gone meanwhile: try again
        }
    }
    if (fd < 0) {
        LogMessage(LOG_ERROR,
                   "cannot create command queue \"%s\" (%s): other processes keep "
                   "making it",
                   name, path);
        return QUEUE_FAILED;
    }
    std::memcpy(q->path, path, sizeof path);
    q->fd = fd;
    q->owner = 1;
    if (InitNewQueue(fd, name, q) != QUEUE_OK) {
        CloseSharedQueue(q);
        return QUEUE_FAILED;
    }
    return QUEUE_OK;
}

int OpenSharedQueue(const char* name, PlatformSharedQueue* q) {
    ForgetQueue(q);
    char path[sizeof q->path];
    if (!QueuePath(name, path, sizeof path)) return QUEUE_BAD_NAME;
    const int fd = shm_open(path, O_RDWR, 0);
    if (fd < 0) {
        if (errno == ENOENT) {
            LogMessage(LOG_ERROR, "no engine serves command queue \"%s\" (%s does not exist)", name,
                       path);
            return QUEUE_NO_ENGINE;
        }
        LogMessage(LOG_ERROR, "cannot open command queue \"%s\" (%s): %s", name, path,
                   std::strerror(errno));
        return QUEUE_FAILED;
    }
    // An engine still filling the object in holds the lock.
    if (LockWithin(fd, SETTLE_WAIT_MS)) flock(fd, LOCK_UN);
    struct stat info;
    if (fstat(fd, &info) != 0) {
        LogMessage(LOG_ERROR, "cannot open command queue \"%s\" (%s): fstat failed: %s", name, path,
                   std::strerror(errno));
        close(fd);
        return QUEUE_FAILED;
    }
    if (info.st_size < static_cast<off_t>(sizeof(cQueueBlock))) {
        LogMessage(LOG_ERROR, "no engine serves command queue \"%s\" (%s is too small)", name,
                   path);
        close(fd);
        return QUEUE_NO_ENGINE;
    }
    void* map = mmap(nullptr, sizeof(cQueueBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        LogMessage(LOG_ERROR, "cannot open command queue \"%s\" (%s): mmap failed: %s", name, path,
                   std::strerror(errno));
        close(fd);
        return QUEUE_FAILED;
    }
    cQueueBlock* block = static_cast<cQueueBlock*>(map);
    int answer = QUEUE_OK;
    if (std::memcmp(block->magic, QUEUE_MAGIC, sizeof QUEUE_MAGIC) != 0) {
        LogMessage(LOG_ERROR, "no engine serves command queue \"%s\" (%s is not a command queue)",
                   name, path);
        answer = QUEUE_NO_ENGINE;
    } else if (!ProcessAlive(LoadQueueWord(&block->ownerPid))) {
        LogMessage(LOG_ERROR, "no engine serves command queue \"%s\" (its process %u has gone)",
                   name, LoadQueueWord(&block->ownerPid));
        answer = QUEUE_NO_ENGINE;
    }
    if (answer != QUEUE_OK) {
        munmap(map, sizeof(cQueueBlock));
        close(fd);
        return answer;
    }
    std::memcpy(q->path, path, sizeof path);
    q->fd = fd;
    q->block = block;
    return QUEUE_OK;
}

void CloseSharedQueue(PlatformSharedQueue* q) {
    if (!q) return;
    if (q->block) munmap(q->block, sizeof(cQueueBlock));
    if (q->fd >= 0) close(q->fd);
    if (q->owner && q->path[0]) shm_unlink(q->path);
    ForgetQueue(q);
}

int LockSharedQueue(PlatformSharedQueue* q) {
    if (!q || q->fd < 0) return 0;
    while (flock(q->fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        if (LogFirstTime("shared queue lock")) {
            LogMessage(LOG_ERROR, "cannot lock command queue %s: %s", q->path,
                       std::strerror(errno));
        }
        return 0;
    }
    return 1;
}

void UnlockSharedQueue(PlatformSharedQueue* q) {
    if (q && q->fd >= 0) flock(q->fd, LOCK_UN);
}

int ProcessAlive(uint32_t pid) {
    // 0 and values past INT_MAX would address process groups.
    if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return 0;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

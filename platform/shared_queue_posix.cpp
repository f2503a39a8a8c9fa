// The command ring in POSIX shared memory: creating it for the engine (and
// taking over a name whose engine has gone), opening it for producers, the
// producers' lock, and surviving the object being cut short under the
// mapping.
#include "platform/shared_queue.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "core/command_ring.h"
#include "platform/log.h"
#include "platform/shared_queue_internal.h"

namespace {

// Where the system keeps shared-memory objects as files: the engine makes
// its object there under a name of its own and links it into place whole.
constexpr char SHM_FOLDER[] = "/dev/shm";
constexpr int CREATE_ATTEMPTS = 4;
// How long a look at a stale object waits for its lock (held while another
// engine replaces it, or while a producer posts).
constexpr int SETTLE_WAIT_MS = 1000;
constexpr int GUARD_SLOTS = 8;

enum { EXISTING_LIVE, EXISTING_STALE, EXISTING_GONE, EXISTING_REFUSED, EXISTING_FAILED };

// What a look at the object at a name found; fd stays open for a stale one.
struct cExisting {
    int fd = -1;
    uint32_t pid = 0;
    dev_t device = 0;
    ino_t inode = 0;
    const char* why = "";  // why it is stale
};

// Mappings whose object may be cut short: a bus error inside one maps zero
// pages in its place and marks it hit, instead of ending the process.
std::atomic<uintptr_t> sGuardBase[GUARD_SLOTS];
std::atomic<int> sGuardHit[GUARD_SLOTS];
struct sigaction sPreviousBusAction;
std::atomic<unsigned> sTemporarySerial{0};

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

// "/dev/shm/vandrel-NAME" for "/vandrel-NAME".
void ShmFile(const char* path, char* file, size_t size) {
    std::snprintf(file, size, "%s%s", SHM_FOLDER, path);
}

void DescribeUser(uid_t uid, char* out, size_t size) {
    passwd entry;
    passwd* found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found) {
        std::snprintf(out, size, "user %.64s (uid %u)", found->pw_name, static_cast<unsigned>(uid));
    } else {
        std::snprintf(out, size, "user %u", static_cast<unsigned>(uid));
    }
}

const char* DescribeKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Logs why the object is not one this user may use and answers 1; 0 when
// it is a regular file of this user.
int RefuseForeign(const char* name, const char* path, const struct stat& info) {
    if (!S_ISREG(info.st_mode)) {
        LogMessage(LOG_ERROR,
                   "command queue \"%s\" (%s) is %s, not a shared-memory object: refused", name,
                   path, DescribeKind(info.st_mode));
        return 1;
    }
    if (info.st_uid != geteuid()) {
        char user[96];
        DescribeUser(info.st_uid, user, sizeof user);
        LogMessage(LOG_ERROR, "command queue \"%s\" (%s) belongs to %s, not to this user: refused",
                   name, path, user);
        return 1;
    }
    return 0;
}

// After an open of file failed with error: 1 (logged) when what is there
// is refused for its kind or owner.
int RefuseUnopenable(const char* name, const char* path, const char* file, int error) {
    struct stat info;
    if (error == ENOENT || lstat(file, &info) != 0) return 0;
    return RefuseForeign(name, path, info);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const int saved = errno;
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    for (int i = 0; i < GUARD_SLOTS; ++i) {
        const uintptr_t base = sGuardBase[i].load(std::memory_order_acquire);
        if (base == 0 || at < base || at >= base + sizeof(cQueueBlock)) continue;
        // The access that faulted runs again and reads zeros.
        void* zeros = mmap(reinterpret_cast<void*>(base), sizeof(cQueueBlock),
                           PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            sGuardHit[i].store(1, std::memory_order_release);
            errno = saved;
            return;
        }
    }
    // Not a queue's: the handler there was before has it, or else the
    // default action when the fault comes again.
    const struct sigaction& before = sPreviousBusAction;
    if ((before.sa_flags & SA_SIGINFO) && before.sa_sigaction) {
        before.sa_sigaction(signal, info, context);
    } else if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler != SIG_DFL &&
               before.sa_handler != SIG_IGN) {
        before.sa_handler(signal);
    } else {
        struct sigaction fatal;
        std::memset(&fatal, 0, sizeof fatal);
        fatal.sa_handler = SIG_DFL;
        sigaction(SIGBUS, &fatal, nullptr);
    }
    errno = saved;
}

bool InstallBusGuard() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, &sPreviousBusAction) != 0) {
        LogMessage(LOG_WARNING, "cannot guard command queues against bus errors: %s",
                   std::strerror(errno));
        return false;
    }
    return true;
}

void GuardMapping(PlatformSharedQueue* q) {
    static const bool installed = InstallBusGuard();
    if (!installed) return;
    const uintptr_t base = reinterpret_cast<uintptr_t>(q->block);
    for (int i = 0; i < GUARD_SLOTS; ++i) {
        uintptr_t free = 0;
        if (sGuardBase[i].compare_exchange_strong(free, base, std::memory_order_acq_rel)) {
            q->guard = i;
            return;
        }
    }
}

void UnguardMapping(PlatformSharedQueue* q) {
    if (q->guard < 0) return;
    sGuardBase[q->guard].store(0, std::memory_order_release);
    sGuardHit[q->guard].store(0, std::memory_order_release);
    q->guard = -1;
}

// Looks at the object already at file: a live engine's, one whose engine
// has gone or that is broken (stale: e->fd stays open), or one refused for
// its kind or owner (logged).
int InspectExisting(const char* name, const char* path, const char* file, cExisting* e,
                    int* error) {
    // Non-blocking: a FIFO at the name must not hold the start-up.
    const int fd = open(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        if (errno == ENOENT) return EXISTING_GONE;
        return RefuseUnopenable(name, path, file, *error) ? EXISTING_REFUSED : EXISTING_FAILED;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = errno;
        close(fd);
        return EXISTING_FAILED;
    }
    if (RefuseForeign(name, path, info)) {
        close(fd);
        return EXISTING_REFUSED;
    }
    e->device = info.st_dev;
    e->inode = info.st_ino;
    int answer = EXISTING_STALE;
    if ((info.st_mode & 077) != 0) {
        e->why = " open to other users";  // an engine never makes one
    } else if (info.st_size < static_cast<off_t>(sizeof(cQueueBlock))) {
        e->why = " too small";
    } else {
        void* map = mmap(nullptr, sizeof(cQueueBlock), PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            *error = errno;
            close(fd);
            return EXISTING_FAILED;
        }
        e->why = StaleQueueBlock(static_cast<const cQueueBlock*>(map), &e->pid);
        if (!e->why) answer = EXISTING_LIVE;
        munmap(map, sizeof(cQueueBlock));
    }
    if (answer == EXISTING_STALE) {
        e->fd = fd;
    } else {
        close(fd);
    }
    return answer;
}

// Removes the stale object e from the name, but only while the name still
// holds it: engines replacing it at once take its lock in turn, and the
// later ones find the name gone or holding the first one's new object.
int RemoveStale(const char* name, const char* path, const char* file, cExisting* e) {
    int answer = QUEUE_OK;
    if (!LockWithin(e->fd, SETTLE_WAIT_MS)) {
        LogMessage(LOG_ERROR,
                   "cannot replace the stale command queue \"%s\" (%s): another process holds "
                   "its lock",
                   name, path);
        answer = QUEUE_FAILED;
    } else {
        struct stat now;
        if (lstat(file, &now) == 0 && now.st_dev == e->device && now.st_ino == e->inode) {
            SayQueueReplaced(name, e->why);
            if (unlink(file) != 0 && errno != ENOENT) {
                LogMessage(LOG_ERROR, "cannot remove the stale command queue \"%s\" (%s): %s", name,
                           path, std::strerror(errno));
                answer = QUEUE_FAILED;
            }
        }
        flock(e->fd, LOCK_UN);
    }
    close(e->fd);
    e->fd = -1;
    return answer;
}

// A complete queue block owned by this process under a name of its own
// ("~" cannot occur in a queue name), ready to be linked into place.
int MakeUnpublished(const char* name, const char* path, PlatformSharedQueue* q, char* temporary,
                    size_t size) {
    int fd = -1;
    for (int attempt = 0; attempt < CREATE_ATTEMPTS && fd < 0; ++attempt) {
        std::snprintf(temporary, size, "%s/vandrel~%s~%ld~%u", SHM_FOLDER, name,
                      static_cast<long>(getpid()), sTemporarySerial.fetch_add(1));
        fd = open(temporary, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0 && errno != EEXIST) break;
    }
    const char* step = "open";
    int ok = fd >= 0;
    if (ok) {
        step = "fchmod";
        ok = fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    }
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
        LogMessage(LOG_ERROR, "cannot create command queue \"%s\" (%s): %s failed: %s", name, path,
                   step, std::strerror(errno));
        if (fd >= 0) {
            unlink(temporary);
            close(fd);
        }
        return QUEUE_FAILED;
    }
    q->fd = fd;
    q->block = static_cast<cQueueBlock*>(map);
    InitQueueBlock(q->block, static_cast<uint32_t>(getpid()));
    return QUEUE_OK;
}

}  // namespace

// "/vandrel-NAME" for a valid name; 0 (logged) for any other.
static int QueuePath(const char* name, char* path, size_t size) {
    return MakeQueuePath(name, "/vandrel-", path, size);
}

int CreateSharedQueue(const char* name, PlatformSharedQueue* q) {
    ForgetQueue(q);
    char path[sizeof q->path];
    if (!QueuePath(name, path, sizeof path)) return QUEUE_BAD_NAME;
    char file[sizeof SHM_FOLDER + sizeof path];
    ShmFile(path, file, sizeof file);
    char temporary[sizeof file + 32];
    if (MakeUnpublished(name, path, q, temporary, sizeof temporary) != QUEUE_OK) {
        ForgetQueue(q);
        return QUEUE_FAILED;
    }
    // The name appears holding a whole block: nobody ever sees one half made.
    int answer = QUEUE_FAILED;
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        if (link(temporary, file) == 0) {
            answer = QUEUE_OK;
            break;
        }
        if (errno != EEXIST) {
            LogMessage(LOG_ERROR, "cannot create command queue \"%s\" (%s): %s", name, path,
                       std::strerror(errno));
            break;
        }
        cExisting existing;
        int error = 0;
        const int found = InspectExisting(name, path, file, &existing, &error);
        if (found == EXISTING_LIVE) {
            SayQueueBusy(name, existing.pid);
            answer = QUEUE_BUSY;
            break;
        }
        if (found == EXISTING_REFUSED) {
            answer = QUEUE_REFUSED;
            break;
        }
        if (found == EXISTING_FAILED) {
            LogMessage(LOG_ERROR, "cannot look at the existing command queue \"%s\" (%s): %s", name,
                       path, std::strerror(error));
            break;
        }
        if (found == EXISTING_STALE && RemoveStale(name, path, file, &existing) != QUEUE_OK) break;
        if (attempt + 1 == CREATE_ATTEMPTS) {
            LogMessage(LOG_ERROR,
                       "cannot create command queue \"%s\" (%s): other processes keep making it",
                       name, path);
        }
    }
    unlink(temporary);
    if (answer != QUEUE_OK) {
        munmap(q->block, sizeof(cQueueBlock));
        close(q->fd);
        ForgetQueue(q);
        return answer;
    }
    struct stat info;
    if (fstat(q->fd, &info) == 0) {
        q->device = info.st_dev;
        q->inode = info.st_ino;
    }
    std::memcpy(q->path, path, sizeof path);
    q->owner = 1;
    GuardMapping(q);
    return QUEUE_OK;
}

int OpenSharedQueue(const char* name, PlatformSharedQueue* q) {
    ForgetQueue(q);
    char path[sizeof q->path];
    if (!QueuePath(name, path, sizeof path)) return QUEUE_BAD_NAME;
    char file[sizeof SHM_FOLDER + sizeof path];
    ShmFile(path, file, sizeof file);
    const int fd = open(file, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            LogMessage(LOG_ERROR, "no engine serves command queue \"%s\" (%s does not exist)", name,
                       path);
            return QUEUE_NO_ENGINE;
        }
        if (RefuseUnopenable(name, path, file, error)) return QUEUE_REFUSED;
        LogMessage(LOG_ERROR, "cannot open command queue \"%s\" (%s): %s", name, path,
                   std::strerror(error));
        return QUEUE_FAILED;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        LogMessage(LOG_ERROR, "cannot open command queue \"%s\" (%s): fstat failed: %s", name, path,
                   std::strerror(errno));
        close(fd);
        return QUEUE_FAILED;
    }
    // Commands go only to an engine of this user, through an object no
    // other user can read or write.
    if (RefuseForeign(name, path, info)) {
        close(fd);
        return QUEUE_REFUSED;
    }
    if ((info.st_mode & 077) != 0) {
        LogMessage(LOG_ERROR,
                   "command queue \"%s\" (%s) is open to other users (mode %04o): refused", name,
                   path, static_cast<unsigned>(info.st_mode & 07777));
        close(fd);
        return QUEUE_REFUSED;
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
    q->fd = fd;
    q->block = static_cast<cQueueBlock*>(map);
    q->device = info.st_dev;
    q->inode = info.st_ino;
    std::memcpy(q->path, path, sizeof path);
    GuardMapping(q);  // from here on a cut is caught, also while reading the magic
    const int answer = CheckQueueServed(name, path, q->block);
    if (answer != QUEUE_OK) CloseSharedQueue(q);
    return answer;
}

void CloseSharedQueue(PlatformSharedQueue* q) {
    if (!q) return;
    UnguardMapping(q);
    if (q->block) munmap(q->block, sizeof(cQueueBlock));
    if (q->owner && q->path[0]) {
        // Only while the name still holds our object: another engine may
        // have taken a name we lost.
        char file[sizeof SHM_FOLDER + sizeof q->path];
        ShmFile(q->path, file, sizeof file);
        struct stat now;
        if (lstat(file, &now) == 0 && now.st_dev == q->device && now.st_ino == q->inode) {
            unlink(file);
        }
    }
    if (q->fd >= 0) close(q->fd);
    ForgetQueue(q);
}

int LockSharedQueue(PlatformSharedQueue* q, int waitMs) {
    if (!q || q->fd < 0) return 0;
    for (int waited = 0;; ++waited) {
        if (flock(q->fd, LOCK_EX | LOCK_NB) == 0) return 1;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            if (LogFirstTime("shared queue lock")) {
                LogMessage(LOG_ERROR, "cannot lock command queue %s: %s", q->path,
                           std::strerror(errno));
            }
            return 0;
        }
        if (waited >= waitMs) return 0;
        SleepOneMillisecond();
    }
}

void UnlockSharedQueue(PlatformSharedQueue* q) {
    if (q && q->fd >= 0) flock(q->fd, LOCK_UN);
}

int SharedQueueLost(PlatformSharedQueue* q) {
    if (!q || !q->block) return 0;
    if (q->lost) return 1;
    const bool hit = q->guard >= 0 && sGuardHit[q->guard].load(std::memory_order_acquire) != 0;
    struct stat info;
    long long size = -1;
    if (fstat(q->fd, &info) == 0) size = static_cast<long long>(info.st_size);
    if (!hit && (size < 0 || size >= static_cast<long long>(sizeof(cQueueBlock)))) return 0;
    if (!hit) {
        // Zero pages in its place, so that no later access can fault.
        mmap(q->block, sizeof(cQueueBlock), PROT_READ | PROT_WRITE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    }
    q->lost = 1;
    LogMessage(LOG_ERROR,
               "command queue %s was cut to %lld bytes by another process: it takes no more "
               "commands",
               q->path, size);
    return 1;
}

int ProcessAlive(uint32_t pid) {
    // 0 and values past INT_MAX would address process groups.
    if (pid == 0 || pid > static_cast<uint32_t>(INT_MAX)) return 0;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

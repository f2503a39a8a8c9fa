// The command ring in real POSIX shared memory: creating, taking over stale
// names, refusing busy and bad ones and objects that are not this user's
// own, engines starting at once on one name, producers opening and locking,
// an object cut short under its mappings, and two processes exchanging
// commands through it.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/command_ring.h"
#include "platform/log.h"
#include "platform/shared_queue.h"
#include "queue_test_util.h"

namespace {

std::vector<std::string> sLines;

void KeepLine(int /*level*/, const char* line) { sLines.push_back(line); }

bool Logged(const std::string& part) {
    for (const std::string& line : sLines) {
        if (line.find(part) != std::string::npos) return true;
    }
    return false;
}

std::string ShmPath(const std::string& name) { return "/vandrel-" + name; }
std::string ShmFile(const std::string& name) { return "/dev/shm/vandrel-" + name; }

// Device and inode of what the name holds now; {0, 0} when nothing.
std::pair<uint64_t, uint64_t> NameHolds(const std::string& name) {
    struct stat info;
    if (lstat(ShmFile(name).c_str(), &info) != 0) return {0, 0};
    return {info.st_dev, info.st_ino};
}

void Quiet(int /*level*/, const char* /*line*/) {}

// A pid that no process has any more.
pid_t DeadPid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

void SleepMicroseconds(long microseconds) {
    timespec wait = {0, microseconds * 1000L};
    nanosleep(&wait, nullptr);
}

double NowSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class SharedQueue : public ::testing::Test {
protected:
    void SetUp() override {
        sLines.clear();
        SetLogSink(KeepLine);
    }
    void TearDown() override {
        SetLogSink(nullptr);
        for (const std::string& name : names) {
            if (unlink(ShmFile(name).c_str()) != 0 && errno == EISDIR) rmdir(ShmFile(name).c_str());
        }
    }

    // Unique per process and test; removed at the end whatever happened.
    std::string Name(const char* tag) {
        names.push_back("vdtest-" + std::to_string(getpid()) + "-" + tag);
        return names.back();
    }

    // An object left at the name by hand: size bytes, and when it holds a
    // whole block, the given magic and owner over a fill pattern.
    void MakeObject(const std::string& name, size_t size, const char* magic, uint32_t owner,
                    mode_t mode = 0600) {
        const int fd = shm_open(ShmPath(name).c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(fchmod(fd, mode), 0);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
        if (size >= sizeof(cQueueBlock)) {
            void* map =
                mmap(nullptr, sizeof(cQueueBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            ASSERT_NE(map, MAP_FAILED);
            cQueueBlock* block = static_cast<cQueueBlock*>(map);
            std::memset(block, 0x5A, sizeof *block);
            std::memcpy(block->magic, magic, 4);
            block->ownerPid = owner;
            munmap(map, sizeof(cQueueBlock));
        }
        close(fd);
    }

    std::vector<std::string> names;
};

}  // namespace

TEST_F(SharedQueue, CreateMakesAPrivateFreshBlock) {
    const std::string name = Name("create");
    // A umask that would take the owner's write bit: the mode is set anyway.
    const mode_t saved = umask(0277);
    PlatformSharedQueue q;
    const int created = CreateSharedQueue(name.c_str(), &q);
    umask(saved);
    ASSERT_EQ(created, QUEUE_OK);
    struct stat info;
    ASSERT_EQ(fstat(q.fd, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, static_cast<off_t>(sizeof(cQueueBlock)));
    EXPECT_STREQ(q.path, ShmPath(name).c_str());
    EXPECT_EQ(q.owner, 1);
    ASSERT_NE(q.block, nullptr);
    EXPECT_EQ(std::memcmp(q.block->magic, "VQ01", 4), 0);
    EXPECT_EQ(q.block->ownerPid, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(q.block->enabled, 1u);
    EXPECT_EQ(q.block->records[57].category, 0);
    q.block->records[3].category = COMMAND_EMPTY;  // writable

    CloseSharedQueue(&q);
    EXPECT_EQ(q.fd, -1);
    EXPECT_EQ(q.block, nullptr);
    EXPECT_EQ(shm_open(ShmPath(name).c_str(), O_RDONLY, 0), -1);  // the owner removed it
    EXPECT_EQ(errno, ENOENT);
    CloseSharedQueue(&q);  // twice is harmless
    PlatformSharedQueue never;
    CloseSharedQueue(&never);
    CloseSharedQueue(nullptr);
    EXPECT_TRUE(sLines.empty());
}

TEST_F(SharedQueue, ALiveOwnerKeepsItsName) {
    const std::string name = Name("busy");
    PlatformSharedQueue engine;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &engine), QUEUE_OK);
    engine.block->drains = 77;
    PlatformSharedQueue second;
    EXPECT_EQ(CreateSharedQueue(name.c_str(), &second), QUEUE_BUSY);
    EXPECT_EQ(second.fd, -1);
    EXPECT_EQ(second.block, nullptr);
    EXPECT_TRUE(Logged("queue " + name + " is in use by process " + std::to_string(getpid())));
    EXPECT_EQ(engine.block->drains, 77u);  // the owner's block is untouched
    CloseSharedQueue(&second);             // harmless: it owns nothing
    PlatformSharedQueue producer;
    EXPECT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_OK);
    CloseSharedQueue(&producer);
    CloseSharedQueue(&engine);
}

TEST_F(SharedQueue, AnOwnerInAnotherProcessIsAliveUntilItDies) {
    const std::string name = Name("other");
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    MakeObject(name, sizeof(cQueueBlock), "VQ01", static_cast<uint32_t>(child));
    PlatformSharedQueue q;
    EXPECT_EQ(CreateSharedQueue(name.c_str(), &q), QUEUE_BUSY);
    EXPECT_TRUE(Logged("in use by process " + std::to_string(child)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &q), QUEUE_OK);
    EXPECT_EQ(q.block->ownerPid, static_cast<uint32_t>(getpid()));
    CloseSharedQueue(&q);
}

TEST_F(SharedQueue, StaleOrBrokenObjectsAreReplaced) {
    const uint32_t dead = static_cast<uint32_t>(DeadPid());
    const uint32_t self = static_cast<uint32_t>(getpid());
    const struct {
        const char* tag;
        size_t size;
        const char* magic;
        uint32_t owner;
        mode_t mode = 0600;
    } cases[] = {
        {"dead", sizeof(cQueueBlock), "VQ01", dead},
        {"nopid", sizeof(cQueueBlock), "VQ01", 0},
        {"hugepid", sizeof(cQueueBlock), "VQ01", 0xFFFFFFFFu},
        {"magic", sizeof(cQueueBlock), "VQ02", self},  // a live pid in a foreign object
        {"small", sizeof(cQueueBlock) - 1, "VQ01", self},
        {"empty", 0, "VQ01", self},
        {"large", sizeof(cQueueBlock) + 4096, "XXXX", self},
        // An engine never makes one others may open; producers refuse it.
        {"open", sizeof(cQueueBlock), "VQ01", self, 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string name = Name(c.tag);
        MakeObject(name, c.size, c.magic, c.owner, c.mode);
        PlatformSharedQueue producer;
        EXPECT_EQ(OpenSharedQueue(name.c_str(), &producer),
                  c.mode == 0600 ? QUEUE_NO_ENGINE : QUEUE_REFUSED);
        PlatformSharedQueue q;
        ASSERT_EQ(CreateSharedQueue(name.c_str(), &q), QUEUE_OK);
        EXPECT_EQ(q.block->ownerPid, self);
        EXPECT_EQ(q.block->readIndex, 0u);  // not the fill pattern
        EXPECT_EQ(q.block->records[0].category, 0);
        struct stat info;
        ASSERT_EQ(fstat(q.fd, &info), 0);
        EXPECT_EQ(info.st_size, static_cast<off_t>(sizeof(cQueueBlock)));
        EXPECT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_OK);
        CloseSharedQueue(&producer);
        CloseSharedQueue(&q);
    }
}

TEST_F(SharedQueue, NamesAreChecked) {
    const std::string longest(32, 'n');
    for (const char* good : {"default", "a", "A-z_0.9", "..", longest.c_str()}) {
        EXPECT_EQ(ValidQueueName(good), 1) << good;
    }
    const std::string tooLong(33, 'n');
    for (const char* bad : {"", "a/b", "/a", "a b", "tab\t", "line\n", "caf\xc3\xa9", "a:b", "*",
                            tooLong.c_str(), static_cast<const char*>(nullptr)}) {
        const std::string shown = bad ? bad : "(null)";
        EXPECT_EQ(ValidQueueName(bad), 0) << shown;
        PlatformSharedQueue q;
        EXPECT_EQ(CreateSharedQueue(bad, &q), QUEUE_BAD_NAME) << shown;
        EXPECT_EQ(OpenSharedQueue(bad, &q), QUEUE_BAD_NAME) << shown;
        EXPECT_EQ(q.fd, -1);
    }
    EXPECT_TRUE(Logged("bad command queue name"));
}

TEST_F(SharedQueue, ProducersOpenTheEnginesBlock) {
    const std::string name = Name("open");
    PlatformSharedQueue producer;
    EXPECT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_NO_ENGINE);
    EXPECT_TRUE(Logged("no engine serves command queue \"" + name + "\""));
    PlatformSharedQueue engine;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &engine), QUEUE_OK);
    ASSERT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_OK);
    EXPECT_EQ(producer.owner, 0);
    EXPECT_NE(producer.block, engine.block);  // two mappings of one object
    StoreQueueWord(&producer.block->writeIndex, 42);
    EXPECT_EQ(LoadQueueWord(&engine.block->writeIndex), 42u);
    StoreQueueWord(&engine.block->drains, 9);
    EXPECT_EQ(LoadQueueWord(&producer.block->drains), 9u);
    // A producer closing leaves the name to the engine.
    CloseSharedQueue(&producer);
    ASSERT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_OK);
    CloseSharedQueue(&producer);
    // The engine going leaves producers nothing to open.
    CloseSharedQueue(&engine);
    EXPECT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_NO_ENGINE);
}

TEST_F(SharedQueue, TheLockExcludesASecondDescriptor) {
    const std::string name = Name("lock");
    PlatformSharedQueue engine, first, second;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &engine), QUEUE_OK);
    ASSERT_EQ(OpenSharedQueue(name.c_str(), &first), QUEUE_OK);
    ASSERT_EQ(OpenSharedQueue(name.c_str(), &second), QUEUE_OK);
    ASSERT_EQ(LockSharedQueue(&first, 0), 1);
    EXPECT_EQ(flock(second.fd, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    // A try, or a wait that ends, never a wait for ever.
    EXPECT_EQ(LockSharedQueue(&second, 0), 0);
    EXPECT_EQ(LockSharedQueue(&second, 20), 0);
    UnlockSharedQueue(&first);
    EXPECT_EQ(flock(second.fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(flock(first.fd, LOCK_EX | LOCK_NB), -1);
    UnlockSharedQueue(&second);
    PlatformSharedQueue closed;
    EXPECT_EQ(LockSharedQueue(&closed, 0), 0);
    UnlockSharedQueue(&closed);
    CloseSharedQueue(&second);
    CloseSharedQueue(&first);
    CloseSharedQueue(&engine);
}

TEST_F(SharedQueue, ProcessAliveNeedsAProcess) {
    EXPECT_EQ(ProcessAlive(static_cast<uint32_t>(getpid())), 1);
    EXPECT_EQ(ProcessAlive(1), 1);  // init: alive even when not ours to signal
    EXPECT_EQ(ProcessAlive(static_cast<uint32_t>(DeadPid())), 0);
    EXPECT_EQ(ProcessAlive(0), 0);            // would be our own process group
    EXPECT_EQ(ProcessAlive(0xFFFFFFFFu), 0);  // would be every process
    EXPECT_EQ(ProcessAlive(0x80000000u), 0);
}

namespace {

// Neither an engine nor a producer (each in a child, so a hang or a fault
// shows as its outcome) takes what holds the name; both say `said`, and
// the name still holds the same thing.
void ExpectBothSidesRefuse(const std::string& name, const char* said) {
    const auto before = NameHolds(name);
    const cChildOutcome engineSide = RunInChild([&] {
        PlatformSharedQueue q;
        return CreateSharedQueue(name.c_str(), &q);
    });
    EXPECT_EQ(engineSide.code, QUEUE_REFUSED) << ShowOutcome(engineSide);
    EXPECT_NE(engineSide.log.find(said), std::string::npos) << ShowOutcome(engineSide);
    const cChildOutcome producerSide = RunInChild([&] {
        PlatformSharedQueue q;
        return OpenSharedQueue(name.c_str(), &q);
    });
    EXPECT_EQ(producerSide.code, QUEUE_REFUSED) << ShowOutcome(producerSide);
    EXPECT_NE(producerSide.log.find(said), std::string::npos) << ShowOutcome(producerSide);
    EXPECT_EQ(NameHolds(name), before);
}

}  // namespace

// What is not a regular file at the name is refused at once, by the engine
// and by producers, and left where it is: a FIFO opened for reading would
// hold the start-up until someone writes to it.
TEST_F(SharedQueue, NoRegularFileAtTheNameIsRefusedWithoutWaiting) {
    const std::string target = Name("target");
    PlatformSharedQueue engine;
    ASSERT_EQ(CreateSharedQueue(target.c_str(), &engine), QUEUE_OK);
    const struct {
        const char* tag;
        const char* said;
    } cases[] = {
        {"fifo", "is a FIFO, not a shared-memory object: refused"},
        {"folder", "is a folder, not a shared-memory object: refused"},
        {"link", "is a symbolic link, not a shared-memory object: refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string name = Name(c.tag);
        const std::string file = ShmFile(name);
        int made = -1;
        if (std::strcmp(c.tag, "fifo") == 0) {
            made = mkfifo(file.c_str(), 0600);
        } else if (std::strcmp(c.tag, "folder") == 0) {
            made = mkdir(file.c_str(), 0700);
        } else {
            // A link to a live queue of this user: still not followed.
            made = symlink(ShmFile(target).c_str(), file.c_str());
        }
        ASSERT_EQ(made, 0) << std::strerror(errno);
        ExpectBothSidesRefuse(name, c.said);
    }
    CloseSharedQueue(&engine);
}

// As root, objects made by nobody: an open one with the magic and a live
// owner (a server for another user's commands), a private one, a FIFO.
// Neither an engine nor a producer uses or removes any of them, and the
// message says whose it is.
TEST_F(SharedQueue, ObjectsOfAnotherUserAreNeverUsed) {
    if (!CanActAsNobody()) GTEST_SKIP() << "needs root to make objects as the user nobody";
    const struct {
        const char* tag;
        bool fifo;
        mode_t mode;
        const char* said;
    } cases[] = {
        {"foreign-open", false, 0666, "belongs to user nobody (uid "},
        {"foreign-private", false, 0600, "belongs to user nobody (uid "},
        {"foreign-fifo", true, 0666, "is a FIFO"},
    };
    const uint32_t live = static_cast<uint32_t>(getpid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string name = Name(c.tag);
        const std::string file = ShmFile(name);
        const cChildOutcome made = RunInChild([&] {
            if (!BecomeNobody()) return 10;
            if (c.fifo)
                return mkfifo(file.c_str(), c.mode) == 0 && chmod(file.c_str(), c.mode) == 0 ? 0
                                                                                             : 11;
            const int fd = open(file.c_str(), O_CREAT | O_EXCL | O_RDWR, c.mode);
            if (fd < 0 || fchmod(fd, c.mode) != 0) return 12;
            if (ftruncate(fd, sizeof(cQueueBlock)) != 0) return 13;
            void* map =
                mmap(nullptr, sizeof(cQueueBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (map == MAP_FAILED) return 14;
            cQueueBlock* block = static_cast<cQueueBlock*>(map);
            InitQueueBlock(block, live);
            for (cCommandRecord& record : block->records) StoreCategory(&record, COMMAND_EMPTY);
            return 0;
        });
        ASSERT_EQ(made.code, 0) << ShowOutcome(made);
        ExpectBothSidesRefuse(name, c.said);
        if (!c.fifo) {
            // Nothing was posted into it.
            const int fd = open(file.c_str(), O_RDONLY);
            ASSERT_GE(fd, 0);
            void* map = mmap(nullptr, sizeof(cQueueBlock), PROT_READ, MAP_SHARED, fd, 0);
            close(fd);
            ASSERT_NE(map, MAP_FAILED);
            const cQueueBlock* block = static_cast<const cQueueBlock*>(map);
            for (const cCommandRecord& record : block->records)
                EXPECT_EQ(record.category, COMMAND_EMPTY);
            munmap(map, sizeof(cQueueBlock));
        }
    }
}

// An engine that closes removes its name only while it still names its own
// object: another engine may have taken the name meanwhile.
TEST_F(SharedQueue, AnOwnerRemovesOnlyItsOwnName) {
    const std::string name = Name("own");
    PlatformSharedQueue first, second;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &first), QUEUE_OK);
    ASSERT_EQ(unlink(ShmFile(name).c_str()), 0);
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &second), QUEUE_OK);
    const auto secondHolds = NameHolds(name);
    ASSERT_NE(secondHolds.second, 0u);
    CloseSharedQueue(&first);
    EXPECT_EQ(NameHolds(name), secondHolds);
    PlatformSharedQueue producer;
    EXPECT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_OK);
    CloseSharedQueue(&producer);
    CloseSharedQueue(&second);
    EXPECT_EQ(NameHolds(name).second, 0u);
}

// Engines started at once on one name, fresh or left behind by a dead
// engine: in every round exactly one gets it, and when the others close,
// the name still holds the winner's object.
TEST_F(SharedQueue, OneOfManyEnginesStartingAtOnceGetsTheName) {
    constexpr int ENGINES = 6;
    constexpr int ROUNDS = 100;
    struct cShared {
        std::atomic<int> go;
        std::atomic<int> release;  // 1: all but the keeper close; 2: everyone
        std::atomic<uint64_t> keeperInode;
        struct {
            std::atomic<int> done;
            int code;
            uint64_t inode;
        } engines[ENGINES];
    };
    void* memory =
        mmap(nullptr, sizeof(cShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    cShared* shared = static_cast<cShared*>(memory);
    const std::string name = Name("race");
    const uint32_t dead = static_cast<uint32_t>(DeadPid());
    int roundsWithoutOneWinner = 0, roundsLosingTheName = 0, roundsHung = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        std::memset(memory, 0, sizeof(cShared));
        unlink(ShmFile(name).c_str());
        if (round % 2 == 0) MakeObject(name, sizeof(cQueueBlock), "VQ01", dead);
        pid_t children[ENGINES];
        for (int i = 0; i < ENGINES; ++i) {
            children[i] = fork();
            if (children[i] == 0) {
                SetLogSink(Quiet);
                while (shared->go.load() == 0) sched_yield();
                PlatformSharedQueue q;
                shared->engines[i].code = CreateSharedQueue(name.c_str(), &q);
                struct stat info;
                shared->engines[i].inode = q.fd >= 0 && fstat(q.fd, &info) == 0 ? info.st_ino : 0;
                shared->engines[i].done.store(1);
                const double deadline = QueueTestNow() + 20.0;
                while (QueueTestNow() < deadline) {
                    const int release = shared->release.load();
                    if (release == 2 ||
                        (release == 1 && shared->engines[i].inode != shared->keeperInode.load())) {
                        break;
                    }
                    SleepMicroseconds(200);
                }
                CloseSharedQueue(&q);
                _exit(0);
            }
        }
        shared->go.store(1);
        const double deadline = QueueTestNow() + 20.0;
        int done = 0;
        while (done < ENGINES && QueueTestNow() < deadline) {
            done = 0;
            for (int i = 0; i < ENGINES; ++i) done += shared->engines[i].done.load();
            SleepMicroseconds(200);
        }
        if (done < ENGINES) ++roundsHung;
        int winners = 0;
        for (int i = 0; i < ENGINES; ++i) winners += shared->engines[i].code == QUEUE_OK;
        const uint64_t holds = NameHolds(name).second;
        if (winners != 1) ++roundsWithoutOneWinner;
        // The losers (and any second "winner") close first.
        shared->keeperInode.store(holds);
        shared->release.store(1);
        for (int i = 0; i < ENGINES; ++i) {
            if (shared->engines[i].inode != holds) waitpid(children[i], nullptr, 0);
        }
        if (holds == 0 || NameHolds(name).second != holds) ++roundsLosingTheName;
        shared->release.store(2);
        for (int i = 0; i < ENGINES; ++i) waitpid(children[i], nullptr, 0);
    }
    munmap(memory, sizeof(cShared));
    EXPECT_EQ(roundsHung, 0);
    EXPECT_EQ(roundsWithoutOneWinner, 0) << "of " << ROUNDS << " rounds";
    EXPECT_EQ(roundsLosingTheName, 0) << "of " << ROUNDS << " rounds";
    EXPECT_EQ(NameHolds(name).second, 0u);  // the winner removed it at the end
}

// Another process cutting the object short: the next access through either
// mapping reads zeros instead of ending the process with a bus error, the
// loss is said once per mapping, and the owner still removes its name. A
// bus error elsewhere still ends the process.
TEST_F(SharedQueue, ACutObjectIsLostNotFatal) {
    const std::string name = Name("cut");
    const cChildOutcome cut = RunInChild([&] {
        PlatformSharedQueue engine, producer;
        if (CreateSharedQueue(name.c_str(), &engine) != QUEUE_OK) return 10;
        if (OpenSharedQueue(name.c_str(), &producer) != QUEUE_OK) return 11;
        if (SharedQueueLost(&engine) || SharedQueueLost(&producer)) return 12;
        if (ftruncate(producer.fd, 100) != 0) return 13;
        // The engine's mapping is touched before any check: the window
        // between a check and an access.
        StoreCategory(&engine.block->records[99], COMMAND_EMPTY);
        if (LoadQueueWord(&engine.block->readIndex) != 0) return 14;
        if (SharedQueueLost(&engine) != 1) return 15;
        // The producer checks first, then touches.
        if (SharedQueueLost(&producer) != 1) return 16;
        if (LoadQueueWord(&producer.block->ownerPid) != 0) return 17;
        if (SharedQueueLost(&producer) != 1 || SharedQueueLost(&engine) != 1) return 18;
        CloseSharedQueue(&producer);
        CloseSharedQueue(&engine);
        if (access(ShmFile(name).c_str(), F_OK) == 0) return 19;
        return 0;
    });
    EXPECT_EQ(cut.code, 0) << ShowOutcome(cut);
    const std::string said = "command queue " + ShmPath(name) + " was cut to 100 bytes";
    size_t count = 0;
    for (size_t at = cut.log.find(said); at != std::string::npos; at = cut.log.find(said, at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 2u) << ShowOutcome(cut);

    const std::string other = Name("other");
    const cChildOutcome elsewhere = RunInChild([&] {
        PlatformSharedQueue engine;
        if (CreateSharedQueue(name.c_str(), &engine) != QUEUE_OK) return 10;
        const int fd = shm_open(ShmPath(other).c_str(), O_CREAT | O_RDWR, 0600);
        if (fd < 0 || ftruncate(fd, 8192) != 0) return 11;
        void* map = mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED || ftruncate(fd, 0) != 0) return 12;
        static_cast<volatile char*>(map)[5000] = 1;  // not a queue's: fatal as ever
        return 13;
    });
    EXPECT_FALSE(elsewhere.hung);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's own handler reports the fault and exits.
    EXPECT_NE(elsewhere.code, 13) << ShowOutcome(elsewhere);
    EXPECT_NE(elsewhere.code, 0) << ShowOutcome(elsewhere);
#else
    EXPECT_EQ(elsewhere.signal, SIGBUS) << ShowOutcome(elsewhere);
#endif
}

// A child process posts 2000 commands through the lock while this process
// drains the ring the way the engine does; every result comes back, in order.
TEST_F(SharedQueue, TwoProcessesExchangeCommandsInOrder) {
    constexpr int COMMANDS = 2000;
    const std::string name = Name("pair");
    PlatformSharedQueue engine;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &engine), QUEUE_OK);
    cQueueBlock* block = engine.block;
    // The first drain: the zero-filled records are consumed.
    for (cCommandRecord& record : block->records) StoreCategory(&record, COMMAND_EMPTY);

    const pid_t child = fork();
    if (child == 0) {
        // No gtest here: the exit status says what went wrong.
        PlatformSharedQueue producer;
        if (OpenSharedQueue(name.c_str(), &producer) != QUEUE_OK) _exit(10);
        int waiting[COMMAND_RECORDS];  // ring indices of unanswered commands, oldest first
        int head = 0, count = 0, posted = 0, answered = 0;
        const double deadline = NowSeconds() + 30.0;
        while (answered < COMMANDS) {
            float result = 0.0f;
            while (count > 0 && RecordDone(producer.block, waiting[head], &result)) {
                if (result != static_cast<float>(answered * 3 + 1)) _exit(11);
                ++answered;
                head = (head + 1) % COMMAND_RECORDS;
                --count;
            }
            // A full ring of unanswered commands must not be overwritten.
            if (posted < COMMANDS && count < COMMAND_RECORDS) {
                cCommandRecord record = {};
                record.category = static_cast<uint8_t>(posted % 17);
                std::snprintf(record.name, sizeof record.name, "seq%d", posted);
                record.args[0] = static_cast<float>(posted);
                if (!LockSharedQueue(&producer, 1000)) _exit(12);
                const int index = PostRecord(producer.block, &record);
                UnlockSharedQueue(&producer);
                if (index >= 0) {
                    waiting[(head + count) % COMMAND_RECORDS] = index;
                    ++count;
                    ++posted;
                    continue;
                }
            }
            if (NowSeconds() > deadline) _exit(13);
            SleepMicroseconds(100);
        }
        CloseSharedQueue(&producer);
        _exit(0);
    }
    ASSERT_GT(child, 0);

    int executed = 0;
    int wrongOrder = 0;
    const double deadline = NowSeconds() + 30.0;
    while (executed < COMMANDS && NowSeconds() < deadline) {
        const uint32_t index = LoadQueueWord(&block->readIndex);
        cCommandRecord* record = &block->records[index];
        const uint8_t category = LoadCategory(record);
        if (category == COMMAND_EMPTY) {
            StoreQueueWord(&block->drains, LoadQueueWord(&block->drains) + 1);
            SleepMicroseconds(200);
            continue;
        }
        char name[COMMAND_NAME_BYTES + 1];
        CopyCommandName(record, name);
        if (category != executed % 17 || name != "seq" + std::to_string(executed) ||
            record->args[0] != static_cast<float>(executed)) {
            ++wrongOrder;
        }
        record->args[0] = record->args[0] * 3.0f + 1.0f;
        StoreQueueWord(&block->readIndex, (index + 1) % COMMAND_RECORDS);
        StoreCategory(record, COMMAND_EMPTY);
        ++executed;
    }
    int status = 0;
    if (executed < COMMANDS) kill(child, SIGKILL);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(executed, COMMANDS);
    EXPECT_EQ(wrongOrder, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 open, 11 wrong result, 12 lock, 13 timeout";
    CloseSharedQueue(&engine);
}

// The command ring in real POSIX shared memory: creating, taking over stale
// names, refusing busy and bad ones, producers opening and locking, and two
// processes exchanging commands through it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/command_ring.h"
#include "platform/log.h"
#include "platform/shared_queue.h"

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
        for (const std::string& name : names) shm_unlink(ShmPath(name).c_str());
    }

    // Unique per process and test; removed at the end whatever happened.
    std::string Name(const char* tag) {
        names.push_back("vdtest-" + std::to_string(getpid()) + "-" + tag);
        return names.back();
    }

    // An object left at the name by hand: size bytes, and when it holds a
    // whole block, the given magic and owner over a fill pattern.
    void MakeObject(const std::string& name, size_t size, const char* magic, uint32_t owner) {
        const int fd = shm_open(ShmPath(name).c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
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
    } cases[] = {
        {"dead", sizeof(cQueueBlock), "VQ01", dead},
        {"nopid", sizeof(cQueueBlock), "VQ01", 0},
        {"hugepid", sizeof(cQueueBlock), "VQ01", 0xFFFFFFFFu},
        {"magic", sizeof(cQueueBlock), "VQ02", self},  // a live pid in a foreign object
        {"small", sizeof(cQueueBlock) - 1, "VQ01", self},
        {"empty", 0, "VQ01", self},
        {"large", sizeof(cQueueBlock) + 4096, "XXXX", self},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string name = Name(c.tag);
        MakeObject(name, c.size, c.magic, c.owner);
        PlatformSharedQueue producer;
        EXPECT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_NO_ENGINE);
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

// A child process posts 200 commands through the lock while this process
// drains the ring the way the engine does; every result comes back, in order.
TEST_F(SharedQueue, TwoProcessesExchangeCommandsInOrder) {
    constexpr int COMMANDS = 200;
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
        StoreCategory(record, COMMAND_EMPTY);
        StoreQueueWord(&block->readIndex, (index + 1) % COMMAND_RECORDS);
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

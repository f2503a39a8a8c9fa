// The command ring in a named file mapping of the Windows session: the
// objects let only their owner in, names held by objects open to others are
// refused, a live engine keeps its name, one whose engine has gone is taken
// over while a producer still holds it, and the producers' mutex times out,
// excludes other threads and is taken over when its holder ends.
//
// The engine's GL headers see a few of the system's macros defined by the
// build; windows.h defines them itself.
#undef APIENTRY
#undef CALLBACK
#undef WINGDIAPI
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/command_ring.h"
#include "model_test_util.h"
#include "platform/shared_queue.h"

namespace {

std::string QueueName(const char* what) {
    return std::string("vdw-") + what + "-" + std::to_string(GetCurrentProcessId());
}

std::string ObjectName(const std::string& name) { return "Local\\vandrel-" + name; }

// The id of a process that has ended and that nothing holds open.
uint32_t DeadPid() {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    char command[] = "cmd.exe /c exit 0";
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
        return 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return process.dwProcessId;
}

// A security descriptor letting in this process's user alone, as the
// engine makes its objects.
struct cOnlyMe {
    std::vector<unsigned char> user = std::vector<unsigned char>(256);
    std::vector<unsigned char> acl = std::vector<unsigned char>(512);
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;
    cOnlyMe() {
        HANDLE token = nullptr;
        OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size);
        CloseHandle(token);
        PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
        ACL* list = reinterpret_cast<ACL*>(acl.data());
        InitializeAcl(list, static_cast<DWORD>(acl.size()), ACL_REVISION);
        AddAccessAllowedAce(list, ACL_REVISION, GENERIC_ALL, sid);
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE);
        SetSecurityDescriptorOwner(&descriptor, sid, FALSE);
        attributes = {sizeof attributes, &descriptor, FALSE};
    }
};

// A security descriptor with no list at all (everyone may do everything),
// owned by this process's user or by the Administrators group.
struct cOpenToAll {
    cOnlyMe me;
    std::vector<unsigned char> administrators = std::vector<unsigned char>(SECURITY_MAX_SID_SIZE);
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;
    explicit cOpenToAll(bool ownedByMe) {
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
        DWORD size = static_cast<DWORD>(administrators.size());
        CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators.data(), &size);
        SetSecurityDescriptorOwner(&descriptor,
                                   ownedByMe ? reinterpret_cast<TOKEN_USER*>(me.user.data())->User.Sid
                                             : administrators.data(),
                                   FALSE);
        attributes = {sizeof attributes, &descriptor, FALSE};
    }
};

// Who may open the named object: the user SIDs of its allowing entries.
struct cAccess {
    bool read = false;
    bool ownerIsUser = false;
    std::vector<std::string> allowed;  // SIDs as text
};

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    std::string copy = text;
    LocalFree(text);
    return copy;
}

std::string UserSid() {
    HANDLE token = nullptr;
    OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    std::vector<unsigned char> buffer(256);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, buffer.data(), static_cast<DWORD>(buffer.size()), &size);
    CloseHandle(token);
    return SidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

cAccess AccessOf(HANDLE object) {
    cAccess access;
    PSID owner = nullptr;
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return access;
    access.read = true;
    access.ownerIsUser = owner && SidText(owner) == UserSid();
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && ace->AceType == ACCESS_ALLOWED_ACE_TYPE)
            access.allowed.push_back(SidText(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
    }
    LocalFree(descriptor);
    return access;
}

class SharedQueueWindows : public ::testing::Test {
protected:
    LogCapture log;
    bool Logged(const std::string& part) const { return log.Count(part) > 0; }
    std::string FirstLine() const { return log.Size() ? LogCapture::Lines()[0] : std::string(); }
};

TEST_F(SharedQueueWindows, CreateMakesAFreshBlockThatOnlyItsOwnerMayOpen) {
    const std::string name = QueueName("fresh");
    PlatformSharedQueue q;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &q), QUEUE_OK);
    EXPECT_EQ(q.owner, 1);
    EXPECT_EQ(std::string(q.path), ObjectName(name));
    EXPECT_EQ(std::memcmp(q.block->magic, QUEUE_MAGIC, sizeof QUEUE_MAGIC), 0);
    EXPECT_EQ(LoadQueueWord(&q.block->ownerPid), GetCurrentProcessId());
    EXPECT_EQ(q.block->readIndex, 0u);
    EXPECT_EQ(q.block->records[57].category, 0);

    const std::string user = UserSid();
    for (const std::string& object : {ObjectName(name), ObjectName(name) + "-lock"}) {
        HANDLE handle = object.size() > ObjectName(name).size()
                            ? OpenMutexA(READ_CONTROL, FALSE, object.c_str())
                            : OpenFileMappingA(READ_CONTROL, FALSE, object.c_str());
        ASSERT_NE(handle, nullptr) << object;
        const cAccess access = AccessOf(handle);
        CloseHandle(handle);
        ASSERT_TRUE(access.read) << object;
        EXPECT_TRUE(access.ownerIsUser) << object;
        EXPECT_EQ(access.allowed, std::vector<std::string>{user}) << object;
    }
    CloseSharedQueue(&q);
    EXPECT_EQ(q.block, nullptr);
    CloseSharedQueue(&q);  // twice is harmless
    // The last handle gone, so is the name.
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, ObjectName(name).c_str()), nullptr);
}

TEST_F(SharedQueueWindows, AProducerSharesTheEnginesRecords) {
    const std::string name = QueueName("share");
    PlatformSharedQueue engine, producer;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &engine), QUEUE_OK);
    ASSERT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_OK);
    EXPECT_EQ(producer.owner, 0);
    EXPECT_NE(producer.block, engine.block);  // two views of one mapping
    cCommandRecord record = {};
    std::strcpy(record.name, "cLight");
    record.args[0] = -1.0f;
    StoreCategory(&engine.block->records[0], COMMAND_EMPTY);
    ASSERT_EQ(LockSharedQueue(&producer, 0), 1);
    record.category = 52;
    const int index = PostRecord(producer.block, &record);
    UnlockSharedQueue(&producer);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(LoadCategory(&engine.block->records[0]), 52);
    EXPECT_STREQ(engine.block->records[0].name, "cLight");
    EXPECT_EQ(SharedQueueLost(&producer), 0);
    CloseSharedQueue(&producer);
    CloseSharedQueue(&engine);
}

TEST_F(SharedQueueWindows, ALiveEngineKeepsItsNameAndNoneMeansNoEngine) {
    const std::string name = QueueName("busy");
    PlatformSharedQueue first, second, producer;
    EXPECT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_NO_ENGINE);
    EXPECT_TRUE(Logged("does not exist"));
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &first), QUEUE_OK);
    EXPECT_EQ(CreateSharedQueue(name.c_str(), &second), QUEUE_BUSY);
    EXPECT_TRUE(Logged("is in use by process " + std::to_string(GetCurrentProcessId())));
    EXPECT_EQ(second.block, nullptr);
    EXPECT_EQ(LoadQueueWord(&first.block->ownerPid), GetCurrentProcessId());
    CloseSharedQueue(&first);
    EXPECT_EQ(CreateSharedQueue("bad name", &second), QUEUE_BAD_NAME);
    EXPECT_EQ(OpenSharedQueue("", &second), QUEUE_BAD_NAME);
}

// A producer keeps the mapping of an engine that died: the next engine takes
// it over, and the producer that opens it then finds that engine.
TEST_F(SharedQueueWindows, AQueueWhoseEngineHasGoneIsTakenOver) {
    const std::string name = QueueName("stale");
    const uint32_t dead = DeadPid();
    ASSERT_NE(dead, 0u);
    EXPECT_EQ(ProcessAlive(dead), 0);
    PlatformSharedQueue engine, lingering, next, producer;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &engine), QUEUE_OK);
    ASSERT_EQ(OpenSharedQueue(name.c_str(), &lingering), QUEUE_OK);
    StoreQueueWord(&engine.block->ownerPid, dead);
    engine.block->records[3].category = 52;
    CloseSharedQueue(&engine);
    EXPECT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_NO_ENGINE);
    EXPECT_TRUE(Logged("its process " + std::to_string(dead) + " has gone"));

    ASSERT_EQ(CreateSharedQueue(name.c_str(), &next), QUEUE_OK);
    EXPECT_TRUE(Logged("was left behind by a process that has gone; replacing it"));
    EXPECT_EQ(LoadQueueWord(&lingering.block->ownerPid), GetCurrentProcessId());
    EXPECT_EQ(lingering.block->records[3].category, 0);
    ASSERT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_OK);
    CloseSharedQueue(&producer);
    CloseSharedQueue(&lingering);

    // Broken: no magic. The engine that broke it still holds it open.
    std::memset(next.block->magic, 0, sizeof next.block->magic);
    PlatformSharedQueue again;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &again), QUEUE_OK);
    EXPECT_TRUE(Logged("was left behind broken; replacing it"));
    CloseSharedQueue(&next);
    CloseSharedQueue(&again);
}

// Objects another program made under the names, letting every user in, are
// never used: not by the engine, not by a producer. Owned by this user they
// are open to others; owned by the Administrators group (when this process
// may give them that owner) they are another account's.
TEST_F(SharedQueueWindows, ObjectsOpenToOthersOrOfAnotherOwnerAreRefused) {
    struct Case {
        bool ownedByMe, lock;
        const char* said;
    };
    const Case cases[] = {
        {true, false, ") is open to other users: refused"},
        {true, true, "-lock) is open to other users: refused"},
        {false, false, ", not to this user: refused"},
        {false, true, "-lock) belongs to "},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index);
        const std::string name = QueueName("squat") + "-" + std::to_string(index++);
        cOpenToAll open(c.ownedByMe);
        const std::string object = ObjectName(name) + (c.lock ? "-lock" : "");
        HANDLE squatter = c.lock ? CreateMutexA(&open.attributes, FALSE, object.c_str())
                                 : CreateFileMappingA(INVALID_HANDLE_VALUE, &open.attributes,
                                                      PAGE_READWRITE, 0, sizeof(cQueueBlock),
                                                      object.c_str());
        if (!squatter && !c.ownedByMe) continue;  // this process may not name that owner
        ASSERT_NE(squatter, nullptr);
        LogCapture::Lines().clear();
        PlatformSharedQueue q;
        EXPECT_EQ(CreateSharedQueue(name.c_str(), &q), QUEUE_REFUSED);
        EXPECT_TRUE(Logged(c.said)) << FirstLine();
        EXPECT_EQ(q.block, nullptr);
        if (!c.lock) {
            LogCapture::Lines().clear();
            EXPECT_EQ(OpenSharedQueue(name.c_str(), &q), QUEUE_REFUSED);
            EXPECT_TRUE(Logged(c.said)) << FirstLine();
        }
        CloseHandle(squatter);
    }
}

// The names held by objects of another kind, as another program might make
// them: refused, whichever of the two it is.
TEST_F(SharedQueueWindows, NamesHeldByAnotherKindOfObjectAreRefused) {
    for (const bool lock : {false, true}) {
        SCOPED_TRACE(lock);
        const std::string name = QueueName(lock ? "kindlock" : "kindmap");
        cOnlyMe mine;
        const std::string object = ObjectName(name) + (lock ? "-lock" : "");
        HANDLE other = lock ? CreateFileMappingA(INVALID_HANDLE_VALUE, &mine.attributes,
                                                 PAGE_READWRITE, 0, 4096, object.c_str())
                            : CreateEventA(&mine.attributes, TRUE, FALSE, object.c_str());
        ASSERT_NE(other, nullptr);
        LogCapture::Lines().clear();
        PlatformSharedQueue q;
        EXPECT_EQ(CreateSharedQueue(name.c_str(), &q), QUEUE_REFUSED);
        EXPECT_TRUE(Logged("is held by another kind of object: refused"))
            << FirstLine();
        if (!lock) {
            EXPECT_EQ(OpenSharedQueue(name.c_str(), &q), QUEUE_REFUSED);
        }
        CloseHandle(other);
    }
}

// Engines starting at once on one name: exactly one gets it, the others
// find it in use (by this process, which is alive).
TEST_F(SharedQueueWindows, OneOfManyEnginesStartingAtOnceGetsTheName) {
    const std::string name = QueueName("race");
    constexpr int ENGINES = 6;
    PlatformSharedQueue queues[ENGINES];
    int answers[ENGINES] = {};
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> engines;
    for (int i = 0; i < ENGINES; ++i) {
        engines.emplace_back([&, i] {
            WaitForSingleObject(go, 10000);
            answers[i] = CreateSharedQueue(name.c_str(), &queues[i]);
        });
    }
    SetEvent(go);
    for (std::thread& engine : engines) engine.join();
    int made = 0, busy = 0;
    for (int i = 0; i < ENGINES; ++i) {
        made += answers[i] == QUEUE_OK;
        busy += answers[i] == QUEUE_BUSY;
        CloseSharedQueue(&queues[i]);
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(busy, ENGINES - 1);
    CloseHandle(go);
}

// A mapping of this user's too small for the block, kept open by the
// program that made it: no engine serves it, and none can replace it.
TEST_F(SharedQueueWindows, AMappingTooSmallIsNeitherUsedNorReplaced) {
    const std::string name = QueueName("small");
    cOnlyMe mine;
    HANDLE small = CreateFileMappingA(INVALID_HANDLE_VALUE, &mine.attributes, PAGE_READWRITE, 0,
                                      64, ObjectName(name).c_str());
    ASSERT_NE(small, nullptr);
    PlatformSharedQueue q;
    EXPECT_EQ(OpenSharedQueue(name.c_str(), &q), QUEUE_NO_ENGINE);
    EXPECT_TRUE(Logged("is too small"));
    LogCapture::Lines().clear();
    EXPECT_EQ(CreateSharedQueue(name.c_str(), &q), QUEUE_FAILED);
    EXPECT_TRUE(Logged("is too small and still open in another process"));
    EXPECT_EQ(q.block, nullptr);
    CloseHandle(small);
    EXPECT_EQ(CreateSharedQueue(name.c_str(), &q), QUEUE_OK);
    CloseSharedQueue(&q);
}

TEST_F(SharedQueueWindows, TheLockExcludesOtherThreadsAndTimesOut) {
    const std::string name = QueueName("lock");
    PlatformSharedQueue engine, producer;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &engine), QUEUE_OK);
    ASSERT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_OK);
    HANDLE held = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        PlatformSharedQueue mine;
        if (OpenSharedQueue(name.c_str(), &mine) != QUEUE_OK) return;
        if (LockSharedQueue(&mine, 0)) {
            SetEvent(held);
            WaitForSingleObject(release, 10000);
            UnlockSharedQueue(&mine);
        }
        CloseSharedQueue(&mine);
    });
    if (WaitForSingleObject(held, 10000) != WAIT_OBJECT_0) {
        // The thread ends before the test does: a joinable one would end the run.
        SetEvent(release);
        other.join();
        FAIL() << "the other thread never took the lock";
    }
    EXPECT_EQ(LockSharedQueue(&producer, 0), 0);
    EXPECT_EQ(LockSharedQueue(&producer, 30), 0);
    SetEvent(release);
    EXPECT_EQ(LockSharedQueue(&producer, 10000), 1);
    UnlockSharedQueue(&producer);
    other.join();
    EXPECT_EQ(log.Size(), 0u);
    CloseHandle(held);
    CloseHandle(release);
    CloseSharedQueue(&producer);
    CloseSharedQueue(&engine);
}

// A producer that ended holding the lock does not stop the others: the
// next one takes it over, and says so once.
TEST_F(SharedQueueWindows, ALockWhoseHolderEndedIsTakenOver) {
    const std::string name = QueueName("abandon");
    PlatformSharedQueue engine, producer;
    ASSERT_EQ(CreateSharedQueue(name.c_str(), &engine), QUEUE_OK);
    ASSERT_EQ(OpenSharedQueue(name.c_str(), &producer), QUEUE_OK);
    std::thread([&] { LockSharedQueue(&producer, 0); }).join();  // never unlocked
    PlatformSharedQueue next;
    ASSERT_EQ(OpenSharedQueue(name.c_str(), &next), QUEUE_OK);
    EXPECT_EQ(LockSharedQueue(&next, 1000), 1);
    EXPECT_TRUE(Logged("ended; the lock is taken over"));
    UnlockSharedQueue(&next);
    EXPECT_EQ(LockSharedQueue(&next, 0), 1);
    UnlockSharedQueue(&next);
    CloseSharedQueue(&next);
    CloseSharedQueue(&producer);
    CloseSharedQueue(&engine);
}

TEST_F(SharedQueueWindows, ProcessAliveNeedsARunningProcess) {
    EXPECT_EQ(ProcessAlive(GetCurrentProcessId()), 1);
    EXPECT_EQ(ProcessAlive(0), 0);
    const uint32_t dead = DeadPid();
    ASSERT_NE(dead, 0u);
    EXPECT_EQ(ProcessAlive(dead), 0);
}

}  // namespace

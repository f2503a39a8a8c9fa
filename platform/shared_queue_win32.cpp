// The command ring in a named file mapping of the session: creating it for
// the engine (and taking over a name whose engine has gone), opening it for
// producers, and the producers' lock, a named mutex. Both objects carry a
// security descriptor that lets in only the user who made them; an object
// of another user, or one open to other users, is refused.
//
// Named objects live while a handle to them is open, so there is nothing
// to remove at the end: the name goes with the last process that holds it.
// A mapping's size is fixed when it is made, so the queue cannot be cut
// short under a producer as on POSIX systems.
#include <aclapi.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/command_ring.h"
#include "platform/log.h"
#include "platform/shared_queue.h"
#include "platform/shared_queue_internal.h"
#include "platform/win32_errors.h"

namespace {

constexpr char QUEUE_PREFIX[] = "Local\\vandrel-";
constexpr char LOCK_SUFFIX[] = "-lock";
// How long a start waits for the lock (held while a producer posts, or
// while another engine starts on the name).
constexpr DWORD SETTLE_WAIT_MS = 1000;

// A security descriptor naming this process's user as owner and letting
// in nobody else.
struct cOwnerOnly {
    std::vector<unsigned char> tokenUser;  // TOKEN_USER and the SID it points into
    std::vector<unsigned char> acl;
    SECURITY_DESCRIPTOR descriptor;
    SECURITY_ATTRIBUTES attributes;
    PSID user = nullptr;
};

enum { OBJECT_PRIVATE, OBJECT_FOREIGN, OBJECT_OPEN, OBJECT_UNKNOWN };

// The mapping's and the lock's names of a queue.
struct cQueueNames {
    char path[sizeof PlatformSharedQueue::path];
    char lock[sizeof PlatformSharedQueue::path + sizeof LOCK_SUFFIX];
};

int NameQueue(const char* name, cQueueNames* names) {
    if (!MakeQueuePath(name, QUEUE_PREFIX, names->path, sizeof names->path)) return 0;
    std::snprintf(names->lock, sizeof names->lock, "%s%s", names->path, LOCK_SUFFIX);
    return 1;
}

void SayFailure(const char* name, const char* path, const char* step, DWORD error) {
    char why[320];
    DescribeWin32Error(error, why, sizeof why);
    LogMessage(LOG_ERROR, "cannot %s command queue \"%s\" (%s): %s", step, name, path, why);
}

// The user this process runs as; 0 when the token cannot be read.
int CurrentUser(std::vector<unsigned char>* buffer, PSID* user) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return 0;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer->resize(size > 0 ? size : 1);
    const BOOL read = size > 0 && GetTokenInformation(token, TokenUser, buffer->data(), size, &size);
    CloseHandle(token);
    if (!read) return 0;
    *user = reinterpret_cast<TOKEN_USER*>(buffer->data())->User.Sid;
    return 1;
}

int MakeOwnerOnly(cOwnerOnly* o) {
    if (!CurrentUser(&o->tokenUser, &o->user)) return 0;
    const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(o->user);
    o->acl.assign(size, 0);
    ACL* acl = reinterpret_cast<ACL*>(o->acl.data());
    if (!InitializeAcl(acl, size, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, o->user) ||
        !InitializeSecurityDescriptor(&o->descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&o->descriptor, TRUE, acl, FALSE) ||
        // Named, or an elevated process's objects would belong to the
        // Administrators group.
        !SetSecurityDescriptorOwner(&o->descriptor, o->user, FALSE))
        return 0;
    o->attributes = {sizeof(SECURITY_ATTRIBUTES), &o->descriptor, FALSE};
    return 1;
}

void DescribeAccount(PSID sid, char* out, size_t size) {
    char account[128], domain[128];
    DWORD accountSize = sizeof account, domainSize = sizeof domain;
    SID_NAME_USE use;
    if (LookupAccountSidA(nullptr, sid, account, &accountSize, domain, &domainSize, &use)) {
        std::snprintf(out, size, "%s\\%s", domain, account);
    } else {
        std::snprintf(out, size, "another account");
    }
}

// Whose the object is and who else it lets in. A foreign owner is
// described into owner.
int InspectObject(HANDLE object, PSID user, char* owner, size_t ownerSize) {
    PSID objectOwner = nullptr;
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &objectOwner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return OBJECT_UNKNOWN;
    int answer = OBJECT_PRIVATE;
    if (!objectOwner || !EqualSid(objectOwner, user)) {
        if (objectOwner) DescribeAccount(objectOwner, owner, ownerSize);
        answer = OBJECT_FOREIGN;
    } else if (!dacl) {
        answer = OBJECT_OPEN;  // no list at all: everyone may do everything
    } else {
        for (DWORD i = 0; i < dacl->AceCount && answer == OBJECT_PRIVATE; ++i) {
            ACE_HEADER* ace = nullptr;
            if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) {
                answer = OBJECT_UNKNOWN;
            } else if (ace->AceType == ACCESS_DENIED_ACE_TYPE) {
                continue;
            } else if (ace->AceType != ACCESS_ALLOWED_ACE_TYPE ||
                       !EqualSid(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, user)) {
                answer = OBJECT_OPEN;  // another account, or a kind of entry not checked here
            }
        }
    }
    LocalFree(descriptor);
    return answer;
}

// Logs why the object is not one this user may use and answers 1; 0 when
// it is this user's and lets nobody else in.
int RefuseForeign(const char* name, const char* path, const char* what, HANDLE object,
                  PSID user) {
    char owner[260] = "";
    switch (InspectObject(object, user, owner, sizeof owner)) {
    case OBJECT_PRIVATE:
        return 0;
    case OBJECT_FOREIGN:
        LogMessage(LOG_ERROR, "command queue \"%s\" (%s%s) belongs to %s, not to this user: refused",
                   name, path, what, owner);
        return 1;
    case OBJECT_OPEN:
        LogMessage(LOG_ERROR, "command queue \"%s\" (%s%s) is open to other users: refused", name,
                   path, what);
        return 1;
    default:
        LogMessage(LOG_ERROR,
                   "command queue \"%s\" (%s%s): its owner and access cannot be read: refused",
                   name, path, what);
        return 1;
    }
}

// A name the system refused this user outright belongs to another one; one
// held by an object of another kind (an event, a mutex where the mapping
// goes) is refused too.
int SayOpenFailure(const char* name, const char* path, const char* what, DWORD error) {
    if (error == ERROR_INVALID_HANDLE) {
        LogMessage(LOG_ERROR,
                   "command queue \"%s\" (%s%s) is held by another kind of object: refused",
                   name, path, what);
        return QUEUE_REFUSED;
    }
    if (error == ERROR_ACCESS_DENIED) {
        LogMessage(LOG_ERROR,
                   "command queue \"%s\" (%s%s) is held by another user, who does not let this "
                   "one in: refused",
                   name, path, what);
        return QUEUE_REFUSED;
    }
    SayFailure(name, path, "open", error);
    return QUEUE_FAILED;
}

int WaitForLock(HANDLE lock, DWORD ms, const char* path) {
    const DWORD result = WaitForSingleObject(lock, ms);
    if (result == WAIT_OBJECT_0) return 1;
    if (result == WAIT_ABANDONED) {
        // Its holder ended without letting go: the records it was posting
        // are whole or not pending (the category is written last).
        if (LogFirstTime("shared queue lock abandoned")) {
            LogMessage(LOG_INFO,
                       "a process holding the lock of command queue %s ended; the lock is taken "
                       "over",
                       path);
        }
        return 1;
    }
    if (result == WAIT_FAILED && LogFirstTime("shared queue lock")) {
        char why[320];
        DescribeWin32Error(GetLastError(), why, sizeof why);
        LogMessage(LOG_ERROR, "cannot lock command queue %s: %s", path, why);
    }
    return 0;
}

void Release(PlatformSharedQueue* q, HANDLE lock, HANDLE mapping, void* view) {
    if (view) UnmapViewOfFile(view);
    if (mapping) CloseHandle(mapping);
    if (lock) CloseHandle(lock);
    ForgetQueue(q);
}

}  // namespace

int CreateSharedQueue(const char* name, PlatformSharedQueue* q) {
    ForgetQueue(q);
    cQueueNames names;
    if (!NameQueue(name, &names)) return QUEUE_BAD_NAME;
    cOwnerOnly security;
    if (!MakeOwnerOnly(&security)) {
        SayFailure(name, names.path, "create", GetLastError());
        return QUEUE_FAILED;
    }
    // The lock first: engines starting at once on one name take it in turn,
    // and the later ones find the first one's live queue.
    HANDLE lock = CreateMutexA(&security.attributes, FALSE, names.lock);
    if (!lock) return SayOpenFailure(name, names.path, LOCK_SUFFIX, GetLastError());
    if (GetLastError() == ERROR_ALREADY_EXISTS &&
        RefuseForeign(name, names.path, LOCK_SUFFIX, lock, security.user)) {
        CloseHandle(lock);
        return QUEUE_REFUSED;
    }
    if (!WaitForLock(lock, SETTLE_WAIT_MS, names.path)) {
        LogMessage(LOG_ERROR,
                   "cannot create command queue \"%s\" (%s): another process holds its lock", name,
                   names.path);
        CloseHandle(lock);
        return QUEUE_FAILED;
    }
    int answer = QUEUE_OK;
    void* view = nullptr;
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &security.attributes, PAGE_READWRITE,
                                        0, sizeof(cQueueBlock), names.path);
    const bool existed = mapping && GetLastError() == ERROR_ALREADY_EXISTS;
    if (!mapping) {
        answer = SayOpenFailure(name, names.path, "", GetLastError());
    } else if (existed && RefuseForeign(name, names.path, "", mapping, security.user)) {
        answer = QUEUE_REFUSED;
    } else {
        view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(cQueueBlock));
        if (!view) {
            // Only one made smaller by another program (a mapping cannot be
            // replaced while that program holds it).
            if (existed) {
                LogMessage(LOG_ERROR,
                           "command queue \"%s\" (%s) is too small and still open in another "
                           "process: cannot replace it",
                           name, names.path);
            } else {
                SayFailure(name, names.path, "map", GetLastError());
            }
            answer = QUEUE_FAILED;
        }
    }
    if (answer == QUEUE_OK && existed) {
        // Kept alive by a producer after its engine went: taken over.
        uint32_t pid = 0;
        const char* why = StaleQueueBlock(static_cast<const cQueueBlock*>(view), &pid);
        if (!why) {
            SayQueueBusy(name, pid);
            answer = QUEUE_BUSY;
        } else {
            SayQueueReplaced(name, why);
        }
    }
    if (answer == QUEUE_OK) InitQueueBlock(static_cast<cQueueBlock*>(view), GetCurrentProcessId());
    ReleaseMutex(lock);
    if (answer != QUEUE_OK) {
        Release(q, lock, mapping, view);
        return answer;
    }
    q->mapping = mapping;
    q->lock = lock;
    q->block = static_cast<cQueueBlock*>(view);
    q->owner = 1;
    std::memcpy(q->path, names.path, sizeof names.path);
    return QUEUE_OK;
}

int OpenSharedQueue(const char* name, PlatformSharedQueue* q) {
    ForgetQueue(q);
    cQueueNames names;
    if (!NameQueue(name, &names)) return QUEUE_BAD_NAME;
    std::vector<unsigned char> userBuffer;
    PSID user = nullptr;
    if (!CurrentUser(&userBuffer, &user)) {
        SayFailure(name, names.path, "open", GetLastError());
        return QUEUE_FAILED;
    }
    HANDLE mapping =
        OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE | READ_CONTROL, FALSE, names.path);
    if (!mapping) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            LogMessage(LOG_ERROR, "no engine serves command queue \"%s\" (%s does not exist)", name,
                       names.path);
            return QUEUE_NO_ENGINE;
        }
        return SayOpenFailure(name, names.path, "", error);
    }
    // Commands go only to an engine of this user, through an object no
    // other user can read or write.
    if (RefuseForeign(name, names.path, "", mapping, user)) {
        Release(q, nullptr, mapping, nullptr);
        return QUEUE_REFUSED;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(cQueueBlock));
    if (!view) {
        LogMessage(LOG_ERROR, "no engine serves command queue \"%s\" (%s is too small)", name,
                   names.path);
        Release(q, nullptr, mapping, nullptr);
        return QUEUE_NO_ENGINE;
    }
    if (CheckQueueServed(name, names.path, static_cast<const cQueueBlock*>(view)) != QUEUE_OK) {
        Release(q, nullptr, mapping, view);
        return QUEUE_NO_ENGINE;
    }
    HANDLE lock = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE | READ_CONTROL, FALSE, names.lock);
    if (!lock) {
        const DWORD error = GetLastError();
        const int code = SayOpenFailure(name, names.path, LOCK_SUFFIX, error);
        Release(q, nullptr, mapping, view);
        return code;
    }
    if (RefuseForeign(name, names.path, LOCK_SUFFIX, lock, user)) {
        Release(q, lock, mapping, view);
        return QUEUE_REFUSED;
    }
    q->mapping = mapping;
    q->lock = lock;
    q->block = static_cast<cQueueBlock*>(view);
    std::memcpy(q->path, names.path, sizeof names.path);
    return QUEUE_OK;
}

void CloseSharedQueue(PlatformSharedQueue* q) {
    if (!q) return;
    Release(q, q->lock, q->mapping, q->block);
}

int LockSharedQueue(PlatformSharedQueue* q, int waitMs) {
    if (!q || !q->lock) return 0;
    return WaitForLock(q->lock, waitMs > 0 ? static_cast<DWORD>(waitMs) : 0, q->path);
}

void UnlockSharedQueue(PlatformSharedQueue* q) {
    if (q && q->lock) ReleaseMutex(q->lock);
}

int SharedQueueLost(PlatformSharedQueue* q) { return q && q->lost ? 1 : 0; }

int ProcessAlive(uint32_t pid) {
    if (pid == 0) return 0;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // A process this user may not look at exists all the same.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED ? 1 : 0;
    // A process that has ended stays while a handle names it.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running ? 1 : 0;
}

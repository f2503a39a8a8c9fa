// The system's side of memory, time, the executable's folder and the data
// files on POSIX systems: monotonic ticks, folders listed with what each
// entry is, links resolved, new files made exclusively and renamed over
// their targets.
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/platform_files.h"

// Answers the portable file layer's questions through POSIX calls and holds no variables between
// them. A lookup stamps a folder, lists it unless a remembered listing carries the same stamp, and
// opens the match with the link flag that listing gave. A write asks what stands at the target,
// creates a new file beside it, renames that over the target and, when asked, syncs the file
// before the rename and the folder after it. Where the caller words the reason for a failure,
// errno has to survive until it is read.
void PlatformKeepFreedMemory() {
    // glibc's default trim threshold would return every large freed block.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

uint32_t PlatformGetTickCount() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so a 32-bit time_t cannot overflow; 5 s and 250900000 ns give
    // 5250.
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // The wrap comes after about 49.7 days, so compare ticks by unsigned subtraction, not by
    // order.
    return static_cast<uint32_t>(ms);  // wraps like a 32-bit tick counter
}

void PlatformSleep(uint32_t milliseconds) {
    timespec wait = {static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in wait, so the loop sleeps only the
    // remainder; any other error ends it.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

int ExecutablePath(char* out, size_t size) {
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t length = readlink("/proc/self/exe", out, size - 1);
    if (length <= 0) return 0;
    out[length] = '\0';
    return 1;
}

int PlatformFolderExists(const char* folder) {
    struct stat info;
    return folder && folder[0] && stat(folder, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

namespace {

// Kind 0 (a FIFO, socket or device) never matches a lookup for files or folders, yet its name
// still counts as taken under ENTRY_ANY.
uint8_t KindOf(const struct stat& info) {
    if (S_ISREG(info.st_mode)) return ENTRY_FILE;
    return S_ISDIR(info.st_mode) ? ENTRY_DIRECTORY : 0;
}

// What a link leads to (0 when nothing), or what an entry of unknown type is.
void ExamineEntry(const std::string& path, bool knownLink, FolderEntry* entry) {
    struct stat info;
    if (!knownLink) {
        if (lstat(path.c_str(), &info) != 0) return;
        if (!S_ISLNK(info.st_mode)) {
            entry->kind = KindOf(info);
            return;
        }
    }
    entry->link = 1;
    // A dangling link keeps kind 0 with link set.
    if (stat(path.c_str(), &info) == 0) entry->kind = KindOf(info);
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/'; }

// Adding, removing or renaming an entry moves the folder's modification time, which is what makes
// a remembered listing stale.
int StampFolder(const std::string& directory, FolderStamp* stamp) {
    struct stat info;
    if (stat(directory.empty() ? "." : directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return 0;
    stamp->device = static_cast<uint64_t>(info.st_dev);
    stamp->inode = static_cast<uint64_t>(info.st_ino);
    stamp->seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    stamp->nanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    return 1;
}

int64_t PlatformCalendarSeconds() {
    timespec now;
    // The real-time clock, because FolderEntries subtracts a folder's modification time from it;
    // monotonic time has another origin.
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec);
}

int PlatformStampFile(const char* path, PlatformFileStamp* stamp) {
    struct stat info;
    if (!path || !stamp || stat(path, &info) != 0) return 0;
    stamp->device = static_cast<uint64_t>(info.st_dev);
    stamp->inode = static_cast<uint64_t>(info.st_ino);
    stamp->size = static_cast<int64_t>(info.st_size);
    stamp->modifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    stamp->modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    // The change time also moves when a program sets the modification time back.
    stamp->changedSeconds = static_cast<int64_t>(info.st_ctim.tv_sec);
    stamp->changedNanoseconds = static_cast<int64_t>(info.st_ctim.tv_nsec);
    return 1;
}

int ListFolder(const std::string& directory, std::vector<FolderEntry>* entries) {
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return 0;
    entries->clear();
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        FolderEntry found = {entry->d_name, 0, 0};
        if (entry->d_type == DT_REG) {
            found.kind = ENTRY_FILE;
        } else if (entry->d_type == DT_DIR) {
            found.kind = ENTRY_DIRECTORY;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // No separator is added here: directory must be empty or end in one, as
            // ResolveDirectory leaves it. DT_UNKNOWN comes from file systems that don't report
            // types, and costs an lstat.
            ExamineEntry(directory + entry->d_name, entry->d_type == DT_LNK, &found);
        }
        entries->push_back(std::move(found));
    }
    closedir(dir);
    return 1;
}

// A path that went through a link inside the folder must still end inside
// it: the data folder is what producers may name, nothing beyond. Checked
// only then, so plain lookups cost no more.
bool StaysInside(const char* folder, const std::string& path) {
    char base[PATH_MAX];
    char real[PATH_MAX];
    // A path that cannot be resolved counts as outside.
    if (!realpath(folder && folder[0] ? folder : ".", base) || !realpath(path.c_str(), real))
        return false;
    const size_t length = std::strlen(base);
    if (length == 1) return true;  // the folder is "/"
    // The character after the prefix must end a component: with base "/data", "/data/a" passes but
    // "/database/a" fails on the 'b'.
    return std::strncmp(real, base, length) == 0 && (real[length] == '/' || real[length] == '\0');
}

FILE* OpenListedFile(const std::string& path, bool link) {
    // If a link has replaced a listed plain file since, O_NOFOLLOW makes the open fail; this
    // covers the last component only.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (link ? 0 : O_NOFOLLOW));
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

int PathKind(const char* path) {
    struct stat info;
    // lstat reports a link as itself, which lets BeginAt accept it for replacement.
    if (lstat(path, &info) != 0) return PATH_MISSING;
    if (S_ISREG(info.st_mode)) return PATH_FILE;
    if (S_ISLNK(info.st_mode)) return PATH_LINK;
    return S_ISDIR(info.st_mode) ? PATH_DIRECTORY : PATH_OTHER;
}

FILE* CreateNewFile(const char* path) {
    // O_EXCL: never an existing name, never through a link.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "wb");
    if (!file) {
        // close and unlink may overwrite errno, which CreateBeside reads to choose between another
        // name and giving up.
        const int error = errno;
        close(fd);
        unlink(path);
        errno = error;
    }
    return file;
}

int RandomBytes(unsigned char* bytes, size_t length) {
    // Fails instead of waiting while the system's random pool is not ready; a short answer is a
    // failure too, and RandomSuffix then falls back to the clock.
    return getrandom(bytes, length, GRND_NONBLOCK) == static_cast<ssize_t>(length) ? 1 : 0;
}

unsigned ProcessNumber() { return static_cast<unsigned>(getpid()); }

// fsync sees only what has left the stdio buffer, so fflush must come first, as in
// PlatformFinishWrite.
int SyncFile(FILE* file) { return fsync(fileno(file)) == 0 ? 1 : 0; }

// Replaces the target in one step, but only within one file system, hence the new file made in the
// target's own folder.
int RenameOver(const char* from, const char* to) { return std::rename(from, to) == 0 ? 1 : 0; }

void SyncFolder(const std::string& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        // The result is dropped: the rename has already happened, and the write still counts as
        // done.
        fsync(fd);
        close(fd);
    }
}

void RemoveFile(const char* path) { unlink(path); }

// Locks, data files found without regard to case (each folder listed once
// and remembered), and files written whole through a new file renamed into
// place. What these ask of the system is in platform_files.h.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/platform_files.h"
#include "platform/platform_internal.h"

struct PlatformLock {
    SDL_mutex* mutex;  // recursive, like a critical section
};

PlatformLock* PlatformCreateLock() {
    SDL_mutex* mutex = SDL_CreateMutex();
    return mutex ? new PlatformLock{mutex} : nullptr;
}

void PlatformEnterLock(PlatformLock* lock) {
    if (lock) SDL_LockMutex(lock->mutex);
}

void PlatformLeaveLock(PlatformLock* lock) {
    if (lock) SDL_UnlockMutex(lock->mutex);
}

void PlatformDeleteLock(PlatformLock* lock) {
    if (!lock) return;
    SDL_DestroyMutex(lock->mutex);
    delete lock;
}

int PlatformGetModuleFolder(char* out, int size) {
    if (!out || size <= 1) return 0;
    char path[PLATFORM_PATH_CHARS];
    if (!ExecutablePath(path, sizeof path)) return 0;
    size_t folder = 0;  // the length up to and with the last separator
    for (size_t i = 0; path[i]; ++i) {
        if (IsPathSeparator(path[i])) folder = i + 1;
    }
    if (folder == 0 || folder >= static_cast<size_t>(size)) return 0;
    std::memcpy(out, path, folder);
    out[folder] = '\0';
    return 1;
}

namespace {

// Splits an asset name into its components. Refuses names that would leave
// the folder: absolute ones, drive prefixes and "..".
int SplitAssetName(const char* name, std::vector<std::string>* parts) {
    if (!name || !name[0]) return 0;
    if (name[0] == '/' || name[0] == '\\') return 0;
    if (std::strlen(name) >= 2 && name[1] == ':') return 0;
    std::string part;
    for (const char* c = name;; ++c) {
        if (*c == '/' || *c == '\\' || *c == '\0') {
            if (part == "..") return 0;
            if (!part.empty() && part != ".") parts->push_back(part);
            part.clear();
            if (*c == '\0') break;
        } else {
            part += *c;
        }
    }
    return parts->empty() ? 0 : 1;
}

// One folder's entries as listed once, in listing order, with what each is.
struct FolderListing {
    std::string directory;
    FolderStamp stamp;
    std::vector<FolderEntry> entries;
};

constexpr uint8_t ENTRY_ANY = 0xFF;  // wanted by MatchEntry: whatever is there
// A folder changed this recently may change again within the clock step
// of its time stamp without the stamp moving: such a listing serves one
// lookup and is not kept.
constexpr int64_t SETTLED_SECONDS = 2;
// Folders remembered at once; more forget them all (data folders are few).
constexpr size_t MAX_FOLDERS = 64;

std::mutex sFolderMutex;
std::vector<FolderListing> sFolders;

bool SameStamp(const FolderStamp& a, const FolderStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.seconds == b.seconds &&
           a.nanoseconds == b.nanoseconds;
}

// The folder's listing, from memory while the folder's time stamp is the one
// it was listed at; *scratch holds a listing that is not kept.
const FolderListing* FolderEntries(const std::string& directory, FolderListing* scratch) {
    FolderStamp stamp;
    if (!StampFolder(directory, &stamp)) return nullptr;
    for (const FolderListing& listing : sFolders) {
        if (listing.directory == directory && SameStamp(listing.stamp, stamp)) return &listing;
    }
    const int64_t now = PlatformCalendarSeconds();
    if (!ListFolder(directory, &scratch->entries)) return nullptr;
    scratch->directory = directory;
    scratch->stamp = stamp;
    for (size_t i = 0; i < sFolders.size(); ++i) {
        if (sFolders[i].directory == directory) {
            sFolders.erase(sFolders.begin() + static_cast<long>(i));
            break;
        }
    }
    if (now - stamp.seconds < SETTLED_SECONDS) return scratch;
    if (sFolders.size() >= MAX_FOLDERS) sFolders.clear();
    sFolders.push_back(std::move(*scratch));
    return &sFolders.back();
}

// Letters compared as ASCII, whatever the locale.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x != y && !((x ^ y) == 0x20 && ((x | 0x20) >= 'a' && (x | 0x20) <= 'z'))) return false;
    }
    return true;
}

// Finds an entry of a directory by name, exact spelling first, then the
// first entry that differs only in case. *link tells whether it is a link.
int MatchEntry(const std::string& directory, const std::string& part, uint8_t wanted,
               std::string* found, bool* link) {
    std::lock_guard<std::mutex> hold(sFolderMutex);
    FolderListing scratch;
    const FolderListing* listing = FolderEntries(directory, &scratch);
    if (!listing) return 0;
    const auto wants = [wanted](const FolderEntry& entry) {
        return wanted == ENTRY_ANY || entry.kind == wanted;
    };
    for (const FolderEntry& entry : listing->entries) {
        if (wants(entry) && entry.name == part) {
            *found = entry.name;
            *link = entry.link != 0;
            return 1;
        }
    }
    for (const FolderEntry& entry : listing->entries) {
        if (wants(entry) && SameIgnoringCase(entry.name, part)) {
            *found = entry.name;
            *link = entry.link != 0;
            return 1;
        }
    }
    return 0;
}

// Resolves every directory component; answers the resolved directory.
// *throughLink is set when a component is a link.
int ResolveDirectory(const char* folder, const std::vector<std::string>& parts,
                     std::string* directory, bool* throughLink) {
    *directory = folder ? folder : "";
    if (!directory->empty() && !IsPathSeparator(directory->back())) *directory += '/';
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string found;
        bool link = false;
        if (!MatchEntry(*directory, parts[i], ENTRY_DIRECTORY, &found, &link)) return 0;
        *throughLink = *throughLink || link;
        *directory += found + "/";
    }
    return 1;
}

void ReportLinkOut(const std::string& path) {
    const std::string key = "link out " + path;
    if (!LogFirstTime(key.c_str())) return;
    LogMessage(LOG_WARNING, "%s is a link leading out of the data folder: not read", path.c_str());
}

// The on-disk path of an existing file folder + name, as lookups find it.
int FindDataPath(const char* folder, const char* name, std::string* path, bool* link) {
    std::vector<std::string> parts;
    std::string directory, file;
    bool throughLink = false;
    *link = false;
    if (!SplitAssetName(name, &parts) || !ResolveDirectory(folder, parts, &directory, &throughLink))
        return 0;
    if (!MatchEntry(directory, parts.back(), ENTRY_FILE, &file, link)) return 0;
    *path = directory + file;
    if ((throughLink || *link) && !StaysInside(folder, *path)) {
        ReportLinkOut(*path);
        return 0;
    }
    return 1;
}

}  // namespace

int PlatformFindDataFile(const char* folder, const char* name, char* out, int size) {
    std::string path;
    bool link = false;
    if (!FindDataPath(folder, name, &path, &link)) return 0;
    if (!out || static_cast<int>(path.size()) >= size) return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

FILE* PlatformOpenDataFile(const char* folder, const char* name, const char* mode) {
    if (!mode || mode[0] != 'r' || std::strchr(mode, '+')) return nullptr;
    std::string path;
    bool link = false;
    if (!FindDataPath(folder, name, &path, &link)) return nullptr;
    return OpenListedFile(path, link);
}

int PlatformDataNameTaken(const char* folder, const char* name) {
    std::vector<std::string> parts;
    std::string directory, found;
    bool link = false;
    if (!SplitAssetName(name, &parts) || !ResolveDirectory(folder, parts, &directory, &link))
        return 0;
    return MatchEntry(directory, parts.back(), ENTRY_ANY, &found, &link);
}

void PlatformForgetFolder(const char* folder) {
    std::lock_guard<std::mutex> hold(sFolderMutex);
    if (!folder || !folder[0]) {
        sFolders.clear();
        return;
    }
    std::string directory = folder;
    if (!IsPathSeparator(directory.back())) directory += '/';
    for (size_t i = sFolders.size(); i-- > 0;) {
        // The folder and every folder below it.
        if (sFolders[i].directory.compare(0, directory.size(), directory) == 0)
            sFolders.erase(sFolders.begin() + static_cast<long>(i));
    }
}

// ---- files written whole

namespace {

void SetWhy(PlatformFileWrite* write, const char* what, int error) {
    if (error) {
        std::snprintf(write->why, sizeof write->why, "%s: %s", what, std::strerror(error));
    } else {
        std::snprintf(write->why, sizeof write->why, "%s", what);
    }
}

// Random letters for a new file's name; the clock and a count when the
// system has no random bytes to give.
void RandomSuffix(char* out, size_t length) {
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned sCount = 0;
    unsigned char bytes[16] = {};
    if (length > sizeof bytes) length = sizeof bytes;
    if (!RandomBytes(bytes, length)) {
        unsigned mix = PlatformGetTickCount() ^ (ProcessNumber() << 16) ^ (++sCount * 2654435761u);
        for (size_t i = 0; i < length; ++i, mix = mix * 1103515245u + 12345u)
            bytes[i] = static_cast<unsigned char>(mix >> 16);
    }
    for (size_t i = 0; i < length; ++i) out[i] = LETTERS[bytes[i] % (sizeof LETTERS - 1)];
    out[length] = '\0';
}

// The folder part of path with its trailing separator ("" for a bare name).
std::string FolderOf(const std::string& path) {
    for (size_t i = path.size(); i-- > 0;) {
        if (IsPathSeparator(path[i])) return path.substr(0, i + 1);
    }
    return std::string();
}

// The new file beside target: hidden, never an existing name, never a
// link; mode 0644 less the umask, whatever target's mode was.
FILE* CreateBeside(PlatformFileWrite* write) {
    const std::string target = write->target;
    const std::string folder = FolderOf(target);
    const std::string base = target.substr(folder.size());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[8];
        RandomSuffix(suffix, 6);
        // Names are at most 255 bytes: the target's name is cut to fit.
        const int written = std::snprintf(write->temporary, sizeof write->temporary, "%s.%.200s.%s",
                                          folder.c_str(), base.c_str(), suffix);
        if (written < 0 || written >= static_cast<int>(sizeof write->temporary)) {
            SetWhy(write, "the path is too long", 0);
            return nullptr;
        }
        FILE* file = CreateNewFile(write->temporary);
        if (file) return file;
        if (errno != EEXIST && errno != EINTR) {
            SetWhy(write,
                   folder.empty() ? "cannot create a file in the current folder"
                                  : "cannot create a file in its folder",
                   errno);
            return nullptr;
        }
    }
    SetWhy(write, "cannot find a free name for a new file in its folder", 0);
    return nullptr;
}

int BeginAt(const std::string& target, PlatformFileWrite* write) {
    if (target.empty() || IsPathSeparator(target.back())) {
        SetWhy(write, "not a file name", 0);
        return 0;
    }
    if (target.size() >= sizeof write->target) {
        SetWhy(write, "the path is too long", 0);
        return 0;
    }
    std::memcpy(write->target, target.c_str(), target.size() + 1);
    // Links are replaced by the rename; anything else that is not a plain
    // file is left alone (opening a FIFO to write would wait for a reader).
    const int kind = PathKind(write->target);
    if (kind == PATH_DIRECTORY || kind == PATH_OTHER) {
        SetWhy(write, kind == PATH_DIRECTORY ? "it is a folder" : "it exists and is not a plain file",
               0);
        return 0;
    }
    write->file = CreateBeside(write);
    return write->file ? 1 : 0;
}

void ResetWrite(PlatformFileWrite* write) {
    write->file = nullptr;
    write->target[0] = '\0';
    write->temporary[0] = '\0';
    write->why[0] = '\0';
}

}  // namespace

int PlatformBeginWrite(const char* path, PlatformFileWrite* write) {
    if (!write) return 0;
    ResetWrite(write);
    if (!path || !path[0]) {
        SetWhy(write, "no file name", 0);
        return 0;
    }
    return BeginAt(path, write);
}

namespace {

// The path a file written as folder + name goes to: an entry of any kind
// already called so (in any case) is the one the new file replaces, or
// refuses to replace. Answers 0 with why set when the name is refused.
int DataWriteTarget(const char* folder, const char* name, std::string* target, char* why,
                    size_t whySize) {
    std::vector<std::string> parts;
    std::string directory, found;
    bool throughLink = false, link = false;
    const char* refused = nullptr;
    if (!SplitAssetName(name, &parts)) {
        refused = "not a plain file name inside the data folder";
    } else if (!ResolveDirectory(folder, parts, &directory, &throughLink)) {
        refused = "its folder does not exist";
    } else if (throughLink && !StaysInside(folder, directory)) {
        refused = "its folder is a link leading out of the data folder";
    }
    if (refused) {
        if (why) std::snprintf(why, whySize, "%s", refused);
        return 0;
    }
    *target =
        directory +
        (MatchEntry(directory, parts.back(), ENTRY_ANY, &found, &link) ? found : parts.back());
    return 1;
}

}  // namespace

int PlatformDataWritePath(const char* folder, const char* name, char* out, int size) {
    std::string target;
    if (!DataWriteTarget(folder, name, &target, nullptr, 0)) return 0;
    if (!out || static_cast<int>(target.size()) >= size) return 0;
    std::memcpy(out, target.c_str(), target.size() + 1);
    return 1;
}

int PlatformBeginDataWrite(const char* folder, const char* name, PlatformFileWrite* write) {
    if (!write) return 0;
    ResetWrite(write);
    std::string target;
    if (!DataWriteTarget(folder, name, &target, write->why, sizeof write->why)) return 0;
    return BeginAt(target, write);
}

int PlatformFinishWrite(PlatformFileWrite* write, int flags) {
    if (!write || !write->file) return 0;
    errno = 0;
    bool ok = std::fflush(write->file) == 0;
    if (!ok) SetWhy(write, "write failed", errno ? errno : EIO);
    if (ok && (flags & PLATFORM_WRITE_SYNC) && !SyncFile(write->file)) {
        SetWhy(write, "write failed", errno);
        ok = false;
    }
    if (std::fclose(write->file) != 0 && ok) {
        SetWhy(write, "write failed", errno);
        ok = false;
    }
    write->file = nullptr;
    if (ok && !RenameOver(write->temporary, write->target)) {
        SetWhy(write, "cannot rename the new file over it", errno);
        ok = false;
    }
    if (!ok) RemoveFile(write->temporary);
    write->temporary[0] = '\0';
    const std::string folder = FolderOf(write->target);
    if (ok && (flags & PLATFORM_WRITE_SYNC)) SyncFolder(folder);  // the rename itself
    // Lookups list the folder again and see the new file.
    if (ok) PlatformForgetFolder(folder.empty() ? nullptr : folder.c_str());
    return ok ? 1 : 0;
}

void PlatformAbandonWrite(PlatformFileWrite* write) {
    if (!write || !write->file) return;
    std::fclose(write->file);
    write->file = nullptr;
    RemoveFile(write->temporary);
    write->temporary[0] = '\0';
}

int PlatformWriteWholeFile(const char* path, const void* bytes, size_t size, int flags,
                           PlatformFileWrite* write) {
    if (!write) return 0;
    if (!bytes && size > 0) {
        ResetWrite(write);
        SetWhy(write, "nothing to write", 0);
        return 0;
    }
    if (!PlatformBeginWrite(path, write)) return 0;
    errno = 0;
    if (size > 0 && std::fwrite(bytes, 1, size, write->file) != size) {
        const int error = errno ? errno : EIO;
        PlatformAbandonWrite(write);
        SetWhy(write, "write failed", error);
        return 0;
    }
    return PlatformFinishWrite(write, flags);
}

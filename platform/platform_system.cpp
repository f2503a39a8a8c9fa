// Time, sleep, locks, the executable's folder and data files found
// without regard to case, each folder listed once and remembered.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform_internal.h"

struct PlatformLock {
    SDL_mutex* mutex;  // recursive, like a critical section
};

uint32_t PlatformGetTickCount() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                        static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // wraps like a 32-bit tick counter
}

void PlatformSleep(uint32_t milliseconds) {
    timespec wait = {static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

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
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return 0;
    path[length] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash) return 0;
    slash[1] = '\0';
    if (static_cast<int>(std::strlen(path)) >= size) return 0;
    std::memcpy(out, path, std::strlen(path) + 1);
    return 1;
}

int PlatformFolderExists(const char* folder) {
    struct stat info;
    return folder && folder[0] && stat(folder, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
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
struct FolderEntry {
    std::string name;
    uint8_t kind;  // ENTRY_FILE, ENTRY_DIRECTORY or 0 for anything else
};

struct FolderListing {
    std::string directory;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified = {};
    std::vector<FolderEntry> entries;
};

constexpr uint8_t ENTRY_FILE = 1;
constexpr uint8_t ENTRY_DIRECTORY = 2;
// A folder changed this recently may change again within the clock step
// of its time stamp without the stamp moving: such a listing serves one
// lookup and is not kept.
constexpr time_t SETTLED_SECONDS = 2;
// Folders remembered at once; more forget them all (data folders are few).
constexpr size_t MAX_FOLDERS = 64;

std::mutex sFolderMutex;
std::vector<FolderListing> sFolders;

uint8_t KindOf(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return 0;
    if (S_ISREG(info.st_mode)) return ENTRY_FILE;
    return S_ISDIR(info.st_mode) ? ENTRY_DIRECTORY : 0;
}

bool SameStamp(const FolderListing& listing, const struct stat& info) {
    return listing.device == info.st_dev && listing.inode == info.st_ino &&
           listing.modified.tv_sec == info.st_mtim.tv_sec &&
           listing.modified.tv_nsec == info.st_mtim.tv_nsec;
}

// Lists the folder; answers 0 when it cannot be read.
int ListFolder(const std::string& directory, FolderListing* listing) {
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return 0;
    listing->directory = directory;
    listing->entries.clear();
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        uint8_t kind = 0;
        if (entry->d_type == DT_REG) {
            kind = ENTRY_FILE;
        } else if (entry->d_type == DT_DIR) {
            kind = ENTRY_DIRECTORY;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            kind = KindOf(directory + entry->d_name);
        }
        listing->entries.push_back({entry->d_name, kind});
    }
    closedir(dir);
    return 1;
}

// The folder's listing, from memory while the folder's time stamp is the one
// it was listed at; *scratch holds a listing that is not kept.
const FolderListing* FolderEntries(const std::string& directory, FolderListing* scratch) {
    struct stat info;
    if (stat(directory.empty() ? "." : directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return nullptr;
    for (const FolderListing& listing : sFolders) {
        if (listing.directory == directory && SameStamp(listing, info)) return &listing;
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (!ListFolder(directory, scratch)) return nullptr;
    scratch->device = info.st_dev;
    scratch->inode = info.st_ino;
    scratch->modified = info.st_mtim;
    for (size_t i = 0; i < sFolders.size(); ++i) {
        if (sFolders[i].directory == directory) {
            sFolders.erase(sFolders.begin() + static_cast<long>(i));
            break;
        }
    }
    if (now.tv_sec - info.st_mtim.tv_sec < SETTLED_SECONDS) return scratch;
    if (sFolders.size() >= MAX_FOLDERS) sFolders.clear();
    sFolders.push_back(std::move(*scratch));
    return &sFolders.back();
}

// Finds an entry of a directory by name, exact spelling first, then the
// first entry that differs only in case.
int MatchEntry(const std::string& directory, const std::string& part, bool wantDirectory,
               std::string* found) {
    const uint8_t wanted = wantDirectory ? ENTRY_DIRECTORY : ENTRY_FILE;
    std::lock_guard<std::mutex> hold(sFolderMutex);
    FolderListing scratch;
    const FolderListing* listing = FolderEntries(directory, &scratch);
    if (!listing) return 0;
    for (const FolderEntry& entry : listing->entries) {
        if (entry.kind == wanted && entry.name == part) {
            *found = entry.name;
            return 1;
        }
    }
    for (const FolderEntry& entry : listing->entries) {
        if (entry.kind == wanted && strcasecmp(entry.name.c_str(), part.c_str()) == 0) {
            *found = entry.name;
            return 1;
        }
    }
    return 0;
}

// Resolves every directory component; answers the resolved directory.
int ResolveDirectory(const char* folder, const std::vector<std::string>& parts,
                     std::string* directory) {
    *directory = folder ? folder : "";
    if (!directory->empty() && directory->back() != '/') *directory += '/';
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string found;
        if (!MatchEntry(*directory, parts[i], true, &found)) return 0;
        *directory += found + "/";
    }
    return 1;
}

}  // namespace

int PlatformFindDataFile(const char* folder, const char* name, char* out, int size) {
    std::vector<std::string> parts;
    std::string directory, file;
    if (!SplitAssetName(name, &parts) || !ResolveDirectory(folder, parts, &directory)) return 0;
    if (!MatchEntry(directory, parts.back(), false, &file)) return 0;
    const std::string path = directory + file;
    if (!out || static_cast<int>(path.size()) >= size) return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

FILE* PlatformOpenDataFile(const char* folder, const char* name, const char* mode) {
    if (!mode) return nullptr;
    std::vector<std::string> parts;
    std::string directory, file;
    if (!SplitAssetName(name, &parts) || !ResolveDirectory(folder, parts, &directory))
        return nullptr;
    const bool writes = mode[0] == 'w' || mode[0] == 'a';
    // A file written here may be new: the folder is listed again next time.
    if (writes) PlatformForgetFolder(directory.c_str());
    if (MatchEntry(directory, parts.back(), false, &file))
        return std::fopen((directory + file).c_str(), mode);
    // A new file keeps the spelling it was asked for.
    if (writes) return std::fopen((directory + parts.back()).c_str(), mode);
    return nullptr;
}

void PlatformForgetFolder(const char* folder) {
    std::lock_guard<std::mutex> hold(sFolderMutex);
    if (!folder || !folder[0]) {
        sFolders.clear();
        return;
    }
    std::string directory = folder;
    if (directory.back() != '/') directory += '/';
    for (size_t i = sFolders.size(); i-- > 0;) {
        // The folder and every folder below it.
        if (sFolders[i].directory.compare(0, directory.size(), directory) == 0)
            sFolders.erase(sFolders.begin() + static_cast<long>(i));
    }
}

// Time, sleep, locks, the executable's folder and data files found
// without regard to case.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

int Exists(const std::string& path, bool wantDirectory) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return 0;
    return wantDirectory ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
}

// Finds an entry of a directory by name, exact spelling first.
int MatchEntry(const std::string& directory, const std::string& part, bool wantDirectory,
               std::string* found) {
    if (Exists(directory + part, wantDirectory)) {
        *found = part;
        return 1;
    }
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return 0;
    int matched = 0;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, part.c_str()) == 0 &&
            Exists(directory + entry->d_name, wantDirectory)) {
            *found = entry->d_name;
            matched = 1;
            break;
        }
    }
    closedir(dir);
    return matched;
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
    if (MatchEntry(directory, parts.back(), false, &file))
        return std::fopen((directory + file).c_str(), mode);
    // A new file keeps the spelling it was asked for.
    if (mode[0] == 'w' || mode[0] == 'a')
        return std::fopen((directory + parts.back()).c_str(), mode);
    return nullptr;
}

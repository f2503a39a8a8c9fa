// The system's side of memory, time, the executable's folder and the data
// files on Windows: the performance counter, folders listed with what each entry is
// (reparse points are the links), links resolved through their handles, new
// files made exclusively and moved over their targets. Paths are in the
// code page the C run-time library uses for fopen, so both agree on every
// name.
#define _CRT_RAND_S  // rand_s: the system's random numbers
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/platform_files.h"
#include "platform/win32_errors.h"

// The run-time library's heap keeps freed blocks for reuse already.
void PlatformKeepFreedMemory() {}

uint32_t PlatformGetTickCount() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const uint64_t ticks = static_cast<uint64_t>(now.QuadPart);
    const uint64_t perSecond = static_cast<uint64_t>(frequency.QuadPart);
    const uint64_t ms = ticks / perSecond * 1000u + ticks % perSecond * 1000u / perSecond;
    return static_cast<uint32_t>(ms);  // wraps like GetTickCount
}

void PlatformSleep(uint32_t milliseconds) { Sleep(milliseconds); }

int ExecutablePath(char* out, size_t size) {
    const DWORD length = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(size));
    return length > 0 && length < size ? 1 : 0;
}

int PlatformFolderExists(const char* folder) {
    if (!folder || !folder[0]) return 0;
    const DWORD attributes = GetFileAttributesA(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

namespace {

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// 100 ns steps from 1601 to 1970.
constexpr int64_t FILETIME_UNIX_EPOCH = 116444736000000000LL;

// A handle for looking at path (a folder too), links followed or not.
HANDLE OpenToLook(const char* path, bool followLinks) {
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
    if (!followLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
    return CreateFileA(path, 0, SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr);
}

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

uint8_t KindOf(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ENTRY_DIRECTORY : ENTRY_FILE;
}

// The path with every link followed ("\\?\C:\..."), "" when it cannot be had.
std::string FinalPath(const char* path) {
    HANDLE handle = OpenToLook(path, true);
    if (handle == INVALID_HANDLE_VALUE) return std::string();
    char final[MAX_PATH * 4];
    const DWORD length = GetFinalPathNameByHandleA(handle, final, sizeof final, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length == 0 || length >= sizeof final) return std::string();
    return std::string(final, length);
}

// A file time (100 ns steps since 1601) as seconds and nanoseconds since 1970.
void SplitFileTime(int64_t time, int64_t* seconds, int64_t* nanoseconds) {
    const int64_t since = time - FILETIME_UNIX_EPOCH;
    *seconds = since / 10000000;
    *nanoseconds = since % 10000000 * 100;
}

FILE* StreamOf(HANDLE handle, int flags, const char* mode) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    FILE* file = _fdopen(fd, mode);
    if (!file) _close(fd);
    return file;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

int StampFolder(const std::string& directory, FolderStamp* stamp) {
    HANDLE handle = OpenToLook(directory.empty() ? "." : directory.c_str(), true);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    const BOOL known = GetFileInformationByHandle(handle, &info);
    CloseHandle(handle);
    if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    stamp->device = info.dwVolumeSerialNumber;
    stamp->inode = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    SplitFileTime(static_cast<int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32 |
                      info.ftLastWriteTime.dwLowDateTime,
                  &stamp->seconds, &stamp->nanoseconds);
    return 1;
}

int64_t PlatformCalendarSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

int PlatformStampFile(const char* path, PlatformFileStamp* stamp) {
    if (!path || !stamp) return 0;
    HANDLE handle = OpenToLook(path, true);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO times;
    const bool known = GetFileInformationByHandle(handle, &info) &&
                       GetFileInformationByHandleEx(handle, FileBasicInfo, &times, sizeof times);
    CloseHandle(handle);
    if (!known) return 0;
    stamp->device = info.dwVolumeSerialNumber;
    stamp->inode = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    stamp->size = static_cast<int64_t>(static_cast<uint64_t>(info.nFileSizeHigh) << 32 |
                                       info.nFileSizeLow);
    SplitFileTime(times.LastWriteTime.QuadPart, &stamp->modifiedSeconds,
                  &stamp->modifiedNanoseconds);
    SplitFileTime(times.ChangeTime.QuadPart, &stamp->changedSeconds, &stamp->changedNanoseconds);
    return 1;
}

int ListFolder(const std::string& directory, std::vector<FolderEntry>* entries) {
    const std::string pattern = (directory.empty() ? std::string(".\\") : directory) + "*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    entries->clear();
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? 1 : 0;
    do {
        if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0)
            continue;
        FolderEntry entry = {found.cFileName, KindOf(found.dwFileAttributes), 0};
        if (IsLink(found.dwFileAttributes)) {
            // Kinded by what it leads to, nothing when it leads nowhere.
            entry.link = 1;
            entry.kind = 0;
            HANDLE target = OpenToLook((directory + found.cFileName).c_str(), true);
            BY_HANDLE_FILE_INFORMATION info;
            if (target != INVALID_HANDLE_VALUE) {
                if (GetFileInformationByHandle(target, &info)) entry.kind = KindOf(info.dwFileAttributes);
                CloseHandle(target);
            }
        }
        entries->push_back(std::move(entry));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return 1;
}

// A path that went through a link inside the folder must still end inside
// it: the data folder is what producers may name, nothing beyond. Checked
// only then, so plain lookups cost no more.
bool StaysInside(const char* folder, const std::string& path) {
    std::string base = FinalPath(folder && folder[0] ? folder : ".");
    const std::string real = FinalPath(path.c_str());
    if (base.empty() || real.empty()) return false;
    if (IsPathSeparator(base.back())) base.pop_back();  // a drive's root
    const size_t length = base.size();
    return real.size() >= length && _strnicmp(real.c_str(), base.c_str(), length) == 0 &&
           (real.size() == length || IsPathSeparator(real[length]));
}

FILE* OpenListedFile(const std::string& path, bool link) {
    // A plain file when it was listed is opened as it is: a link put in
    // its place since is opened as the link and refused.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                                link ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoFromWin32(GetLastError());
        return nullptr;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(handle);
        errno = ELOOP;
        return nullptr;
    }
    return StreamOf(handle, _O_RDONLY | _O_BINARY, "rb");
}

int PathKind(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return PATH_MISSING;
    if (IsLink(attributes)) return PATH_LINK;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PATH_DIRECTORY : PATH_FILE;
}

FILE* CreateNewFile(const char* path) {
    // CREATE_NEW: never an existing name, never through a link. The file
    // takes the folder's inherited permissions.
    HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoFromWin32(GetLastError());
        return nullptr;
    }
    FILE* file = StreamOf(handle, _O_WRONLY | _O_BINARY, "wb");
    if (!file) {
        const int error = errno;
        DeleteFileA(path);
        errno = error;
    }
    return file;
}

int RandomBytes(unsigned char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        unsigned value = 0;
        if (rand_s(&value) != 0) return 0;
        bytes[i] = static_cast<unsigned char>(value);
    }
    return 1;
}

unsigned ProcessNumber() { return static_cast<unsigned>(GetCurrentProcessId()); }

int SyncFile(FILE* file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle)) return 1;
    errno = ErrnoFromWin32(GetLastError());
    return 0;
}

int RenameOver(const char* from, const char* to) {
    // Write-through: the move is on the disk when it answers.
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 1;
    errno = ErrnoFromWin32(GetLastError());
    return 0;
}

void SyncFolder(const std::string&) {}  // the move was written through

void RemoveFile(const char* path) { DeleteFileA(path); }

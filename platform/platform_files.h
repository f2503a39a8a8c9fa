// Shared between the platform sources only: what the data-file lookups and
// the whole-file writes of platform_system.cpp ask of the system. One
// implementation per system: platform_system_posix.cpp, platform_system_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// What a folder entry is; a link is marked as one and kinded by what it
// leads to (0 when nothing).
constexpr uint8_t ENTRY_FILE = 1;
constexpr uint8_t ENTRY_DIRECTORY = 2;

struct FolderEntry {
    std::string name;
    uint8_t kind;  // ENTRY_FILE, ENTRY_DIRECTORY or 0 for anything else
    uint8_t link;  // 1: a symbolic link (kind is what it leads to)
};

// Identifies a folder and the last change of its entries.
struct FolderStamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t seconds = 0;      // time of the last change, calendar seconds
    int64_t nanoseconds = 0;  // and the part below a second
};

// 1 when c separates folders in a path of this system.
bool IsPathSeparator(char c);
// The running executable's path; 0 when it cannot be had or is too long.
int ExecutablePath(char* out, size_t size);
// 1 when directory ("" the current folder) is a folder; its stamp in *stamp.
int StampFolder(const std::string& directory, FolderStamp* stamp);
// Every entry of directory ("" the current folder, else ending in a
// separator) but "." and "..", in listing order; 0 when it cannot be read.
int ListFolder(const std::string& directory, std::vector<FolderEntry>* entries);
// 1 when path, with every link in it followed, lies inside folder.
bool StaysInside(const char* folder, const std::string& path);
// Opens a file found by listing for binary reading; a plain file (link 0)
// that has become a link since is not followed.
FILE* OpenListedFile(const std::string& path, bool link);

enum {
    PATH_MISSING = 0,
    PATH_FILE,
    PATH_LINK,       // a symbolic link, wherever it leads
    PATH_DIRECTORY,
    PATH_OTHER,      // a FIFO, a device, a socket
};
// What is at path, links not followed.
int PathKind(const char* path);
// A new file for binary writing, made only when nothing (not even a link)
// has the name; errno says why not (EEXIST: take another name).
FILE* CreateNewFile(const char* path);
// Fills bytes with random bytes; 0 when the system has none to give.
int RandomBytes(unsigned char* bytes, size_t length);
// A number that differs between processes (for new files' names).
unsigned ProcessNumber();
// Flushes the file's data to the disk; 0 with errno set on failure.
int SyncFile(FILE* file);
// Replaces to with from (a link at to is replaced, never followed); 0
// with errno set on failure.
int RenameOver(const char* from, const char* to);
// The entries of folder ("" the current one) on the disk, after a rename.
void SyncFolder(const std::string& folder);
void RemoveFile(const char* path);

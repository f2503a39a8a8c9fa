// Included ahead of every test source in the Windows build: the few POSIX
// calls the suites use to make scratch folders and set environment
// variables, over the C run-time library.
#pragma once

#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Folder permissions do not exist there; the mode is ignored.
inline int mkdir(const char* path, unsigned /*mode*/) { return _mkdir(path); }

// "/tmp/name_XXXXXX": the folder made, its parent too when missing (a
// drive's "\tmp").
inline char* mkdtemp(char* pattern) {
    const size_t length = std::strlen(pattern);
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    char* slash = std::strrchr(pattern, '/');
    if (slash && slash != pattern) {
        *slash = '\0';
        _mkdir(pattern);
        *slash = '/';
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::memcpy(pattern + length - 6, "XXXXXX", 6);
        if (_mktemp_s(pattern, length + 1) != 0) return nullptr;
        if (_mkdir(pattern) == 0) return pattern;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }

inline int pipe(int fds[2]) { return _pipe(fds, 4096, _O_BINARY); }

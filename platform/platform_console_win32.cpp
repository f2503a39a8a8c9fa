// Consoles and interrupts on Windows: the command client's console control
// handler notes the interrupt (the engine's, which closes its window, is in
// platform_display_win32.cpp).
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include "platform/console.h"
#include "platform/win32_console.h"

namespace {

// Signal numbers as the C run-time library and POSIX systems have them.
constexpr std::sig_atomic_t SIGNAL_INTERRUPT = 2;
constexpr std::sig_atomic_t SIGNAL_HANG_UP = 1;
constexpr std::sig_atomic_t SIGNAL_TERMINATE = 15;
constexpr std::sig_atomic_t SIGNAL_BREAK = 21;

// Points at the caller's flag, which must outlive the handler since nothing here unregisters it.
volatile std::sig_atomic_t* sInterrupted = nullptr;

// Windows runs this on a thread of its own, so it only stores a number for the main program to
// find. Ctrl-C has no test below because the starting value already stands for it; closing the
// console stores 1, logoff or shutdown 15.
BOOL WINAPI OnClientControl(DWORD type) {
    std::sig_atomic_t signal = SIGNAL_INTERRUPT;
    if (type == CTRL_BREAK_EVENT) signal = SIGNAL_BREAK;
    if (type == CTRL_CLOSE_EVENT) signal = SIGNAL_HANG_UP;
    if (type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) signal = SIGNAL_TERMINATE;
    if (sInterrupted) *sInterrupted = signal;
    return WaitWhileFinishing(type);
}

// A null file becomes INVALID_HANDLE_VALUE, so callers have one failure value to test.
HANDLE HandleOf(FILE* file) {
    return file ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))) : INVALID_HANDLE_VALUE;
}

}  // namespace

void PlatformCatchInterrupts(volatile std::sig_atomic_t* interrupted) {
    // Set before the handler is registered, so that the first event already finds the flag.
    sInterrupted = interrupted;
    SetConsoleCtrlHandler(OnClientControl, TRUE);
}

double PlatformSeconds() {
    // The counter's frequency is fixed while the system runs, so it is asked for once. At
    // 10,000,000 ticks a second, a reading of 25,000,000 gives 2.5.
    static const double perSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / perSecond;
}

int PlatformStreamKind(FILE* file) {
    const HANDLE handle = HandleOf(file);
    if (handle == INVALID_HANDLE_VALUE) return 0;
    switch (GetFileType(handle)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info;
        // When the query fails, the handle still counts as a plain file.
        if (GetFileInformationByHandle(handle, &info) &&
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return STREAM_DIRECTORY;
        return STREAM_FILE;
    }
    case FILE_TYPE_CHAR: {
        DWORD mode = 0;
        // GetConsoleMode succeeds only on consoles; other character devices, such as NUL, are
        // STREAM_OTHER.
        return GetConsoleMode(handle, &mode) ? STREAM_TERMINAL : STREAM_OTHER;
    }
    case FILE_TYPE_PIPE:
        return STREAM_OTHER;
    default:
        return 0;
    }
}

int PlatformInputWaiting(FILE* file) {
    const HANDLE handle = HandleOf(file);
    // Only pipes are asked: a console or a disk file answers 0 even when it has input.
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_PIPE) return 0;
    DWORD available = 0;
    // Peeking without a buffer takes nothing from the pipe; a failed peek counts as nothing
    // waiting.
    return PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) && available > 0 ? 1
                                                                                          : 0;
}

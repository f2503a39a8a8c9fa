// What a program run from a terminal asks of the system (the command
// client): interrupts, a monotonic clock, and what its input is.
#pragma once

#include <csignal>
#include <cstdio>

// Interrupts set *interrupted to a signal number and let the program end
// its waits itself: Ctrl-C 2; on POSIX systems SIGTERM 15 and SIGHUP 1 (the
// terminal went); on Windows Ctrl-Break 21, closing the console 1 and the
// session ending 15, the program then having a few seconds to finish.
void PlatformCatchInterrupts(volatile std::sig_atomic_t* interrupted);
// Seconds on a clock that only moves forward.
double PlatformSeconds();

enum {
    STREAM_FILE = 1,  // a regular file: a read always finds what is there
    STREAM_DIRECTORY,
    STREAM_TERMINAL,
    STREAM_OTHER,     // a pipe, a socket, a device
};
// What file reads from; 0 when that cannot be told.
int PlatformStreamKind(FILE* file);
// 1 when a read of file would not wait (a pipe with bytes in it); a stream
// of which that cannot be told answers 0.
int PlatformInputWaiting(FILE* file);

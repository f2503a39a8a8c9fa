// Terminals and interrupts on POSIX systems, for the command client.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "platform/console.h"

namespace {

volatile std::sig_atomic_t* sInterrupted = nullptr;

void OnInterrupt(int signal) {
    if (sInterrupted) *sInterrupted = signal;
}

}  // namespace

// Interrupts end the waits (reads and sleeps see EINTR), so that the
// program can finish before it goes.
void PlatformCatchInterrupts(volatile std::sig_atomic_t* interrupted) {
    sInterrupted = interrupted;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

double PlatformSeconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int PlatformStreamKind(FILE* file) {
    struct stat info;
    if (!file || fstat(fileno(file), &info) != 0) return 0;
    if (S_ISREG(info.st_mode)) return STREAM_FILE;
    if (S_ISDIR(info.st_mode)) return STREAM_DIRECTORY;
    return isatty(fileno(file)) ? STREAM_TERMINAL : STREAM_OTHER;
}

int PlatformInputWaiting(FILE* file) {
    if (!file) return 0;
    pollfd ready = {fileno(file), POLLIN, 0};
    return poll(&ready, 1, 0) > 0 ? 1 : 0;
}

// Helpers for the queue tests that must survive what they test: a call run
// in a child process (a hang or a fatal signal becomes a result, the log
// lines come back through a pipe), and a child turned into the user nobody
// to make objects another user owns.
#pragma once

#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/log.h"

struct cChildOutcome {
    int code = -1;      // exit status, -1 when it did not exit
    int signal = 0;     // the signal that ended it
    bool hung = false;  // still running at the deadline (then killed)
    std::string log;    // its log lines, one a line
};

inline int& ChildLogFd() {
    static int fd = -1;
    return fd;
}

inline void LogToParent(int /*level*/, const char* line) {
    const std::string text = std::string(line) + "\n";
    if (write(ChildLogFd(), text.data(), text.size()) < 0) _exit(120);
}

inline double QueueTestNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Runs body in a forked child and answers how it ended. No gtest inside
// body: it answers an exit status.
inline cChildOutcome RunInChild(const std::function<int()>& body, double seconds = 20.0) {
    cChildOutcome outcome;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return outcome;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        ChildLogFd() = pipeFds[1];
        SetLogSink(LogToParent);
        _exit(body());
    }
    close(pipeFds[1]);
    if (child < 0) {
        close(pipeFds[0]);
        return outcome;
    }
    const double deadline = QueueTestNow() + seconds;
    for (;;) {
        const double left = deadline - QueueTestNow();
        if (left <= 0) {
            outcome.hung = true;
            kill(child, SIGKILL);
            break;
        }
        pollfd wait = {pipeFds[0], POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        char buffer[512];
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) break;  // the child closed its end: it has ended
        outcome.log.append(buffer, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!outcome.hung && WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

inline std::string ShowOutcome(const cChildOutcome& o) {
    return "exit " + std::to_string(o.code) + ", signal " + std::to_string(o.signal) +
           (o.hung ? ", hung" : "") + "\nlog:\n" + o.log;
}

// Objects of another user need root to make them as nobody.
inline bool CanActAsNobody() { return geteuid() == 0 && getpwnam("nobody") != nullptr; }

// In a child: drops to nobody (and its group) for good. 1 when done.
inline int BecomeNobody() {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return 0;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
           setresuid(uid, uid, uid) == 0;
}

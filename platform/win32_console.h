// Shared between the Windows platform sources only: what a console control
// handler does before it returns. Ctrl-C, Ctrl-Break, closing the console
// and the session ending reach a program through its handler, on a thread
// of their own; for the last three the system ends the process once the
// handler returns.
#pragma once

#include <windows.h>

// Longer than the system waits before it ends the process itself.
constexpr DWORD FINISH_WAIT_MS = 20000;

// Waits while the program finishes on its own when the event ends the
// process: the program returns from main meanwhile, which ends this thread
// with it.
inline BOOL WaitWhileFinishing(DWORD type) {
    if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT)
        Sleep(FINISH_WAIT_MS);
    return TRUE;
}

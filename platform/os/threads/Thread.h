#pragma once
// Threads as handles: started at once, waited on with a time-out, closed independently of
// their end (the thread keeps its own reference until it returns).
#include "platform/os/threads/Handle.h"

using ThreadProc = unsigned (*)(void* argument);

constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD kThreadCallFailed = 0xFFFFFFFFu;  // (DWORD)-1 of SuspendThread / ResumeThread

// Starts proc(argument) on a new thread; stores its id; null when the thread cannot start.
HANDLE BeginThreadEx(ThreadProc proc, void* argument, unsigned* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetCurrentThreadId();
void Sleep(DWORD ms);

// Linux cannot kill one thread: the thread is cancelled instead, which takes effect at its
// next cancellation point (sleeps, waits, file calls) and unwinds its stack, and is waited for
// a short while. TRUE when it ended (its exit code is then exitCode); FALSE when it is still
// running, for example in a loop that reaches no cancellation point.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);

// Suspend counts as on Windows: the thread stops while its count is above 0, parked inside a
// signal handler. Both answer the previous count, or kThreadCallFailed. As on Windows, a
// thread suspended while it holds a lock stalls every thread that needs that lock.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);

namespace platform {

// The processors this process may run on (its affinity, which a container or taskset may
// narrow below the machine's count); at least 1.
int UsableProcessorCount();

// Test seam: the next count calls of BeginThreadEx fail as when the system refuses a thread.
void FailNextThreadStarts(unsigned count);

}  // namespace platform

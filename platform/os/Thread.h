#pragma once
// Threads as handles: started at once, waited on with a time-out, closed independently of
// their end (the thread keeps its own reference until it returns).
#include "platform/os/Handle.h"

using ThreadProc = unsigned (*)(void* argument);

constexpr DWORD STILL_ACTIVE = 259;

// Starts proc(argument) on a new thread; stores its id; null when the thread cannot start.
HANDLE BeginThreadEx(ThreadProc proc, void* argument, unsigned* threadId);
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);
DWORD GetCurrentThreadId();
void Sleep(DWORD ms);

#pragma once
// Unnamed events as kernel objects: waited on with WaitForSingleObject, which consumes the
// signal of an auto-reset event.
#include "platform/os/threads/Handle.h"

// Named events are not offered: a non-null name gives a null handle.
HANDLE CreateEvent(void* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

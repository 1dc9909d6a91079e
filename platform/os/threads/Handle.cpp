/*
 * Generic wait and close for any kernel object; null and INVALID_HANDLE_VALUE fail before any
 * object is touched.
 */
#include "platform/os/threads/Handle.h"

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return WAIT_FAILED;
  return handle->waitFor(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return FALSE;
  handle->release();
  return TRUE;
}

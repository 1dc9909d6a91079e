/*
 * Forwards waiting and closing to the handle object's own waitFor and release; a null handle
 * fails.
 */
#include "platform/os/Handle.h"

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  if (handle == nullptr) return WAIT_FAILED;
  return handle->waitFor(ms) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE handle) {
  if (handle == nullptr) return FALSE;
  handle->release();
  return TRUE;
}

/*
 * Maps the Windows last-error calls onto the thread's errno and turns a code into the system's
 * description, converted to ANSI text.
 */
#include "platform/os/system/LastError.h"

#include <errno.h>
#include <string.h>

#include "platform/os/text/CodePage.h"

DWORD GetLastError() { return static_cast<DWORD>(errno); }

void SetLastError(DWORD code) { errno = static_cast<int>(code); }

std::string platform::ErrorText(DWORD code) {
  const char* text = ::strerrordesc_np(static_cast<int>(code));
  return text != nullptr ? Utf8ToAnsi(text) : std::string();
}

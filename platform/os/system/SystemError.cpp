#include "platform/os/system/SystemError.h"

#include <string.h>

#include "platform/os/text/CodePage.h"

namespace platform {

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r answers its text, which may or may not live in the buffer; unlike
  // strerror it is safe on any thread.
  const char* text = strerror_r(error, buffer, sizeof(buffer));
  return Utf8ToAnsi(text != nullptr ? text : "");
}

}  // namespace platform

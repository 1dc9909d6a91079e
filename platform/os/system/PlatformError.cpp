/*
 * Sends this layer's unreported failures to one installed handler, or to standard error as a
 * single line converted to UTF-8 when no handler is set.
 */
#include "platform/os/system/PlatformError.h"

#include <atomic>
#include <cstdio>

#include "platform/os/text/CodePage.h"

namespace platform {
namespace {

std::atomic<PlatformErrorHandler> gHandler{nullptr};

}  // namespace

PlatformErrorHandler SetPlatformErrorHandler(PlatformErrorHandler handler) {
  return gHandler.exchange(handler);
}

void ReportPlatformError(const char* source, int line, const char* function, const char* message) {
  // The handler is loaded once per report, so a concurrent swap affects only later reports; it
  // gets the message unconverted, as ANSI.
  if (PlatformErrorHandler handler = gHandler.load()) {
    handler(source, line, function, message);
    return;
  }
  std::fprintf(stderr, "ERROR [%s]>[%d], [%s] %s\n", source, line, function,
               AnsiToUtf8(message).c_str());
}

}  // namespace platform

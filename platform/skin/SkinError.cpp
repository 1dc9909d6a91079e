#include "platform/skin/SkinError.h"

#include <atomic>
#include <cstdio>

#include "platform/os/text/CodePage.h"

namespace platform::skin {
namespace {

std::atomic<SkinErrorHandler> gHandler{nullptr};

}  // namespace

void SetSkinErrorHandler(SkinErrorHandler handler) { gHandler.store(handler); }

void ReportSkinError(const char* source, int line, const char* function, const char* message) {
  if (SkinErrorHandler handler = gHandler.load()) {
    handler(source, line, function, message);
    return;
  }
  std::fprintf(stderr, "ERROR [%s]>[%d], [%s] %s\n", source, line, function,
               AnsiToUtf8(message).c_str());
}

}  // namespace platform::skin

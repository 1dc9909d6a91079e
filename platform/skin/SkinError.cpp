/*
 * Sends toolkit errors to the handler set last, or to the platform error report when none is set.
 * The handler is atomic, so it can be changed while other threads report.
 */
#include "platform/skin/SkinError.h"

#include <atomic>

#include "platform/os/system/PlatformError.h"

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
  ReportPlatformError(source, line, function, message);
}

}  // namespace platform::skin

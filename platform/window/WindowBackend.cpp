#include "platform/window/WindowBackend.h"

#include <atomic>

#include "platform/window/HeadlessBackend.h"

namespace platform::window {
namespace {

std::atomic<WindowBackend*> gBackend{nullptr};

}  // namespace

void SetWindowBackend(WindowBackend* backend) { gBackend.store(backend); }

WindowBackend& CurrentWindowBackend() {
  WindowBackend* backend = gBackend.load();
  return backend != nullptr ? *backend : HeadlessBackend::Instance();
}

}  // namespace platform::window

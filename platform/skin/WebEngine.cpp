#include "platform/skin/WebEngine.h"

#include "platform/skin/HeadlessWebEngine.h"
#include "platform/skin/WebKitEngine.h"
#include "platform/window/GtkBackend.h"

namespace platform::skin {

std::unique_ptr<WebEngine> MakeWebEngine(HWND hwnd, WebEngineSink& sink) {
  if (GtkWidget* layer = window::GtkDisplayStarted() ? window::GtkChildLayer(hwnd) : nullptr)
    return std::make_unique<WebKitEngine>(layer, sink);
  return std::make_unique<HeadlessWebEngine>(sink);
}

}  // namespace platform::skin

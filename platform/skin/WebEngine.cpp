#include "platform/skin/WebEngine.h"

#include <string>
#include <thread>
#include <utility>

#include "platform/os/system/PlatformError.h"
#include "platform/skin/HeadlessWebEngine.h"
#include "platform/skin/WebKitEngine.h"
#include "platform/skin/WebKitLibrary.h"
#include "platform/window/GtkBackend.h"

namespace platform::skin {

void ReportPageCallRefused(const std::string& name, const std::string& documentOrigin,
                           const std::string& bridgeOrigin) {
  const std::string line =
      "page function " + name + " not called: the top document is of " +
      (documentOrigin.empty() ? std::string("no web origin") : documentOrigin) + ", not of " +
      (bridgeOrigin.empty() ? std::string("a page origin") : bridgeOrigin);
  ReportPlatformError("platform/skin/WebEngine", __LINE__, "WebEngine::callPageFunction",
                      line.c_str());
}

std::unique_ptr<WebEngine> MakeWebEngine(HWND hwnd, WebEngineSink& sink) {
  if (GtkWidget* layer = window::GtkDisplayStarted() ? window::GtkChildLayer(hwnd) : nullptr) {
    std::string error;
    if (LoadWebKitLibrary(&error)) return std::make_unique<WebKitEngine>(layer, sink);
    // The window goes on without its pages.
    const std::string line = "no web engine, pages stay unshown: " + error;
    ReportPlatformError("platform/skin/WebEngine", __LINE__, "MakeWebEngine", line.c_str());
  }
  return std::make_unique<HeadlessWebEngine>(sink);
}

void PrepareWebEngine(std::function<void()> ready) {
  if (!window::GtkDisplayStarted()) {
    ready();
    return;
  }
  // Binding WebKitGTK takes a few hundred milliseconds the display's thread need not wait. It
  // starts once that thread is idle: it holds the dynamic loader's lock, and work of that
  // thread's own that loads a module would wait for it. Its failure is reported when the
  // engine is made.
  window::RunOnDisplayThread([ready = std::move(ready)]() mutable {
    std::thread([ready = std::move(ready)]() mutable {
      std::string error;
      LoadWebKitLibrary(&error);
      window::RunOnDisplayThread(std::move(ready));
    }).detach();
  });
}

}  // namespace platform::skin

// The launcher's start page in WebKitGTK on the X display that DISPLAY names: from the start of
// the navigation (the blank page, then the start page with its query, as the main window does)
// to the control shown, and one GetPlaygateParam round trip on the loaded page. Our own start
// page is served on 127.0.0.1; the control is the "WebBrowser" of the launcher's main.xml. The
// first load starts the web process and is shown on its own; then the medians of ten.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/settings/OptSetFile.h"
#include "PlaygateDui/MainWindow/CustomWebEventHandler.h"
#include "PlaygateDui/PlaygateResources.h"
#include "benchmarks/TimingProgram.h"
#include "platform/os/process/Resource.h"
#include "platform/skin/UIManager.h"
#include "platform/skin/WebBrowser.h"
#include "platform/skin/WindowImplBase.h"
#include "platform/window/GtkBackend.h"
#include "tests/support/LocalHttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(60);

class MainWindow : public WindowImplBase {
 protected:
  const char* GetWindowClassName() const override { return "MainWindow"; }
  std::string GetSkinFile() override { return "main.xml"; }
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kProgram = "startpage_timing";
  const int exitCode = timing::ExitForArguments(
      kProgram,
      "Times the start page in WebKitGTK on the X display that DISPLAY names: navigation\n"
      "start to the control shown, and one GetPlaygateParam round trip. Takes no options.\n",
      argc, argv);
  if (exitCode >= 0) return exitCode;
  timing::WorkFolder work(kProgram);
  if (!work.ok()) return 1;
  if (!platform::window::StartGtkDisplay()) {
    std::fprintf(stderr, "%s: needs an X display (set DISPLAY)\n", kProgram);
    return 1;
  }
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(playgate_resources::kSkinZipId),
                              playgate_resources::kSkinZipType);
  if (found == nullptr ||
      !CPaintManagerUI::SetResourceZip(LockResource(LoadResource(nullptr, found)),
                                       SizeofResource(nullptr, found))) {
    std::fprintf(stderr, "%s: no skin package\n", kProgram);
    return 1;
  }
  OptSetFile* settings = OptSetFile::GetInstance();
  settings->SetBaseFolder(work.path().c_str());
  settings->CreateResourcesDir();
  settings->SetWebValue("server", "s2");

  testing_support::LocalHttpServer server;
  testing_support::HttpRoute page;
  page.file = START_PAGE_FILE;
  page.contentType = "text/html; charset=utf-8";
  server.Route("/web/start.html", page);
  if (!server.Start()) {
    std::fprintf(stderr, "%s: cannot serve on 127.0.0.1\n", kProgram);
    return 1;
  }
  const std::string startUrl = server.Url("/web/start.html");

  MainWindow window;
  if (window.Create(nullptr, "Morvane", WS_POPUP | WS_VISIBLE, 0) == nullptr) {
    std::fprintf(stderr, "%s: main.xml was not built\n", kProgram);
    return 1;
  }
  auto* browser = dynamic_cast<CWebBrowserUI*>(window.GetPaintManager().FindControl("WebBrowser"));
  if (browser == nullptr) {
    std::fprintf(stderr, "%s: main.xml has no WebBrowser\n", kProgram);
    return 1;
  }
  CCustomWebEventHandler handler(browser);
  handler.SetStartUrl(startUrl.c_str());
  browser->SetWebBrowserEventHandler(&handler);
  browser->SetSilent(true);
  RegisterStartPageFunctions(browser, startUrl.c_str());

  // One load as the main window makes it; its time, or a negative one when it never showed.
  const auto load = [&](int run) {
    browser->SetVisible(false);
    const std::string url = startUrl + "?run=" + std::to_string(run);
    const auto start = Clock::now();
    browser->Navigate("about:blank");
    browser->Navigate(url.c_str());
    if (!platform::window::PumpMessages([&] { return browser->IsVisible(); }, kBound)) return -1.0;
    return Ms(Clock::now() - start);
  };
  const double cold = load(0);
  if (cold < 0) {
    std::fprintf(stderr, "%s: the start page never showed\n", kProgram);
    return 1;
  }
  std::vector<double> shown;
  std::vector<double> handshake;
  for (int run = 1; run <= 10; ++run) {
    const double ms = load(run);
    if (ms < 0) {
      std::fprintf(stderr, "%s: the start page never showed (run %d)\n", kProgram, run);
      return 1;
    }
    shown.push_back(ms);
    const auto asked = Clock::now();
    const std::string token = InvokePageFunction(browser->GetHtmlWindow(), "GetPlaygateParam", {});
    handshake.push_back(Ms(Clock::now() - asked));
    if (!token.empty()) {
      std::fprintf(stderr, "%s: unexpected token\n", kProgram);
      return 1;
    }
  }
  std::printf("first load (web process start) to the control shown: %.2f ms\n", cold);
  timing::PrintSpread("navigation start to the control shown", shown);
  timing::PrintSpread("GetPlaygateParam round trip", handshake);
  DestroyWindow(window.GetHWND());
  OptSetFile::ReleaseInstance();
  return 0;
}

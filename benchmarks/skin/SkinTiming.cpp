// How long a skinned window takes to appear, with the launcher's own package: without a
// display, opening "main.xml" through its first complete paint; on the X display that
// DISPLAY names (GTK), from the creation call to its first frame drawn on the screen. Each
// the median of ten, after one run that warms the font caches.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "PlaygateDui/PlaygateResources.h"
#include "benchmarks/TimingProgram.h"
#include "platform/os/process/Resource.h"
#include "platform/skin/UIManager.h"
#include "platform/skin/WindowImplBase.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/WindowFrame.h"

namespace {

class MainWindow : public WindowImplBase {
 protected:
  const char* GetWindowClassName() const override { return "MainWindow"; }
  std::string GetSkinFile() override { return "main.xml"; }
};

// Runs once to warm up, then ten timed runs.
std::vector<double> TimeRuns(const std::function<double()>& run) {
  run();
  std::vector<double> ms;
  for (int i = 0; i < 10; ++i) ms.push_back(run());
  return ms;
}

double Elapsed(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double OpenAndPaint() {
  const auto start = std::chrono::steady_clock::now();
  MainWindow window;
  if (window.Create(nullptr, "Morvane", WS_POPUP, 0) == nullptr ||
      !platform::window::RenderWindow(window.GetHWND())) {
    std::fprintf(stderr, "main.xml was not built\n");
    std::exit(1);
  }
  const double ms = Elapsed(start);
  DestroyWindow(window.GetHWND());
  return ms;
}

double CreateToFirstFrame() {
  const auto start = std::chrono::steady_clock::now();
  MainWindow window;
  window.Create(nullptr, "Morvane", WS_POPUP | WS_VISIBLE, 0);
  const HWND hwnd = window.GetHWND();
  platform::window::PumpMessages([&] { return platform::window::GtkFramesShown(hwnd) > 0; },
                                 std::chrono::seconds(10));
  platform::window::GtkSyncDisplay();
  const double ms = Elapsed(start);
  DestroyWindow(hwnd);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kProgram = "skin_timing";
  const int exitCode = timing::ExitForArguments(
      kProgram,
      "Times the launcher's main.xml without a display, then on the X display that\n"
      "DISPLAY names. Takes no options.\n",
      argc, argv);
  if (exitCode >= 0) return exitCode;
  timing::WorkFolder work(kProgram);
  if (!work.ok()) return 1;
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(playgate_resources::kSkinZipId),
                              playgate_resources::kSkinZipType);
  if (found == nullptr ||
      !CPaintManagerUI::SetResourceZip(LockResource(LoadResource(nullptr, found)),
                                       SizeofResource(nullptr, found))) {
    std::fprintf(stderr, "no skin package\n");
    return 1;
  }
  const std::vector<double> headless = TimeRuns(OpenAndPaint);
  timing::PrintSpread("headless open, build and paint of main.xml", headless);
  if (!platform::window::StartGtkDisplay()) {
    std::printf("GTK: no display (set DISPLAY)\n");
    return 0;
  }
  const std::vector<double> gtk = TimeRuns(CreateToFirstFrame);
  timing::PrintSpread("GTK creation to first drawn frame of main.xml", gtk);
  return 0;
}

// A small program on the application object, started by the tests as a real process. It
// is steered by its environment (a started program gets no arguments):
//   PROBE_OUT    file that receives one line per step ("init", "version 2.3.4.5", "exit")
//   PROBE_INIT   "1": InitInstance answers true, so Run ends the program
//   PROBE_SLEEP  milliseconds to stay alive inside InitInstance
//   PROBE_ENV    a variable's name: notes "env <name> set" or "env <name> unset" as the
//                program sees it
//   PROBE_WINDOW "1": after that, a painted window shows (its pid noted as "pid <n>" first)
//                and the program runs until it is ended
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <cairo.h>

#include "platform/app/WinApp.h"
#include "platform/app/Wnd.h"
#include "platform/os/process/Module.h"
#include "platform/os/process/Version.h"
#include "platform/window/WinUser.h"

namespace {

void Note(const std::string& line) {
  const char* out = std::getenv("PROBE_OUT");
  if (out == nullptr) return;
  if (std::FILE* f = std::fopen(out, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

std::string OwnVersion() {
  std::string self = platform::ModuleFilePath();
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(self.c_str(), &handle);
  if (size == 0) return "none";
  std::vector<char> block(size);
  void* fixed = nullptr;
  void* translation = nullptr;
  if (!GetFileVersionInfoA(self.c_str(), handle, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", &fixed, nullptr) ||
      !VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, nullptr))
    return "none";
  auto* info = static_cast<VS_FIXEDFILEINFO*>(fixed);
  char text[64];
  std::snprintf(text, sizeof(text), "%d.%d.%d.%d", static_cast<int>(info->dwFileVersionMS >> 16),
                static_cast<int>(info->dwFileVersionMS & 0xFFFF),
                static_cast<int>(info->dwFileVersionLS >> 16),
                static_cast<int>(info->dwFileVersionLS & 0xFFFF));
  return text;
}

LRESULT PaintedProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    auto* cr = static_cast<cairo_t*>(BeginPaint(hwnd, &ps));
    cairo_set_source_rgb(cr, 0x2E / 255.0, 0x7D / 255.0, 0x32 / 255.0);
    cairo_paint(cr);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A window of the probe's own, shown until the program is ended.
void ShowWindowForEver() {
  Note("pid " + std::to_string(::getpid()));
  platform::window::WindowCreation creation;
  creation.procedure = &PaintedProcedure;
  creation.title = "probe";
  creation.style = WS_POPUP;
  creation.rect = RECT{1200, 300, 1600, 600};
  ShowWindow(platform::window::CreateNativeWindow(creation), SW_SHOWNORMAL);
  platform::RunMessageLoop();
}

class CProbeApp : public CWinApp {
 public:
  CProbeApp() : CWinApp("AppProbe") {}
  const char* GetDescription() const override { return "A probe of the application object."; }
  BOOL InitInstance() override {
    Note("init");
    Note("version " + OwnVersion());
    if (const char* name = std::getenv("PROBE_ENV"))
      Note(std::string("env ") + name + (std::getenv(name) != nullptr ? " set" : " unset"));
    if (const char* ms = std::getenv("PROBE_SLEEP"))
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    if (std::getenv("PROBE_WINDOW") != nullptr) ShowWindowForEver();
    const char* init = std::getenv("PROBE_INIT");
    return init != nullptr && std::string(init) == "1";
  }
  int Run() override {
    Note("run");
    return CWinApp::Run();
  }
  int ExitInstance() override {
    Note("exit");
    m_nExitCode = 7;
    return CWinApp::ExitInstance();
  }
};

CProbeApp theApp;

}  // namespace

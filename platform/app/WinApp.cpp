#include "platform/app/WinApp.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/os/process/Module.h"
#include "platform/os/text/CodePage.h"
#include "platform/window/FirstWindowNotice.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/WinUser.h"
#include "platform/window/WindowBackend.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

namespace platform {
namespace {

// A program whose own folder cannot be held, or found at all, says so in a window too, and
// ends.
bool OwnFolderShown() {
  std::string folder, name, unread;
  if (OwnFolderUsable(&folder, &name, &unread)) return true;
  std::string text;
  if (folder.empty()) {
    text = AnsiToUtf8(
               "无法读取程序自身的路径 (/proc/self/exe), 无法运行, 请在挂载了 /proc "
               "的系统中运行: ") +
           unread;
  } else {
    text = AnsiToUtf8(
               "程序所在文件夹的名称含有系统代码页 (GBK) 无法表示的字符, 无法使用, "
               "请将程序移到其他文件夹后再运行: ") +
           folder;
  }
  window::CurrentWindowBackend().messageBox(nullptr, text, name, MB_OK | MB_ICONERROR);
  return false;
}

bool AsksForHelp(int argc, char** argv) {
  return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == "--help";
}

void PrintUsage(const CWinApp& app) {
  const char* name = app.m_pszAppName != nullptr ? app.m_pszAppName : "";
  std::printf(
      "Usage: %s %s\n%s\n\n"
      "Environment:\n"
      "  MORVANE_HEADLESS=1            run without windows (no X display needed)\n"
      "  MORVANE_UI_SCRIPT=FILE        answer the windows from the scripted input in FILE\n"
      "  MORVANE_UI_SCRIPT_PAUSE_MS=N  with a script: a click or a box answer only once its\n"
      "                                window has shown N milliseconds (at most 10000)\n",
      name, app.GetUsageArguments(), app.GetDescription());
  std::fflush(stdout);
}

}  // namespace

int RunApplication(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return 1;
  if (AsksForHelp(argc, argv)) {
    PrintUsage(*app);
    return 0;
  }
  app->m_argc = argc;
  app->m_argv = argv;
  // One window class per program, whatever its file is called (the installer's name carries
  // its channel code).
  platform::window::SetProgramClass(app->m_pszAppName);
  // A starter waiting for this program's first window hears of it (or of its end).
  platform::window::TakeFirstWindowNotice();
  // The windows need an X display: without one a program would run on unseen and unheard.
  std::string problem;
  if (!platform::window::StartProgramDisplay(&problem)) {
    std::fprintf(stderr,
                 "no X display: %s; under Wayland the windows need Xwayland, and "
                 "MORVANE_HEADLESS=1 runs the program without windows\n",
                 problem.c_str());
    return 1;
  }
  if (!OwnFolderShown()) return 1;
  platform::window::CloseFirstWindowNoticeWhenShown();
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

}  // namespace platform

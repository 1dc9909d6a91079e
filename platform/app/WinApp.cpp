#include "platform/app/WinApp.h"

#include <cstdio>
#include <string>

#include "platform/window/GtkBackend.h"

namespace {

CWinApp* g_app = nullptr;

}  // namespace

CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

CWinApp* AfxGetApp() { return g_app; }

namespace platform {

int RunApplication(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return 1;
  app->m_argc = argc;
  app->m_argv = argv;
  // One window class per program, whatever its file is called (the installer's name carries
  // its channel code).
  platform::window::SetProgramClass(app->m_pszAppName);
  // The windows need an X display: without one a program would run on unseen and unheard.
  std::string problem;
  if (!platform::window::StartProgramDisplay(&problem)) {
    std::fprintf(stderr,
                 "no X display: %s; under Wayland the windows need Xwayland, and "
                 "MORVANE_HEADLESS=1 runs the program without windows\n",
                 problem.c_str());
    return 1;
  }
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

}  // namespace platform

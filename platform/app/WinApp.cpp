#include "platform/app/WinApp.h"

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
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}

}  // namespace platform

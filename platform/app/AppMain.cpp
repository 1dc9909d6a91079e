// The entry point of every program built on the application object. Run without windows
// (MORVANE_HEADLESS), the program's timers go on the real clock (a display backend, once
// started, replaces this).
#include "platform/app/WinApp.h"
#include "platform/window/HeadlessBackend.h"

int main(int argc, char** argv) {
  platform::window::SetWindowBackend(&platform::window::RealTimeHeadlessBackend::Instance());
  return platform::RunApplication(argc, argv);
}

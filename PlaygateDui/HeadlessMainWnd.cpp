#include "PlaygateDui/HeadlessMainWnd.h"

#include <cstdint>

#include "Common/WindowMessages.h"
#include "PlaygateDui/PlaygateDui.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/Log.h"
#include "platform/os/Instance.h"
#include "platform/os/Process.h"
#include "platform/window/TerminationSignal.h"
#include "platform/window/WinUser.h"

namespace {

// What a second launcher's hand-over asks of the running one.
constexpr WPARAM kActivateWParam = 1;
constexpr LPARAM kActivateLParam = 12;
// The reply id of the launcher-restart notice.
constexpr WPARAM kLauncherRestartReply = 6;

}  // namespace

CHeadlessMainWnd::CHeadlessMainWnd(const char* propName, int propValue, const char* exePath)
    : m_propName(propName), m_propValue(propValue), m_exePath(exePath) {}

CHeadlessMainWnd::~CHeadlessMainWnd() {
  // The listener and the signal thread post to the window: both go before it does.
  m_listener.reset();
  m_signals.reset();
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

bool CHeadlessMainWnd::Create(const char* title) {
  m_hWnd = platform::window::CreateHeadlessWindow(&CHeadlessMainWnd::WindowProc, this, nullptr,
                                                  title);
  if (m_hWnd == nullptr) return false;
  SetPropA(m_hWnd, m_propName.c_str(),
           reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(m_propValue)));
  const HWND hwnd = m_hWnd;
  m_listener = std::make_unique<platform::ActivationListener>(m_propName, m_propValue, [hwnd] {
    PostMessage(hwnd, WM_ACTIVATE_RUNNING, kActivateWParam, kActivateLParam);
  });
  m_signals = std::make_unique<platform::window::TerminationSignalPoster>(m_hWnd, WM_CLOSE);
  if (!m_listener->listening())
    WarnLine("HeadlessMainWnd", __LINE__, "CHeadlessMainWnd::Create",
             "other launchers cannot reach this one");
  // The name holds the row's texts as the table keeps them (UTF-8); the log is ANSI.
  Log(0, "Playgate ready: pid[%lu] property[%s]=[%d]",
      static_cast<unsigned long>(GetCurrentProcessId()),
      AString::getANSI(m_propName.c_str()).c_str(), m_propValue);
  return true;
}

void CHeadlessMainWnd::RunModalLoop() {
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) DispatchMessage(&msg);
}

LRESULT CHeadlessMainWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CHeadlessMainWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  return self != nullptr ? self->HandleMessage(message, wParam, lParam) : 0;
}

LRESULT CHeadlessMainWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_ACTIVATE_RUNNING:
      Log(0, "Activation: message[%u] wParam[%llu] lParam[%lld]", message,
          static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
      return 0;
    case WM_DIALOG_REPLY:
      if (wParam == kLauncherRestartReply) RelaunchAndClose();
      return 0;
    case WM_CLOSE:
      Log(0, "Main window closing");
      DestroyWindow(m_hWnd);
      return 0;
    case WM_DESTROY:
      RemovePropA(m_hWnd, m_propName.c_str());
      PostQuitMessage(0);
      return 0;
    default:
      return 0;
  }
}

// The new launcher finds this one's semaphore until this process ends: this one must stop
// answering first, or the new one would hand over to a launcher that is going away.
void CHeadlessMainWnd::RelaunchAndClose() {
  RemovePropA(m_hWnd, m_propName.c_str());
  m_listener.reset();
  if (!RelaunchSelf(m_exePath.c_str()))
    ErrorLine("HeadlessMainWnd", __LINE__, "CHeadlessMainWnd::RelaunchAndClose",
              "relaunch of [%s] failed", m_exePath.c_str());
  Log(0, "Main window closing for a relaunch");
  DestroyWindow(m_hWnd);
}

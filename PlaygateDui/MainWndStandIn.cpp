#include "PlaygateDui/MainWndStandIn.h"

#include <cstdint>

#include "Common/WindowMessages.h"
#include "PlaygateDui/PlaygateDui.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/Log.h"
#include "platform/os/Instance.h"
#include "platform/os/Process.h"
#include "platform/window/TerminationSignal.h"

namespace {

// What a second launcher's hand-over asks of the running one.
constexpr WPARAM kActivateWParam = 1;
constexpr LPARAM kActivateLParam = 12;
// The reply id of the launcher-restart notice.
constexpr WPARAM kLauncherRestartReply = 6;
// The main window's creation style: WS_POPUP, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN,
// WS_BORDER, WS_DLGFRAME, WS_SYSMENU; WS_EX_WINDOWEDGE.
constexpr DWORD kStyle = 0x96C80000;
constexpr DWORD kExStyle = 0x100;

}  // namespace

CMainWndStandIn::CMainWndStandIn(const char* propName, int propValue, const char* exePath)
    : m_propName(propName), m_propValue(propValue), m_exePath(exePath) {}

CMainWndStandIn::~CMainWndStandIn() {
  // The listener and the signal thread post to the window: both go before it does.
  m_listener.reset();
  m_signals.reset();
}

bool CMainWndStandIn::Create(const char* title) {
  if (DuiBaseDlg::Create(nullptr, title, kStyle, kExStyle) == nullptr) return false;
  CenterWindow();
  SetPropA(m_hWnd, m_propName.c_str(),
           reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(m_propValue)));
  const HWND hwnd = m_hWnd;
  m_listener = std::make_unique<platform::ActivationListener>(m_propName, m_propValue, [hwnd] {
    ::PostMessage(hwnd, WM_ACTIVATE_RUNNING, kActivateWParam, kActivateLParam);
  });
  m_signals = std::make_unique<platform::window::TerminationSignalPoster>(m_hWnd, WM_CLOSE);
  if (!m_listener->listening())
    WarnLine("MainWndStandIn", __LINE__, "CMainWndStandIn::Create",
             "other launchers cannot reach this one");
  // The name holds the row's texts as the table keeps them (UTF-8); the log is ANSI.
  Log(0, "Playgate ready: pid[%lu] property[%s]=[%d]",
      static_cast<unsigned long>(GetCurrentProcessId()),
      AString::getANSI(m_propName.c_str()).c_str(), m_propValue);
  return true;
}

void CMainWndStandIn::RunModalLoop() { ShowModal(); }

void CMainWndStandIn::Notify(TNotifyUI& msg) {
  if (msg.sType == "click" && msg.pSender->GetName() == "ButtonClose") Close(1);
}

LRESULT CMainWndStandIn::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  Log(0, "Main window closing");
  bHandled = FALSE;
  return 0;
}

LRESULT CMainWndStandIn::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  RemovePropA(m_hWnd, m_propName.c_str());
  bHandled = FALSE;
  return 0;
}

LRESULT CMainWndStandIn::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam,
                                             BOOL& bHandled) {
  if (uMsg == WM_DIALOG_REPLY && wParam == kLauncherRestartReply) {
    RelaunchAndClose();
    bHandled = TRUE;
    return 0;
  }
  if (uMsg != WM_ACTIVATE_RUNNING)
    return DuiBaseDlg::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  Log(0, "Activation: message[%u] wParam[%llu] lParam[%lld]", uMsg,
      static_cast<unsigned long long>(wParam), static_cast<long long>(lParam));
  bHandled = TRUE;
  return 0;
}

// The new launcher finds this one's semaphore until this process ends: this one must stop
// answering first, or the new one would hand over to a launcher that is going away.
void CMainWndStandIn::RelaunchAndClose() {
  RemovePropA(m_hWnd, m_propName.c_str());
  m_listener.reset();
  if (!RelaunchSelf(m_exePath.c_str()))
    ErrorLine("MainWndStandIn", __LINE__, "CMainWndStandIn::RelaunchAndClose",
              "relaunch of [%s] failed", m_exePath.c_str());
  Log(0, "Main window closing for a relaunch");
  DestroyWindow(m_hWnd);
}

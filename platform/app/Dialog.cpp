#include "platform/app/Dialog.h"

#include <mutex>

#include "platform/window/GtkBackend.h"

namespace platform {
namespace {

std::mutex& HookMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

DialogRunHook& Hook() {
  static DialogRunHook* hook = new DialogRunHook;
  return *hook;
}

// False when no hook is set.
bool RunDialogHook(CDialog& dialog) {
  DialogRunHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = Hook();
  }
  if (!hook) return false;
  hook(dialog);
  return true;
}

}  // namespace

void SetDialogRunHook(DialogRunHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook() = std::move(hook);
}

}  // namespace platform

namespace {

constexpr DWORD kDialogStyle = WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_SYSMENU;

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nTemplateId(templateId), m_pParent(parent) {}

INT_PTR CDialog::DoModal() {
  const HWND owner = m_pParent != nullptr ? m_pParent->GetSafeHwnd() : nullptr;
  m_bEnded = false;
  m_nResult = -1;
  if (!CreateEx(0, "#32770", "", kDialogStyle, RECT{0, 0, 0, 0}, owner)) return -1;
  const HWND hwnd = m_hWnd;
  SendMessage(WM_INITDIALOG, 0, 0);
  if (owner != nullptr) EnableWindow(owner, FALSE);
  if (!m_bEnded && IsWindow(hwnd)) {
    ShowWindow(SW_SHOWNORMAL);
    // Without a display and without a hook nobody could ever answer: the dialog is cancelled.
    if (!platform::RunDialogHook(*this) && !platform::window::GtkDisplayStarted())
      EndDialog(IDCANCEL);
  }
  MSG msg{};
  bool quit = false;
  while (!m_bEnded && IsWindow(hwnd)) {
    if (GetMessage(&msg, nullptr, 0, 0) <= 0) {
      quit = true;
      break;
    }
    platform::PumpMessage(msg);
  }
  if (owner != nullptr && IsWindow(owner)) {
    EnableWindow(owner, TRUE);
    SetFocus(owner);
  }
  if (IsWindow(hwnd)) ::DestroyWindow(hwnd);
  if (quit) {
    PostQuitMessage(static_cast<int>(msg.wParam));
    return -1;
  }
  return m_nResult;
}

void CDialog::EndDialog(int result) {
  m_nResult = result;
  m_bEnded = true;
  if (m_hWnd != nullptr) ::ShowWindow(m_hWnd, SW_HIDE);
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    *result = OnInitDialog();
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}

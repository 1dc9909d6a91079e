#include "platform/app/Dialog.h"

#include <mutex>

#include "platform/app/WinApp.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/ModalLoop.h"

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

// The framework's safe owner: the parent given, else the application's main window. Owned,
// the dialog is its modal transient, out of the task bar, and cannot fall behind it.
HWND OwnerOf(CWnd* parent) {
  if (parent != nullptr) return parent->GetSafeHwnd();
  CWinApp* app = AfxGetApp();
  const HWND main =
      app != nullptr && app->m_pMainWnd != nullptr ? app->m_pMainWnd->GetSafeHwnd() : nullptr;
  return main != nullptr && IsWindow(main) ? main : nullptr;
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nTemplateId(templateId), m_pParent(parent) {}

INT_PTR CDialog::DoModal() {
  const HWND owner = OwnerOf(m_pParent);
  m_bEnded = false;
  m_nResult = -1;
  if (!CreateEx(0, "#32770", "", kDialogStyle, RECT{0, 0, 0, 0}, owner)) return -1;
  const HWND hwnd = m_hWnd;
  SendMessage(WM_INITDIALOG, 0, 0);
  platform::window::ModalRun run;
  run.ended = [this] { return m_bEnded; };
  run.started = [this](bool answered) {
    // Without a display, a dialog that neither a script nor a hook answers could never be
    // answered: it is cancelled.
    if (!platform::RunDialogHook(*this) && !answered && !platform::window::GtkDisplayStarted())
      EndDialog(IDCANCEL);
  };
  run.translate = [](MSG& msg) { return platform::PreTranslate(msg); };
  const bool quit = !platform::window::RunModal(hwnd, run);
  if (IsWindow(hwnd)) ::DestroyWindow(hwnd);
  return quit ? -1 : m_nResult;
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

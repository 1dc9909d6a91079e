/*
 * Wraps a native window handle in an object. Create hands WindowProc and this object to the window
 * layer, and WindowProc finds the object again through the window's user data. It records the
 * handle on WM_CREATE, stores close codes for a modal run, and forwards each message to
 * HandleMessage. On WM_NCDESTROY it clears the handle and the modal pointer before OnFinalMessage,
 * which may delete the object. ShowModal runs the nested loop, and a process-wide hook, guarded by
 * a mutex, sees each run as it starts.
 */
#include "platform/skin/UIWindow.h"

#include <map>
#include <mutex>

#include "platform/os/process/Resource.h"
#include "platform/window/Display.h"
#include "platform/window/ModalLoop.h"

namespace platform::skin {
namespace {

// Allocated once and never deleted, so the mutex stays usable even during static destruction.
std::mutex& HookMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

ModalRunHook& Hook() {
  static ModalRunHook* hook = new ModalRunHook;
  return *hook;
}

// Copies the hook under the lock and calls it outside the lock, so a hook that calls
// SetModalRunHook itself does not deadlock.
void RunModalHook(CWindowWnd& window) {
  ModalRunHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = Hook();
  }
  if (hook) hook(window);
}

}  // namespace

void SetModalRunHook(ModalRunHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook() = std::move(hook);
}

}  // namespace platform::skin

CWindowWnd::CWindowWnd() = default;

CWindowWnd::~CWindowWnd() {
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) {
    // Clearing the user data first sends the messages DestroyWindow produces to DefWindowProcA
    // instead of to this object while it is being destroyed.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
  }
}

HWND CWindowWnd::Create(HWND hwndParent, const char* pstrName, DWORD dwStyle, DWORD dwExStyle,
                        int x, int y, int cx, int cy) {
  platform::window::WindowCreation creation;
  creation.procedure = &CWindowWnd::WindowProc;
  creation.user_data = this;
  creation.class_name = GetWindowClassName();
  creation.title = pstrName;
  creation.style = dwStyle;
  creation.ex_style = dwExStyle;
  creation.owner = hwndParent;
  creation.rect = platform::window::WindowRect(x, y, cx, cy);
  return platform::window::CreateNativeWindow(creation);
}

LRESULT CWindowWnd::WindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(hwnd, uMsg, wParam, lParam);
  if (uMsg == WM_CREATE) self->m_hWnd = hwnd;
  // Every WM_CLOSE overwrites the result, so the last one wins: Close(IDCANCEL) followed by a
  // close with wParam 0 makes the run answer 0.
  if (uMsg == WM_CLOSE && self->m_pModalResult != nullptr)
    *self->m_pModalResult = static_cast<UINT>(wParam);
  if (uMsg == WM_NCDESTROY) {
    const LRESULT result = self->HandleMessage(uMsg, wParam, lParam);
    // Both members are cleared before OnFinalMessage, because the object may not exist afterwards;
    // the saved result is returned instead of anything read from the object.
    self->m_hWnd = nullptr;
    self->m_pModalResult = nullptr;
    self->OnFinalMessage(hwnd);  // may delete the object
    return result;
  }
  return self->HandleMessage(uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::ShowWindow(bool bShow, bool bTakeFocus) {
  ::ShowWindow(m_hWnd, bShow ? (bTakeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

UINT CWindowWnd::ShowModal() {
  if (m_hWnd == nullptr) return 0;
  // The handle is copied because m_hWnd is cleared on WM_NCDESTROY and the object may be deleted
  // during the run.
  const HWND hwnd = m_hWnd;
  UINT result = 0;
  // The code lives in this frame, and WindowProc drops the pointer on WM_NCDESTROY, so no write
  // reaches a deleted object.
  m_pModalResult = &result;
  platform::window::ModalRun run;
  run.started = [this](bool) { platform::skin::RunModalHook(*this); };
  platform::window::RunModal(hwnd, run);
  if (IsWindow(hwnd)) m_pModalResult = nullptr;  // a quit left the window alive
  return result;
}

void CWindowWnd::Close(UINT nRet) {
  if (m_hWnd != nullptr) ::PostMessage(m_hWnd, WM_CLOSE, nRet, 0);
}

void CWindowWnd::CenterWindow() { platform::window::CenterOverOwner(m_hWnd); }

void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT client;
  if (!GetClientRect(m_hWnd, &client)) return;
  // A negative size keeps the current client extent: ResizeClient(-1, 300) with a client area 640
  // wide asks for 640 by 300.
  SetWindowPos(m_hWnd, nullptr, 0, 0, cx < 0 ? client.right : cx, cy < 0 ? client.bottom : cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowWnd::SetIcon(UINT nRes) {
  // Loaded once per id and kept for the process: the windows of a program share a handful.
  static std::mutex* mutex = new std::mutex;
  static auto* icons = new std::map<UINT, HICON>;
  HICON icon;
  {
    std::lock_guard<std::mutex> lock(*mutex);
    // Only the first request for an id loads it; a failed load stays cached as null, so later
    // calls for that id set no icon.
    auto [it, added] = icons->emplace(nRes, nullptr);
    if (added) it->second = LoadIconA(nullptr, MAKEINTRESOURCEA(nRes));
    icon = it->second;
  }
  if (icon == nullptr) return;
  SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, uMsg, wParam, lParam);
}

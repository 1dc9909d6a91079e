/*
 * Ties each native window to its CWnd object. CreateEx hands the object to the window layer along
 * with the static Procedure, which finds the object in the window's user data, records the handle
 * and a property at WM_CREATE, and runs WindowProc: the message map in OnWndMsg, then the default
 * procedure. While a message is handled its arguments sit in m_pCurrent, which Default and OnTimer
 * read. At WM_NCDESTROY the object is detached before PostNcDestroy, which may delete it. The loop
 * functions at the end pass each taken message through its window's PreTranslateMessage before
 * dispatching it.
 */
#include "platform/app/Wnd.h"

#include "platform/window/Display.h"

namespace {

// The property that leads from a window to its CWnd.
constexpr const char* kObjectProperty = "platform.CWnd";

}  // namespace

CWnd::CWnd() = default;

// The property and user data are cleared first, so the messages the destruction sends,
// WM_NCDESTROY included, fall to DefWindowProcA in Procedure instead of reaching an object that is
// being destroyed.
CWnd::~CWnd() {
  if (m_hWnd != nullptr && IsWindow(m_hWnd)) {
    RemovePropA(m_hWnd, kObjectProperty);
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    ::DestroyWindow(m_hWnd);
  }
}

// Only windows whose WM_CREATE ran through Procedure carry the property; WM_NCDESTROY and the
// destructor remove it again.
CWnd* CWnd::FromHandle(HWND hwnd) {
  return hwnd != nullptr ? reinterpret_cast<CWnd*>(GetPropA(hwnd, kObjectProperty)) : nullptr;
}

// By default nothing is taken, so every message is dispatched.
BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// m_hWnd is not set here but by Procedure at WM_CREATE, so OnCreate already sees it.
BOOL CWnd::CreateEx(DWORD exStyle, const char* className, const char* title, DWORD style,
                    const RECT& rect, HWND owner) {
  platform::window::WindowCreation creation;
  creation.procedure = &CWnd::Procedure;
  creation.user_data = this;
  creation.class_name = className;
  creation.title = title;
  creation.style = style;
  creation.ex_style = exStyle;
  creation.owner = owner;
  creation.rect = rect;
  return platform::window::CreateNativeWindow(creation) != nullptr ? TRUE : FALSE;
}

LRESULT CWnd::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(hwnd, message, wParam, lParam);
  // WM_CREATE is the first message where the handle is recorded, which lets OnCreate and
  // FromHandle work during creation.
  if (message == WM_CREATE) {
    self->m_hWnd = hwnd;
    SetPropA(hwnd, kObjectProperty, reinterpret_cast<HANDLE>(self));
  }
  // The message is stacked, not overwritten: a SendMessage from inside a handler nests a second
  // call, and restoring outer afterwards lets Default in the outer handler still see its own
  // message, e.g. WM_TIMER again after a nested WM_CLOSE.
  const Current current{message, wParam, lParam};
  const Current* outer = self->m_pCurrent;
  self->m_pCurrent = &current;
  const LRESULT result = self->WindowProc(message, wParam, lParam);
  // Everything on self is cleared before PostNcDestroy, since the object may be deleted there and
  // must not be touched after it.
  if (message == WM_NCDESTROY) {
    RemovePropA(hwnd, kObjectProperty);
    self->m_hWnd = nullptr;
    self->m_pCurrent = nullptr;
    self->PostNcDestroy();  // may delete the object
    return result;
  }
  self->m_pCurrent = outer;
  return result;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

// Only these four messages are mapped; any other answers FALSE and goes to DefWindowProc. OnTimer
// takes its id from the current message's wParam, or 0 when none is recorded.
BOOL CWnd::OnWndMsg(UINT message, WPARAM, LPARAM, LRESULT* result) {
  switch (message) {
    case WM_CREATE:
      *result = OnCreate();
      return TRUE;
    case WM_CLOSE:
      OnClose();
      return TRUE;
    case WM_TIMER:
      OnTimer(m_pCurrent != nullptr ? m_pCurrent->wParam : 0);
      return TRUE;
    case WM_NCDESTROY:
      OnNcDestroy();
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Answers 0 when called outside the handling of a message.
LRESULT CWnd::Default() {
  if (m_pCurrent == nullptr) return 0;
  return DefWindowProc(m_pCurrent->message, m_pCurrent->wParam, m_pCurrent->lParam);
}

int CWnd::OnCreate() { return static_cast<int>(Default()); }
void CWnd::OnClose() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnNcDestroy() { Default(); }

// FALSE when the object has no window.
BOOL CWnd::DestroyWindow() { return m_hWnd != nullptr ? ::DestroyWindow(m_hWnd) : FALSE; }
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }

void CWnd::CenterWindow() { platform::window::CenterOverOwner(m_hWnd); }

// Bits are removed before added, so a bit in both ends set; with WS_POPUP | WS_VISIBLE, removing
// WS_VISIBLE writes WS_POPUP and answers TRUE, and an unchanged style writes nothing and answers
// FALSE.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add) {
  const DWORD style = GetStyle();
  const DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  SetWindowLongPtrA(m_hWnd, GWL_STYLE, changed);
  return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add) {
  const DWORD style = GetExStyle();
  const DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, changed);
  return TRUE;
}

DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const {
  return static_cast<DWORD>(GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE));
}
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsZoomed() const { return ::IsZoomed(m_hWnd); }
void CWnd::GetWindowRect(RECT* rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::SetWindowText(const char* text) { SetWindowTextA(m_hWnd, text); }
int CWnd::SetWindowRgn(HRGN region, BOOL redraw) { return ::SetWindowRgn(m_hWnd, region, redraw); }
void CWnd::Invalidate(BOOL erase) { InvalidateRect(m_hWnd, nullptr, erase); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) {
  return ::SetTimer(m_hWnd, id, elapse, nullptr);
}
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

namespace platform {

// FALSE for a window with no CWnd behind it, so its message is dispatched.
bool PreTranslate(MSG& msg) {
  CWnd* window = CWnd::FromHandle(msg.hwnd);
  return window != nullptr && window->PreTranslateMessage(&msg);
}

void PumpMessage(MSG& msg) {
  if (!PreTranslate(msg)) DispatchMessage(&msg);
}

// Stops once GetMessage answers zero or less; for WM_QUIT the last message's wParam is the exit
// code it carries.
int RunMessageLoop() {
  MSG msg{};
  while (GetMessage(&msg, nullptr, 0, 0) > 0) PumpMessage(msg);
  return static_cast<int>(msg.wParam);
}

}  // namespace platform

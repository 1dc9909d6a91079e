/*
 * Gives each skinned window a class name from its demangled dynamic type, builds its layout from
 * the toolkit's resource package on WM_CREATE and only then calls InitWindow, and makes every spot
 * without a mouse-enabled control a caption for dragging. Key messages meet the key policy in
 * MessageHandler, where swallowed keys and window-taken presses stop, and HandleCustomMessage
 * passes only keys the policy leaves to the toolkit on to OnKeyMessage, with timers and mouse
 * messages going to their own overridable handlers.
 */
#include "DuiKit/DuiBaseDlg.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <typeindex>

#include "Tabrix/core/Log.h"

namespace {

constexpr const char* kSource = "DuiKit/DuiBaseDlg";
constexpr const char* kLoadFailed = "加载资源文件失败";

// Window class names are the windows' own class names; one text per class, kept for the
// process.
const char* ClassNameOf(const std::type_info& type) {
  // Both objects are created once and never deleted, so the returned pointers stay valid for the
  // whole process, even while static destructors run.
  static std::mutex* mutex = new std::mutex;
  static auto* names = new std::map<std::type_index, std::string>;
  std::lock_guard<std::mutex> lock(*mutex);
  // Only a type seen for the first time inserts an empty entry and fills it, under the lock; map
  // nodes never move, so the c_str pointer stays valid.
  auto [it, added] = names->emplace(type, std::string());
  if (added) {
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // A failed demangle (nonzero status) keeps the mangled name; free accepts the null pointer it
    // may then get.
    it->second = status == 0 && readable != nullptr ? readable : type.name();
    std::free(readable);
  }
  return it->second.c_str();
}

}  // namespace

DuiBaseDlg::DuiBaseDlg() = default;
DuiBaseDlg::~DuiBaseDlg() = default;

const char* DuiBaseDlg::GetWindowClassName() const { return ClassNameOf(typeid(*this)); }

LRESULT DuiBaseDlg::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  // The layout comes from the package the program handed over at start-up. A layout that cannot
  // be built fails the window.
  std::string reason;
  if (!BuildSkin(CPaintManagerUI::GetResourcePackage(), &reason)) {
    ErrorLine(kSource, __LINE__, "DuiBaseDlg::OnCreate", "%s [%s]: %s", kLoadFailed,
              GetSkinFile().c_str(), reason.c_str());
    // Answering -1 to WM_CREATE makes the window's creation fail.
    return -1;
  }
  InitWindow();
  return 0;
}

void DuiBaseDlg::ReportMissingControl(const char* name) {
  ErrorLine(kSource, __LINE__, "DuiBaseDlg::FindControl", "%s [%s] [%s]", kLoadFailed,
            GetSkinFile().c_str(), name);
}

LRESULT DuiBaseDlg::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(m_hWnd, &pt);
  CControlUI* control = m_pm.FindControl(pt);
  // A point over nothing, or over a control that ignores the mouse, reports HTCAPTION, so the
  // system drags the window from there.
  return control != nullptr && control->IsMouseEnabled() ? HTCLIENT : HTCAPTION;
}

LRESULT DuiBaseDlg::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (uMsg >= WM_KEYDOWN && uMsg <= WM_UNICHAR) {
    // The key filter runs first: what the policy decided there is decided once.
    if (GetKeyPolicy().For(PolicyKeyOf(uMsg, wParam)) != KeyAction::kToolkit) {
      bHandled = FALSE;
      return 0;
    }
    return OnKeyMessage(uMsg, wParam, lParam, bHandled);
  }
  if (uMsg == WM_TIMER) return OnTimer(uMsg, wParam, lParam, bHandled);
  if (uMsg >= WM_MOUSEMOVE && uMsg <= WM_MOUSEHWHEEL)
    return OnMouseMessage(uMsg, wParam, lParam, bHandled);
  bHandled = FALSE;
  return 0;
}

LRESULT DuiBaseDlg::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  bool press = false;
  const PolicyKey key = PolicyKeyOf(uMsg, wParam, &press);
  switch (GetKeyPolicy().For(key)) {
    case KeyAction::kSwallow:
      bHandled = true;
      return 0;
    case KeyAction::kWindow:
      // A release is taken without calling the handler; a press the handler declines falls through
      // to the toolkit's handling.
      bHandled = !press || OnPolicyKey(key);
      if (bHandled) return 0;
      break;
    case KeyAction::kToolkit:
      break;
  }
  return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}

LRESULT DuiBaseDlg::OnTimer(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT DuiBaseDlg::OnKeyMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT DuiBaseDlg::OnMouseMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

void DuiBaseDlg::CenterOnWindow(HWND hwnd, HWND reference) {
  RECT r;
  RECT w;
  if (!GetWindowRect(reference, &r) || !GetWindowRect(hwnd, &w)) return;
  // Example: reference window at left 100 and 800 wide, this window 300 wide: x = 100 + (800 -
  // 300) / 2 = 350.
  const int x = r.left + ((r.right - r.left) - (w.right - w.left)) / 2;
  const int y = r.top + ((r.bottom - r.top) - (w.bottom - w.top)) / 2;
  SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

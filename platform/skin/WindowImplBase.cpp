/*
 * Base for skinned windows, routing each window message through a paint manager and a fixed chain
 * of overridable handlers. HandleMessage gives the paint manager's pre-filter the first look, then
 * the On* handlers, then HandleCustomMessage, then the paint manager, and finally CWindowWnd. Most
 * On* defaults clear bHandled so the message moves on down the chain. On WM_CREATE the skin
 * package is taken from an embedded ZIPRES resource or from CPaintManagerUI. The caption is then
 * removed and the skin built, and InitWindow runs only if building succeeded.
 */
#include "platform/skin/WindowImplBase.h"

#include "platform/os/process/Resource.h"
#include "platform/os/system/PlatformError.h"
#include "platform/skin/SkinPackage.h"
#include "platform/skin/UIControl.h"
#include "platform/skin/UIDlgBuilder.h"

namespace {

constexpr const char* kSource = "platform/skin/WindowImplBase";

}  // namespace

WindowImplBase::WindowImplBase() = default;
WindowImplBase::~WindowImplBase() = default;

// Escape key-down closes the window with code 1. bHandled is only ever set, never cleared, so for
// any other message the caller's value is left as it was.
LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
    Close(1);
    bHandled = true;
  }
  return 0;
}

// Removes this window from the paint manager's pre-message filters and notifiers, so the manager
// no longer calls into it after its final message.
void WindowImplBase::OnFinalMessage(HWND) {
  m_pm.RemovePreMessageFilter(this);
  m_pm.RemoveNotifier(this);
}

std::shared_ptr<platform::skin::SkinPackage> WindowImplBase::LoadResourcePackage(
    std::string* error) const {
  // A null module means the executable that created the process. The resource ID comes from
  // GetResourceID, for example 101 with the type "ZIPRES".
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(GetResourceID()), "ZIPRES");
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD size = found != nullptr ? SizeofResource(nullptr, found) : 0;
  // A missing resource and an empty one both end here. For example, a missing ID 101 gives the
  // error "no ZIPRES resource 101".
  if (bytes == nullptr || size == 0) {
    *error = "no ZIPRES resource " + std::to_string(GetResourceID());
    return nullptr;
  }
  return platform::skin::SkinPackage::Open(bytes, size, error);
}

bool WindowImplBase::BuildSkin(std::shared_ptr<platform::skin::SkinPackage> package,
                               std::string* error) {
  const LONG_PTR style = GetWindowLongPtrA(m_hWnd, GWL_STYLE);
  // Dropping WS_CAPTION leaves the skin to draw the whole window. The clip styles keep the
  // parent's painting off sibling and child windows.
  SetWindowLongPtrA(m_hWnd, GWL_STYLE,
                    (style & ~LONG_PTR{WS_CAPTION}) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  RECT client{0, 0, 0, 0};
  GetClientRect(m_hWnd, &client);
  // SWP_FRAMECHANGED makes Windows recompute the frame after the style change. The client
  // rectangle starts at 0,0, so right and bottom are its width and height.
  SetWindowPos(m_hWnd, nullptr, 0, 0, client.right, client.bottom,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return platform::skin::BuildWindowSkin(m_pm, m_hWnd, std::move(package), GetSkinFile(), this,
                                         this, this, error);
}

LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  std::string error;
  // Only UILIB_ZIPRESOURCE reads the embedded resource. Every other resource type uses the package
  // held by CPaintManagerUI.
  std::shared_ptr<platform::skin::SkinPackage> package =
      GetResourceType() == UILIB_ZIPRESOURCE ? LoadResourcePackage(&error)
                                             : CPaintManagerUI::GetResourcePackage();
  if (!BuildSkin(std::move(package), &error)) {
    const std::string line = "加载资源文件失败 [" + GetSkinFile() + "]: " + error;
    platform::ReportPlatformError(kSource, __LINE__, "WindowImplBase::OnCreate", line.c_str());
    // Returning -1 from WM_CREATE makes window creation fail, and InitWindow is skipped.
    return -1;
  }
  InitWindow();
  return 0;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // The default handlers from here on only clear bHandled, so HandleMessage passes the message on
  // to HandleCustomMessage and beyond.
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// bHandled stays TRUE, so every point of the window counts as client area and no later handler
// sees WM_NCHITTEST.
LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM, BOOL&) { return HTCLIENT; }

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT lRes = 0;
  // When the pre-filter claims a message, nothing else sees it and its result is returned.
  if (m_pm.PreMessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  // bHandled starts as TRUE, so a handler that never touches it, such as OnCreate or OnNcHitTest,
  // ends dispatch with its own result.
  BOOL bHandled = TRUE;
  switch (uMsg) {
    case WM_CREATE:
      lRes = OnCreate(uMsg, wParam, lParam, bHandled);
      break;
    case WM_CLOSE:
      lRes = OnClose(uMsg, wParam, lParam, bHandled);
      break;
    case WM_DESTROY:
      lRes = OnDestroy(uMsg, wParam, lParam, bHandled);
      break;
    case WM_NCHITTEST:
      lRes = OnNcHitTest(uMsg, wParam, lParam, bHandled);
      break;
    case WM_SIZE:
      lRes = OnSize(uMsg, wParam, lParam, bHandled);
      break;
    case WM_KILLFOCUS:
      lRes = OnKillFocus(uMsg, wParam, lParam, bHandled);
      break;
    case WM_SETFOCUS:
      lRes = OnSetFocus(uMsg, wParam, lParam, bHandled);
      break;
    case WM_MOUSEMOVE:
      lRes = OnMouseMove(uMsg, wParam, lParam, bHandled);
      break;
    default:
      bHandled = FALSE;
  }
  if (bHandled) return lRes;
  lRes = HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  if (bHandled) return lRes;
  // Messages still unhandled go to the paint manager, and only if it declines do they reach the
  // CWindowWnd default.
  if (m_pm.MessageHandler(uMsg, wParam, lParam, lRes)) return lRes;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

/*
 * Runs the uninstaller's main frame. Creation loads the skin package, sets the icon and then
 * builds the layout. Its window procedure ends the loop on the quit message and skips system frame
 * drawing. Everything else passes through the skin host before the framework.
 */
#include "uninstaller/MfcDuiFrameWnd.h"

#include "DuiKit/KeyPolicy.h"
#include "DuiKit/SkinPackage.h"
#include "platform/os/process/Resource.h"

bool CMfcDuiFrameWnd::LoadSkinZip(int resourceId) {
  return LoadSkinPackage(uninstall_resources::kSkinZipType, resourceId);
}

LRESULT CMfcDuiFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_UNINSTALL_QUIT) {
    PostQuitMessage(0);
    return 1;
  }
  // Answered 1, so the frame's default nonclient painting never runs.
  if (message == WM_NCPAINT || message == WM_NCACTIVATE) return 1;
  const LRESULT result = HandleMessage(message, wParam, lParam);
  if (result != 0) return result;
  return CFrameWnd::WindowProc(message, wParam, lParam);
}

LRESULT CMfcDuiFrameWnd::HandleCustomMessage(UINT message, WPARAM wParam, LPARAM, BOOL& handled) {
  constexpr KeyPolicy kPolicy{KeyAction::kToolkit, KeyAction::kToolkit, KeyAction::kSwallow};
  // Only keys the policy maps to swallowing are taken; the rest answer 0 and go on to the paint
  // manager.
  if (kPolicy.For(PolicyKeyOf(message, wParam)) != KeyAction::kSwallow) return 0;
  // Taken, and answered non-zero so that no default handling turns it into a close.
  handled = TRUE;
  return 1;
}

int CMfcDuiFrameWnd::OnCreate() {
  if (CFrameWnd::OnCreate() == -1) return -1;
  // This comes before CreateSkin, which builds the layout from this package.
  LoadSkinZip(kUninstallSkinZip);
  SetProgramIcon(*this);
  return CreateSkin();
}

// The window keeps its own copy.
void CMfcDuiFrameWnd::SetProgramIcon(CWnd& window) {
  if (HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(kUninstallIcon))) {
    window.SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    window.SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    DestroyIcon(icon);
  }
}

#include "PlaygateDui/Dialogs/DuiDesktopDlg.h"
#include "PlaygateDui/PlaygateResources.h"

DuiDesktopDlg::DuiDesktopDlg() = default;
DuiDesktopDlg::~DuiDesktopDlg() = default;

LRESULT DuiDesktopDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  // A picture on the desktop: it must not take the focus from whatever the user works in.
  SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
  SetIcon(playgate_resources::kWindowIconId);
  return 0;
}

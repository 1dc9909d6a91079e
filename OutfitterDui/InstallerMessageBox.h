#pragma once
// The installer's message box: its own layout, no window icon, never a reply; the content
// alone, up to two buttons (1 OK, 2 cancel, 0 none). Answers 0 when closed otherwise, else the
// button's number.
#include "DuiKit/DuiMessageDlg.h"

inline constexpr DuiMessageDlg::Shape kInstallerBox{"install_message.xml", 391, false, 0, false};

inline int InstallerMessageBox(HWND parent, const char* content, int style1, int style2 = 0) {
  return ShowMessageBox(parent, kInstallerBox, content, "", style1, style2, 0);
}

#pragma once
// The launcher's message box: its own layout and window icon, and a reply to an owner window
// when one is asked for. Answers 0 when closed otherwise, else the button's number.
#include "DuiKit/DuiMessageDlg.h"
#include "PlaygateDui/PlaygateResources.h"

inline constexpr DuiMessageDlg::Shape kLauncherBox{"message.xml", 391, false,
                                                   playgate_resources::kWindowIconId, true};

inline int LauncherMessageBox(HWND parent, const char* content, const char* detail, int style1,
                              int style2, int style3) {
  return ShowMessageBox(parent, kLauncherBox, content, detail, style1, style2, style3);
}

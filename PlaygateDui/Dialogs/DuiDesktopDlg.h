#pragma once
// The picture the launcher shows beside its desktop shortcut: a layered image and nothing to
// click. It never takes the focus; its owner places it and keeps it at the bottom.
#include "DuiKit/DuiBaseDlg.h"

class DuiDesktopDlg : public DuiBaseDlg {
 public:
  DuiDesktopDlg();
  ~DuiDesktopDlg() override;

 protected:
  std::string GetSkinFile() override { return "desktop.xml"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
};

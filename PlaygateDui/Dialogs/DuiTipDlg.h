#pragma once
// The launcher's one tool-tip: a text in a rounded picture, its bottom centre on a screen
// point. It never takes the focus, so no key reaches it.
#include <string>

#include "DuiKit/DuiBaseDlg.h"

class CLabelUI;

class DuiTipDlg : public DuiBaseDlg {
 public:
  DuiTipDlg();
  ~DuiTipDlg() override;

  // Shows the text with the tip's bottom centre on the screen point, without the focus. Only a
  // new text is measured (and resizes the tip); only a change moves it.
  void ShowTip(const char* text, POINT point);
  // The extent of a text in one of the window's fonts: the widest line by the tallest line
  // times the count of lines ("\n" each), without limit.
  static SIZE MeasureText(const CPaintManagerUI* pm, int font, const std::string& text);

 protected:
  std::string GetSkinFile() override { return "tip.xml"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  std::string m_sText;
  POINT m_ptAnchor = {0, 0};
  SIZE m_szTip = {0, 0};
  CLabelUI* m_pLabelTip = nullptr;
};

// The single tip, created (hidden) on first use and kept until the process ends; null when
// its window cannot be created. The launcher's UI thread only.
DuiTipDlg* GetTipDlg();

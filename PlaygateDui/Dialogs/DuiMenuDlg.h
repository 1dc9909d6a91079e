#pragma once
// A popup menu built at run time from text items. A click on an item posts the reply with the
// item's number (index + 1) and closes the menu with it; losing the focus, a click outside it
// or Escape closes it without a reply. Each menu deletes itself once its window is gone.
#include "DuiKit/DuiBaseDlg.h"

class CContainerUI;

class DuiMenuDlg : public DuiBaseDlg {
 public:
  DuiMenuDlg();
  ~DuiMenuDlg() override;

  // Appends an item; answers its index from 0 (-1 before the window exists).
  int AddItem(const char* text);
  void SetReply(HWND window, UINT message, UINT_PTR replyId);
  // Sizes the menu to its items and shows it with the focus at the point: mode 0 opens right
  // and down where the work area has room (else left, up), 1 left and up, 2 left and down,
  // 3 right and up, 4 right and down; any other mode keeps the point. A menu without items is
  // not shown and closes with 0.
  void ShowAt(POINT point, int mode);

 protected:
  std::string GetSkinFile() override { return "menu.xml"; }
  LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(TNotifyUI& msg) override;

 private:
  CContainerUI* m_pLayoutMenuList = nullptr;
  HWND m_hReplyWnd = nullptr;
  UINT m_uReplyMsg = 0;
  UINT_PTR m_nReplyId = 0;
};

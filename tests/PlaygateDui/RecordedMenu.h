#pragma once
// A launcher menu that tells the test the code it closed with; like every menu it deletes
// itself once its window is gone.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/Dialogs/DuiMenuDlg.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UIContainer.h"

namespace launcher_window_test {

class RecordedMenu : public DuiMenuDlg {
 public:
  explicit RecordedMenu(std::optional<UINT>* closed) : closed_(closed) {}
  CButtonUI* Item(int index) {
    return static_cast<CButtonUI*>(
        static_cast<CContainerUI*>(m_pm.FindControl("LayoutMenuList"))->GetItemAt(index));
  }

  // Made as the main window makes its menus, replying to the window; null when the window
  // was refused (the object went with it).
  static RecordedMenu* Open(std::optional<UINT>* closed, const std::vector<const char*>& items,
                            HWND replyTo) {
    auto* menu = new RecordedMenu(closed);
    if (menu->Create(nullptr, "菜单", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == nullptr)
      return nullptr;
    for (size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(menu->AddItem(items[i]), static_cast<int>(i));
    menu->SetReply(replyTo, WM_DIALOG_REPLY, 1);
    return menu;
  }

 protected:
  LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    *closed_ = static_cast<UINT>(wParam);
    return DuiMenuDlg::OnClose(uMsg, wParam, lParam, bHandled);
  }

 private:
  std::optional<UINT>* closed_;
};

}  // namespace launcher_window_test

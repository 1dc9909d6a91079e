#pragma once
// The uninstaller's one message box: a title image, a text and two buttons; whichever button
// (or the close button) is clicked, it ends with IDCANCEL.
#include <string>

#include "DuiKit/BoxText.h"
#include "uninstaller/MfcDuiDialog.h"

class CMessageBox : public CMfcDuiDialog {
 public:
  // The text the box shows, and how it lists items when it is taller than the box can grow.
  explicit CMessageBox(const char* text = "请先退出启动器与游戏进程再卸载", BoxList list = {});

  std::string GetSkinFile() override { return "MessageBox.xml"; }
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;

 protected:
  BOOL OnInitDialog() override;

 private:
  std::string m_text;
  BoxList m_list;
};

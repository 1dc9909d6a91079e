#include "uninstaller/MessageBox.h"

#include "platform/window/WinUser.h"
#include "uninstaller/MfcDuiFrameWnd.h"

namespace {

constexpr UINT kTemplateId = 231;

}  // namespace

CMessageBox::CMessageBox(const char* text)
    : CMfcDuiDialog(kTemplateId, nullptr), m_text(text != nullptr ? text : "") {}

BOOL CMessageBox::OnInitDialog() {
  CMfcDuiDialog::OnInitDialog();
  // Over the window the box is its transient, out of the task bar. Alone (a refusal before any
  // window) it has the task bar's entry, which names the program and shows its icon.
  if (GetWindow(m_hWnd, GW_OWNER) != nullptr) {
    SetWindowText("我的消息");
  } else {
    SetWindowText(kUninstallTitle);
    CMfcDuiFrameWnd::SetProgramIcon(*this);
  }
  CenterWindow();
  return FALSE;
}

void CMessageBox::InitWindow() {
  if (CControlUI* text = m_pm.FindControl("TextUI1")) text->SetText(m_text.c_str());
}

void CMessageBox::Notify(TNotifyUI& msg) {
  if (msg.sType != "click" || msg.pSender == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  if (name == "ButtonUI1" || name == "ButtonUI2" || name == "ButtonUI3") OnCancel();
}

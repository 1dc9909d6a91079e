#include "uninstaller/MessageBox.h"

namespace {

constexpr UINT kTemplateId = 231;

}  // namespace

CMessageBox::CMessageBox(const char* text)
    : CMfcDuiDialog(kTemplateId, nullptr), m_text(text != nullptr ? text : "") {}

BOOL CMessageBox::OnInitDialog() {
  CMfcDuiDialog::OnInitDialog();
  SetWindowText("我的消息");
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

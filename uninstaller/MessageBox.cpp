#include "uninstaller/MessageBox.h"

#include <algorithm>

#include "DuiKit/BoxText.h"
#include "platform/skin/UILabel.h"
#include "platform/window/WinUser.h"
#include "uninstaller/MfcDuiFrameWnd.h"

namespace {

constexpr UINT kTemplateId = 231;

}  // namespace

CMessageBox::CMessageBox(const char* text, BoxList list)
    : CMfcDuiDialog(kTemplateId, nullptr), m_text(text != nullptr ? text : ""), m_list(list) {}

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

// A text taller than its place makes the box taller by as much, up to the work area; past that
// the text ends with how many items more.
void CMessageBox::InitWindow() {
  auto* text = dynamic_cast<CLabelUI*>(m_pm.FindControl("TextUI1"));
  if (text == nullptr) return;
  const RECT padding = text->GetTextPadding();
  const LONG width = text->GetFixedWidth() - padding.left - padding.right;
  const LONG laid = text->GetFixedHeight() - padding.top - padding.bottom;
  const SIZE window = m_pm.GetInitSize();
  const LONG room = BoxTextRoom(laid, window.cy);
  const BoxText fitted = FitBoxText(&m_pm, text->GetFont(), m_text, width, room, m_list);
  text->SetText(fitted.text.c_str());
  const LONG grow = std::clamp<LONG>(fitted.extent.cy, laid, room) - laid;
  if (grow == 0) return;
  SetBoxTextHeight(text, text->GetFixedHeight() + grow);
  SetWindowPos(m_hWnd, nullptr, 0, 0, window.cx, window.cy + grow,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CMessageBox::Notify(TNotifyUI& msg) {
  if (msg.sType != "click" || msg.pSender == nullptr) return;
  const std::string& name = msg.pSender->GetName();
  if (name == "ButtonUI1" || name == "ButtonUI2" || name == "ButtonUI3") OnCancel();
}

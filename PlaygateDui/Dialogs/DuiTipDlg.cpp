#include "PlaygateDui/Dialogs/DuiTipDlg.h"

#include <climits>

#include "DuiKit/BoxText.h"
#include "PlaygateDui/PlaygateResources.h"
#include "platform/skin/UILabel.h"

DuiTipDlg::DuiTipDlg() = default;
DuiTipDlg::~DuiTipDlg() = default;

LRESULT DuiTipDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  // Never the focus: a key meant for the window under the pointer must not end the tip.
  SetWindowLongPtrA(m_hWnd, GWL_EXSTYLE, GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE) | WS_EX_NOACTIVATE);
  SetIcon(playgate_resources::kWindowIconId);
  return FindControl(m_pLabelTip, "LabelTip") ? 0 : -1;
}

SIZE DuiTipDlg::MeasureText(const CPaintManagerUI* pm, int font, const std::string& text) {
  // The message box's measure at a width no line can pass.
  return MeasureBoxText(pm, font, text, INT_MAX);
}

void DuiTipDlg::ShowTip(const char* text, POINT point) {
  const std::string wanted = text != nullptr ? text : "";
  bool move = false;
  if (wanted != m_sText && m_pLabelTip != nullptr) {
    const SIZE extent = MeasureText(&m_pm, m_pLabelTip->GetFont(), wanted);
    const SIZE size{extent.cx + 30, extent.cy + 14};
    m_pLabelTip->SetFixedWidth(size.cx);
    m_pLabelTip->SetFixedHeight(size.cy);
    ResizeClient(size.cx, size.cy);
    m_pLabelTip->SetText(wanted.c_str());
    m_sText = wanted;
    m_szTip = size;
    move = true;
  }
  if (point.x != m_ptAnchor.x || point.y != m_ptAnchor.y) {
    m_ptAnchor = point;
    move = true;
  }
  if (move) {
    SetWindowPos(m_hWnd, nullptr, point.x - m_szTip.cx / 2, point.y - m_szTip.cy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(true, false);
}

DuiTipDlg* GetTipDlg() {
  static DuiTipDlg* tip = nullptr;  // kept for the process, as the launcher keeps it
  if (tip != nullptr) return tip;
  auto* made = new DuiTipDlg;
  if (made->Create(nullptr, "提示", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST) == nullptr) {
    delete made;
    return nullptr;
  }
  tip = made;
  return tip;
}

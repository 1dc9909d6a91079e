/*
 * Implements the message box: the setters only store texts, button styles, the reply target and
 * close-button visibility, and OnCreate, after the base builds the layout, finds the six controls,
 * records the text area from LabelContent's place and calls LayoutButtons. LayoutButtons centres
 * the visible buttons, fits the main text into the room the screen leaves, grows the text box and
 * the window when needed and centres the text block. A click or Escape goes through Answer, which
 * posts the reply and closes with the code that ShowModalCentered returns.
 */
#include "DuiKit/DuiMessageDlg.h"

#include <algorithm>

#include "DuiKit/BoxText.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/window/Display.h"

namespace {

constexpr int kButtonWidth = 99;
constexpr int kButtonHeight = 32;
constexpr int kButtonTop = 6;
// A 99-pixel button plus an 18-pixel gap.
constexpr int kButtonStep = 117;  // a button and the gap to the next

void Place(CControlUI* control, LONG x, LONG y, LONG width, LONG height) {
  control->SetFixedXY(SIZE{x, y});
  control->SetFixedWidth(width);
  control->SetFixedHeight(height);
}

// A box grown for its text can be taller than its owner: centred over it, it could reach past
// the work area's top or bottom.
void KeepInWorkAreaHeight(HWND hwnd) {
  RECT work{0, 0, 0, 0};
  RECT at{0, 0, 0, 0};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) || !GetWindowRect(hwnd, &at)) return;
  // Example: work area 0..1040 and a window 600 high at top 700: min(700, 440) = 440, max(440, 0)
  // = 440; a window taller than the work area goes to its top.
  const LONG top = std::max(std::min(at.top, work.bottom - (at.bottom - at.top)), work.top);
  if (top != at.top)
    SetWindowPos(hwnd, nullptr, at.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

DuiMessageDlg::DuiMessageDlg(const char* content, const char* detail, const Shape& shape)
    : m_sContent(content != nullptr ? content : ""),
      m_sDetail(detail != nullptr ? detail : ""),
      m_shape(shape) {}

DuiMessageDlg::~DuiMessageDlg() = default;

void DuiMessageDlg::SetButton(int index, int style, const char* caption, const char* normalImage,
                              const char* hoverImage) {
  if (index < 0 || index > 2) return;
  m_nStyles[index] = style;
  m_sTexts[index] = caption != nullptr ? caption : "";
  m_sNormalImages[index] = normalImage != nullptr ? normalImage : "";
  m_sHoverImages[index] = hoverImage != nullptr ? hoverImage : "";
}

void DuiMessageDlg::SetContent(const char* text) { m_sContent = text != nullptr ? text : ""; }

void DuiMessageDlg::SetReply(HWND window, UINT message, UINT_PTR replyId) {
  m_hReplyWnd = window;
  m_uReplyMsg = message;
  m_nReplyId = replyId;
}

void DuiMessageDlg::SetCloseButtonVisible(bool visible) {
  m_closeVisible = visible;
  if (m_pButtonClose != nullptr) m_pButtonClose->SetVisible(visible);
}

void DuiMessageDlg::SetAutoDelete(bool autoDelete) { m_bAutoDelete = autoDelete; }

LRESULT DuiMessageDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  if (m_shape.iconId != 0) SetIcon(static_cast<UINT>(m_shape.iconId));
  // Each lookup comes before "&& found", so every control is looked up and each missing one is
  // logged.
  bool found = FindControl(m_pButtonClose, "ButtonClose");
  found = FindControl(m_pLabelContent, "LabelContent") && found;
  found = FindControl(m_pLabelDetail, "LabelDetail") && found;
  found = FindControl(m_pButtons[0], "Button1") && found;
  found = FindControl(m_pButtons[1], "Button2") && found;
  found = FindControl(m_pButtons[2], "Button3") && found;
  if (!found) return -1;
  // Nothing is laid out yet: the label's own place in the text box is the text area.
  const SIZE origin = m_pLabelContent->GetFixedXY();
  m_rcTextArea = RECT{origin.cx, origin.cy, origin.cx + m_pLabelContent->GetFixedWidth(),
                      origin.cy + m_pLabelContent->GetFixedHeight()};
  m_nLaidAreaHeight = m_rcTextArea.bottom - m_rcTextArea.top;
  // What grows with a tall text: the box around the labels, moving the buttons below it.
  if (m_pLabelContent->GetParent() != m_pm.GetRoot()) m_pTextBox = m_pLabelContent->GetParent();
  // Holds a value only after SetCloseButtonVisible was called; a call before creation is applied
  // here.
  if (m_closeVisible) m_pButtonClose->SetVisible(*m_closeVisible);
  LayoutButtons();
  return 0;
}

void DuiMessageDlg::OnFinalMessage(HWND hWnd) {
  DuiBaseDlg::OnFinalMessage(hWnd);
  // Nothing may use the object after this delete.
  if (m_bAutoDelete) delete this;
}

void DuiMessageDlg::ApplyStyle(int index) {
  CButtonUI* button = m_pButtons[index];
  const std::string* caption = nullptr;
  // Styles 1 and 2 keep the current caption, 3 sets it even when empty, and any other style sets
  // it only when it is not empty.
  switch (m_nStyles[index]) {
    case 1:
      button->SetNormalImage("common_btn_ok_normal.png");
      button->SetHotImage("common_btn_ok_hover.png");
      break;
    case 2:
      button->SetNormalImage("common_btn_cancel_normal.png");
      button->SetHotImage("common_btn_cancel_hover.png");
      break;
    case 3:
      button->SetNormalImage("common_btn_text_normal.png");
      button->SetHotImage("common_btn_text_hover.png");
      caption = &m_sTexts[index];
      break;
    default:
      button->SetNormalImage(m_sNormalImages[index].c_str());
      button->SetHotImage(m_sHoverImages[index].c_str());
      if (!m_sTexts[index].empty()) caption = &m_sTexts[index];
  }
  // Otherwise the button keeps the caption it has, maybe from the box's earlier texts.
  if (caption != nullptr) button->SetText(caption->c_str());
}

void DuiMessageDlg::LayoutButtons() {
  // m_pLabelContent is set only by OnCreate, so a call before creation does nothing.
  if (m_pLabelContent == nullptr) return;  // the window does not exist yet
  const int shown = static_cast<int>(std::count_if(std::begin(m_nStyles), std::end(m_nStyles),
                                                   [](int style) { return style != 0; }));
  // Example: rowSpan 351 with one button shown: (351 - 117) / 2 = 117; with all three shown, 0.
  LONG x = (m_shape.rowSpan - kButtonStep * shown) / 2;
  for (int i = 0; i < 3; ++i) {
    if (m_nStyles[i] == 0) {
      m_pButtons[i]->SetVisible(false);
      continue;
    }
    ApplyStyle(i);
    Place(m_pButtons[i], x, kButtonTop, kButtonWidth, kButtonHeight);
    m_pButtons[i]->SetVisible(true);
    x += kButtonStep;
  }

  const LONG areaWidth = m_rcTextArea.right - m_rcTextArea.left;
  const LONG room = BoxTextRoom(m_nLaidAreaHeight, m_pm.GetInitSize().cy);
  // The detail is measured first; the main text gets what is left of the room, 0 when the detail
  // alone fills it.
  SIZE detail = MeasureBoxText(&m_pm, m_pLabelDetail->GetFont(), m_sDetail, areaWidth);
  // The detail stays whole: what does not fit on the screen is the main text's list.
  const BoxText content = FitBoxText(&m_pm, m_pLabelContent->GetFont(), m_sContent, areaWidth,
                                     std::max<LONG>(room - detail.cy, 0));
  m_pLabelContent->SetText(content.text.c_str());
  m_pLabelDetail->SetText(m_sDetail.c_str());
  SIZE text = content.extent;
  if (m_shape.fullWidthBlock) text.cx = detail.cx = areaWidth;
  const LONG blockWidth = std::max(text.cx, detail.cx);
  const LONG blockHeight = std::min(text.cy + detail.cy, room);
  // The area never gets shorter than the layout's; example: laid height 100, texts 80 and 40 high
  // and room 300: it grows to 120.
  SetTextAreaHeight(std::max(blockHeight, m_nLaidAreaHeight));
  const RECT& area = m_rcTextArea;
  const LONG left = area.left + (areaWidth - blockWidth) / 2;
  // Example: an area 120 high and a block 80 high: the block starts 20 below the area's top.
  const LONG top = area.top + std::max<LONG>(0, (area.bottom - area.top - blockHeight) / 2);
  // Label heights are cut at the area's bottom, which matters when the box could not grow.
  Place(m_pLabelContent, left, top, text.cx, std::min(text.cy, area.bottom - top));
  const LONG detailTop = std::min(top + text.cy, area.bottom);
  Place(m_pLabelDetail, left, detailTop, detail.cx, std::min(detail.cy, area.bottom - detailTop));
}

void DuiMessageDlg::SetTextAreaHeight(LONG height) {
  // grow is negative when a later layout with a shorter text brings a grown area back toward the
  // layout's height.
  const LONG grow = height - (m_rcTextArea.bottom - m_rcTextArea.top);
  RECT client{0, 0, 0, 0};
  // Without a text box the area keeps its height, and the labels are then cut to it.
  if (grow == 0 || m_pTextBox == nullptr || !GetClientRect(m_hWnd, &client)) return;
  m_rcTextArea.bottom += grow;
  SetBoxTextHeight(m_pTextBox, m_pTextBox->GetFixedHeight() + grow);
  // The client area grows by the same amount, so the buttons moved down stay inside the window.
  ResizeClient(-1, client.bottom + grow);
}

void DuiMessageDlg::PostReply(int code) {
  if (m_shape.replies && m_hReplyWnd != nullptr && m_uReplyMsg != 0)
    ::PostMessage(m_hReplyWnd, m_uReplyMsg, m_nReplyId, code);  // a window gone: dropped
}

void DuiMessageDlg::Answer(int code) {
  PostReply(code);
  Close(static_cast<UINT>(code));
}

void DuiMessageDlg::Notify(TNotifyUI& msg) {
  if (msg.sType != "click") return;
  if (msg.pSender == m_pButtonClose) {
    Answer(0);
    return;
  }
  for (int i = 0; i < 3; ++i)
    if (msg.pSender == m_pButtons[i]) Answer(i + 1);
}

bool DuiMessageDlg::OnPolicyKey(PolicyKey key) {
  // Only Escape is set to kWindow, so only its presses arrive here; returning true takes each one.
  if (key == PolicyKey::kEscape) Answer(0);
  return true;
}

int ShowModalCentered(HWND parent, DuiMessageDlg& box) {
  // A failed creation answers 0, the same code as the close button.
  if (box.Create(parent, "提示", WS_POPUP, 0) == nullptr) return 0;
  // A parent that no longer exists is treated as none.
  if (parent != nullptr && IsWindow(parent)) {
    box.CenterOnWindow(box.GetHWND(), parent);
    KeepInWorkAreaHeight(box.GetHWND());
  } else {
    box.CenterWindow();
  }
  return static_cast<int>(box.ShowModal());
}

int ShowMessageBox(HWND parent, const DuiMessageDlg::Shape& shape, const char* content,
                   const char* detail, int style1, int style2, int style3) {
  DuiMessageDlg box(content, detail, shape);
  const int styles[] = {style1, style2, style3};
  for (int i = 0; i < 3; ++i) box.SetButton(i, styles[i], "", "", "");
  return ShowModalCentered(parent, box);
}

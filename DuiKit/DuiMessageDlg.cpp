#include "DuiKit/DuiMessageDlg.h"

#include <algorithm>
#include <string_view>

#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"

namespace {

constexpr int kButtonWidth = 99;
constexpr int kButtonHeight = 32;
constexpr int kButtonTop = 6;
constexpr int kButtonStep = 117;  // a button and the gap to the next

void Place(CControlUI* control, LONG x, LONG y, LONG width, LONG height) {
  control->SetFixedXY(SIZE{x, y});
  control->SetFixedWidth(width);
  control->SetFixedHeight(height);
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
  if (m_closeVisible) m_pButtonClose->SetVisible(*m_closeVisible);
  LayoutButtons();
  return 0;
}

void DuiMessageDlg::OnFinalMessage(HWND hWnd) {
  DuiBaseDlg::OnFinalMessage(hWnd);
  if (m_bAutoDelete) delete this;
}

void DuiMessageDlg::ApplyStyle(int index) {
  CButtonUI* button = m_pButtons[index];
  const std::string* caption = nullptr;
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
  if (m_pLabelContent == nullptr) return;  // the window does not exist yet
  const int shown = static_cast<int>(std::count_if(std::begin(m_nStyles), std::end(m_nStyles),
                                                   [](int style) { return style != 0; }));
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

  m_pLabelContent->SetText(m_sContent.c_str());
  m_pLabelDetail->SetText(m_sDetail.c_str());
  const RECT& area = m_rcTextArea;
  const LONG areaWidth = area.right - area.left;
  const LONG areaHeight = area.bottom - area.top;
  SIZE content = MeasureText(&m_pm, m_pLabelContent->GetFont(), m_sContent, area);
  SIZE detail = MeasureText(&m_pm, m_pLabelDetail->GetFont(), m_sDetail, area);
  if (m_shape.fullWidthBlock) content.cx = detail.cx = areaWidth;
  const LONG blockWidth = std::max(content.cx, detail.cx);
  const LONG blockHeight = std::min(content.cy + detail.cy, areaHeight);
  const LONG left = area.left + (areaWidth - blockWidth) / 2;
  const LONG top = area.top + (areaHeight - blockHeight) / 2;
  Place(m_pLabelContent, left, top, content.cx, content.cy);
  const LONG detailTop = top + content.cy;
  Place(m_pLabelDetail, left, detailTop, detail.cx, std::min(detail.cy, area.bottom - detailTop));
}

SIZE DuiMessageDlg::MeasureText(const CPaintManagerUI* pm, int font, const std::string& text,
                                const RECT& area) {
  const long long areaWidth = area.right - area.left;
  const long long areaHeight = area.bottom - area.top;
  if (pm == nullptr || text.empty() || areaWidth <= 0 || areaHeight <= 0) return SIZE{0, 0};
  const platform::skin::FontInfo& info = pm->GetFontInfo(font);
  long long widest = 0;
  long long tallest = 0;
  long long lines = 0;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(start, end - start);
    const SIZE extent = platform::skin::MeasureText(info, line);
    // A wider line takes the lines the label breaks it into, which can be more than its width
    // over the area's: a line holds only whole characters, and no line may start with "，".
    lines += extent.cx > areaWidth
                 ? platform::skin::WrappedLineCount(info, line, static_cast<int>(areaWidth))
                 : 1;
    widest = std::max(widest, std::min<long long>(extent.cx, areaWidth));
    tallest = std::max<long long>(tallest, extent.cy);
    // Filled to the area both ways: no later line can change the answer.
    if (widest >= areaWidth && tallest * lines >= areaHeight) break;
    start = end + 1;
  }
  return SIZE{static_cast<LONG>(std::min(widest, areaWidth)),
              static_cast<LONG>(std::min(tallest * lines, areaHeight))};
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
  if (key == PolicyKey::kEscape) Answer(0);
  return true;
}

int ShowModalCentered(HWND parent, DuiMessageDlg& box) {
  if (box.Create(parent, "提示", WS_POPUP, 0) == nullptr) return 0;
  if (parent != nullptr && IsWindow(parent)) {
    box.CenterOnWindow(box.GetHWND(), parent);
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

/*
 * Keeps a label's font id, colours, text padding and text format, and draws its text with the
 * skin's DrawText inside the item rectangle less the padding. Both SetText and SetMultiLine
 * rebuild m_sUtf8 from m_sText, because the conversion depends on the multiline flag, and painting
 * reads only m_sUtf8. CTextUI changes only the starting values: multiline, top-aligned, with side
 * padding.
 */
#include "platform/skin/UILabel.h"

#include "platform/skin/SkinValues.h"
#include "platform/skin/UIManager.h"

using platform::skin::HAlign;
using platform::skin::ParseBool;
using platform::skin::ParseColor;
using platform::skin::ParseInt;
using platform::skin::ParseRect;
using platform::skin::VAlign;

CLabelUI::CLabelUI() = default;

void CLabelUI::SetText(const char* text) {
  CControlUI::SetText(text);
  // The converted copy is made here, once per text change, rather than on each paint.
  m_sUtf8 = platform::skin::TextForPango(m_sText, m_format.multiline);
}

void CLabelUI::SetFont(int id) {
  m_iFont = id;
  Invalidate();
}

void CLabelUI::SetTextColor(DWORD argb) {
  m_dwTextColor = argb;
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD argb) {
  m_dwDisabledTextColor = argb;
  Invalidate();
}

void CLabelUI::SetTextPadding(RECT padding) {
  // The padding is passed through ClampRect, and TextRect subtracts the clamped values from the
  // item rectangle.
  m_rcTextPadding = platform::skin::ClampRect(padding);
  Invalidate();
}

void CLabelUI::SetMultiLine(bool multiline) {
  m_format.multiline = multiline;
  m_sUtf8 = platform::skin::TextForPango(m_sText, multiline);
  Invalidate();
}

// Names this class does not know fall through to CControlUI::SetAttribute.
void CLabelUI::SetAttribute(const char* name, const char* value) {
  const std::string key = name;
  if (key == "align") {
    m_format.halign = platform::skin::ParseHAlign(value, m_format.halign);
  } else if (key == "valign") {
    m_format.valign = platform::skin::ParseVAlign(value, m_format.valign);
  } else if (key == "font") {
    SetFont(ParseInt(value));
  } else if (key == "textcolor") {
    SetTextColor(ParseColor(value));
  } else if (key == "disabledtextcolor") {
    SetDisabledTextColor(ParseColor(value));
  } else if (key == "textpadding") {
    SetTextPadding(ParseRect(value));
  } else if (key == "multiline") {
    SetMultiLine(ParseBool(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
  Invalidate();
}

DWORD CLabelUI::CurrentTextColor() const {
  // A disabled label draws in its disabled colour; subclasses may override this to add other
  // states.
  return IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
}

RECT CLabelUI::TextRect() const {
  return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
              m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

void CLabelUI::PaintText(cairo_t* cr) {
  // Nothing is drawn without a manager, because the font is looked up through it.
  if (m_sUtf8.empty() || m_pManager == nullptr) return;
  platform::skin::DrawText(cr, TextRect(), m_sUtf8, m_pManager->GetFontInfo(m_iFont),
                           CurrentTextColor(), m_format);
}

CTextUI::CTextUI() {
  m_format.multiline = true;
  m_format.valign = VAlign::Top;
  m_rcTextPadding = RECT{2, 0, 2, 0};
}

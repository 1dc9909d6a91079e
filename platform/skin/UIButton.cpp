/*
 * Implements the button's state handling and its option subclass. DoEvent keeps three flags: hot
 * (the mouse is over it), captured (a press began on it) and pushed (captured with the pointer
 * inside). Each change calls Invalidate, so PaintStatusImage redraws with the image for the new
 * state. A release over the button calls Activate, which sends "click"; COptionUI's Activate then
 * also toggles its selection through Selected.
 */
#include "platform/skin/UIButton.h"

#include "platform/skin/SkinValues.h"

namespace {

const std::string& Or(const std::string& image, const std::string& fallback) {
  // It returns a reference to one of its arguments, not a copy, so the result must not outlive
  // them; every caller here passes members.
  return image.empty() ? fallback : image;
}

}  // namespace

// A button's text is centred horizontally by default, unlike the label's left alignment.
CButtonUI::CButtonUI() { m_format.halign = platform::skin::HAlign::Center; }

void CButtonUI::SetNormalImage(const char* image) {
  m_sNormalImage = image != nullptr ? image : "";
  Invalidate();
}

void CButtonUI::SetHotImage(const char* image) {
  m_sHotImage = image != nullptr ? image : "";
  Invalidate();
}

void CButtonUI::SetPushedImage(const char* image) {
  m_sPushedImage = image != nullptr ? image : "";
  Invalidate();
}

void CButtonUI::SetFocusedImage(const char* image) {
  m_sFocusedImage = image != nullptr ? image : "";
  Invalidate();
}

void CButtonUI::SetDisabledImage(const char* image) {
  m_sDisabledImage = image != nullptr ? image : "";
  Invalidate();
}

bool CButtonUI::Activate() {
  if (!IsEnabled()) return false;
  Notify("click");
  return true;
}

void CButtonUI::SetEnabled(bool enabled) {
  // Clearing the flags on disable means that after a later enable the button neither looks hot or
  // pushed nor treats a release as ending an earlier press.
  if (!enabled) m_bHot = m_bPushed = m_bCaptured = false;
  CLabelUI::SetEnabled(enabled);
}

void CButtonUI::SetAttribute(const char* name, const char* value) {
  const std::string key = name;
  if (key == "normalimage") {
    SetNormalImage(value);
  } else if (key == "hotimage") {
    SetHotImage(value);
  } else if (key == "pushedimage") {
    SetPushedImage(value);
  } else if (key == "focusedimage") {
    SetFocusedImage(value);
  } else if (key == "disabledimage") {
    SetDisabledImage(value);
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CButtonUI::DoEvent(TEventUI& event) {
  if (!IsEnabled()) {
    CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    // A double click counts as a new press, so its second click can also activate the button.
    case UIEVENT_DBLCLICK:
      m_bCaptured = m_bPushed = true;
      Invalidate();
      return;
    case UIEVENT_MOUSEMOVE:
      // While captured, pushed follows whether the pointer is inside: moving out shows the
      // unpressed image, and moving back shows the pressed one.
      if (m_bCaptured && m_bPushed != Contains(event.ptMouse)) {
        m_bPushed = !m_bPushed;
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      if (!m_bCaptured) return;
      m_bCaptured = m_bPushed = false;
      Invalidate();
      // A release outside the button ends the press without a click.
      if (Contains(event.ptMouse)) Activate();
      return;
    case UIEVENT_MOUSEENTER:
      m_bHot = true;
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      m_bHot = false;
      Invalidate();
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

void CButtonUI::PaintStatusImage(cairo_t* cr) {
  if (!IsEnabled()) {
    // Disabled is tested first, so a disabled button never shows its hot or pushed image. A pushed
    // button falls back to hot, then to normal.
    DrawImage(cr, Or(m_sDisabledImage, m_sNormalImage));
  } else if (m_bPushed) {
    DrawImage(cr, Or(m_sPushedImage, Or(m_sHotImage, m_sNormalImage)));
  } else if (m_bHot) {
    DrawImage(cr, Or(m_sHotImage, m_sNormalImage));
  } else if (IsFocused()) {
    DrawImage(cr, Or(m_sFocusedImage, m_sNormalImage));
  } else {
    DrawImage(cr, m_sNormalImage);
  }
}

void COptionUI::Selected(bool selected, bool triggerEvent) {
  // Setting the current value again neither repaints nor sends "selectchanged".
  if (m_bSelected == selected) return;
  m_bSelected = selected;
  Invalidate();
  if (triggerEvent) Notify("selectchanged");
}

void COptionUI::SetSelectedImage(const char* image) {
  m_sSelectedImage = image != nullptr ? image : "";
  Invalidate();
}

bool COptionUI::Activate() {
  if (!CButtonUI::Activate()) return false;
  // The base sends "click" first, so listeners see "click" before "selectchanged".
  Selected(!m_bSelected);
  return true;
}

void COptionUI::SetAttribute(const char* name, const char* value) {
  const std::string key = name;
  if (key == "selected") {
    // A selection read from a layout is set without sending "selectchanged".
    Selected(platform::skin::ParseBool(value), false);
  } else if (key == "selectedimage") {
    SetSelectedImage(value);
  } else {
    CButtonUI::SetAttribute(name, value);
  }
}

void COptionUI::PaintStatusImage(cairo_t* cr) {
  // A selected option with its own image shows it in every state, disabled included. Without that
  // image, the button's state images apply.
  if (m_bSelected && !m_sSelectedImage.empty()) {
    DrawImage(cr, m_sSelectedImage);
    return;
  }
  CButtonUI::PaintStatusImage(cr);
}

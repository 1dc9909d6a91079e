/*
 * Stores a progress range, a value and a fore image, and paints the fore image only over the
 * filled part of the bar. Painting turns the value into a fraction of the range, shrinks the item
 * rectangle along one axis to match, and clips the drawing to that rectangle. Each setter only
 * stores its value and asks for a repaint.
 */
#include "platform/skin/UIProgress.h"

#include <algorithm>

#include <cairo.h>

#include "platform/skin/SkinValues.h"

void CProgressUI::SetHorizontal(bool horizontal) {
  m_bHorizontal = horizontal;
  Invalidate();
}

void CProgressUI::SetMinValue(int value) {
  m_nMin = value;
  Invalidate();
}

void CProgressUI::SetMaxValue(int value) {
  m_nMax = value;
  Invalidate();
}

void CProgressUI::SetValue(int value) {
  m_nValue = value;
  Invalidate();
}

void CProgressUI::SetForeImage(const char* image) {
  m_sForeImage = image != nullptr ? image : "";
  Invalidate();
}

void CProgressUI::SetAttribute(const char* name, const char* value) {
  const std::string key = name;
  if (key == "hor") {
    SetHorizontal(platform::skin::ParseBool(value));
  } else if (key == "min") {
    SetMinValue(platform::skin::ParseInt(value));
  } else if (key == "max") {
    SetMaxValue(platform::skin::ParseInt(value));
  } else if (key == "value") {
    SetValue(platform::skin::ParseInt(value));
  } else if (key == "foreimage") {
    SetForeImage(value);
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

void CProgressUI::PaintStatusImage(cairo_t* cr) {
  // An empty or inverted range, or a missing fore image, draws nothing, which also keeps the
  // division below from dividing by zero.
  if (m_nMax <= m_nMin || m_sForeImage.empty()) return;
  // The values are computed as doubles to avoid int overflow. For example, min 0, max 200 and
  // value 50 give 0.25, while values outside the range clamp to 0 or 1.
  const double fraction = std::clamp(
      (static_cast<double>(m_nValue) - m_nMin) / (static_cast<double>(m_nMax) - m_nMin), 0.0, 1.0);
  RECT filled = m_rcItem;
  if (m_bHorizontal) {
    // With a width of 120 and a fraction of 0.25, right becomes left + 30; the cast truncates.
    filled.right = filled.left + static_cast<LONG>((m_rcItem.right - m_rcItem.left) * fraction);
  } else {
    // A vertical bar fills from the bottom. With a height of 80 and a fraction of 0.25, top
    // becomes bottom − 20.
    filled.top = filled.bottom - static_cast<LONG>((m_rcItem.bottom - m_rcItem.top) * fraction);
  }
  // An empty fill, such as value at or below min or a width truncated to 0, is skipped.
  if (filled.right <= filled.left || filled.bottom <= filled.top) return;
  cairo_save(cr);
  cairo_rectangle(cr, filled.left, filled.top, filled.right - filled.left,
                  filled.bottom - filled.top);
  cairo_clip(cr);
  // The image is drawn over the whole bar and the clip keeps only the filled part, so it is cut
  // rather than squeezed. save and restore confine the clip to this drawing.
  DrawImage(cr, m_sForeImage);
  cairo_restore(cr);
}

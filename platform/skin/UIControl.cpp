/*
 * Holds the state every control shares and turns each change into a request to its manager.
 * Setters that only alter appearance call Invalidate, which repaints the control's rectangle.
 * Those that alter size, position, floating or visibility call NeedUpdate for a new layout. Both
 * do nothing until SetManager gives the control a manager. SetAttribute maps layout attribute
 * names onto these setters, DoPaint draws the background, status image and text layers in that
 * order, and wheel events bubble up to the parent.
 */
#include "platform/skin/UIControl.h"

#include <cstdint>
#include <cstring>

#include "platform/skin/SkinRender.h"
#include "platform/skin/SkinValues.h"
#include "platform/skin/UIManager.h"

using platform::skin::ClampCoordinate;
using platform::skin::ParseBool;
using platform::skin::ParseColor;
using platform::skin::ParseInt;
using platform::skin::ParseRect;

CControlUI::CControlUI() = default;

CControlUI::~CControlUI() {
  // A control never given a manager skips the manager's ReapObjects call.
  if (m_pManager != nullptr) m_pManager->ReapObjects(this);
}

// Null becomes an empty name.
void CControlUI::SetName(const char* name) { m_sName = name != nullptr ? name : ""; }

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  m_pManager = manager;
  m_pParent = parent;
}

void CControlUI::SetText(const char* text) {
  const char* value = text != nullptr ? text : "";
  // An unchanged text causes no repaint; null is stored as an empty text.
  if (m_sText == value) return;
  m_sText = value;
  Invalidate();
}

void CControlUI::SetBkColor(DWORD argb) {
  m_dwBkColor = argb;
  Invalidate();
}

void CControlUI::SetBkImage(const char* image) {
  m_sBkImage = image != nullptr ? image : "";
  Invalidate();
}

void CControlUI::SetPos(RECT rc) {
  rc = platform::skin::ClampRect(rc);
  // After clamping, an inverted rectangle collapses to zero size: left 10, right 5 becomes left
  // 10, right 10. No repaint or relayout is requested here, since layout is what calls this.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  m_rcItem = rc;
}

void CControlUI::SetFixedXY(SIZE xy) {
  m_cXY = SIZE{ClampCoordinate(xy.cx), ClampCoordinate(xy.cy)};
  NeedUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
  // A negative width is ignored and the old one kept; zero means the parent decides.
  if (cx < 0) return;
  m_cxyFixed.cx = ClampCoordinate(cx);
  NeedUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = ClampCoordinate(cy);
  NeedUpdate();
}

void CControlUI::SetFloat(bool floating) {
  m_bFloat = floating;
  NeedUpdate();
}

void CControlUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  m_bVisible = visible;
  // Hiding also passes the control to the manager's ReapObjects. Setting the visibility it already
  // has does nothing at all.
  if (!visible && m_pManager != nullptr) m_pManager->ReapObjects(this);
  NeedUpdate();
}

void CControlUI::SetEnabled(bool enabled) {
  if (m_bEnabled == enabled) return;
  m_bEnabled = enabled;
  Invalidate();
}

void CControlUI::SetFocus() {
  if (m_pManager != nullptr) m_pManager->SetFocus(this);
}

void CControlUI::SetFocusState(bool focused) {
  m_bFocused = focused;
  Invalidate();
}

void CControlUI::SetAttribute(const char* name, const char* value) {
  const std::string key = name;
  if (key == "name") {
    SetName(value);
  } else if (key == "float") {
    SetFloat(ParseBool(value));
  } else if (key == "pos") {
    const RECT rc = ParseRect(value);
    // Example: pos "10,20,110,70" gives offset (10,20), width 100 and height 50. The differences
    // are taken in 64 bits so extreme corners cannot overflow.
    SetFixedXY(SIZE{rc.left, rc.top});
    // A negative size is ignored: "pos" after "width" keeps the width.
    const int64_t width = int64_t{rc.right} - rc.left;
    const int64_t height = int64_t{rc.bottom} - rc.top;
    if (width >= 0) SetFixedWidth(ClampCoordinate(width));
    if (height >= 0) SetFixedHeight(ClampCoordinate(height));
  } else if (key == "width") {
    SetFixedWidth(ParseInt(value));
  } else if (key == "height") {
    SetFixedHeight(ParseInt(value));
  } else if (key == "text") {
    SetText(value);
  } else if (key == "bkimage") {
    SetBkImage(value);
  } else if (key == "bkcolor") {
    SetBkColor(ParseColor(value));
  } else if (key == "visible") {
    SetVisible(ParseBool(value));
  } else if (key == "enabled") {
    SetEnabled(ParseBool(value));
  } else if (key == "mouse") {
    SetMouseEnabled(ParseBool(value));
  } else {
    // emplace leaves an existing key untouched, which is how a repeated unknown attribute keeps
    // its first value.
    m_customAttributes.emplace(key, value);
  }
}

const char* CControlUI::GetCustomAttribute(const char* name) const {
  auto it = m_customAttributes.find(name);
  return it != m_customAttributes.end() ? it->second.c_str() : nullptr;
}

void CControlUI::ApplyAttributeList(const char* list) {
  // Pairs go through SetAttribute one by one, so a later known attribute overrides an earlier one
  // in the same list. A null list applies nothing.
  for (const auto& [name, value] : platform::skin::ParseAttributeList(list != nullptr ? list : ""))
    SetAttribute(name.c_str(), value.c_str());
}

bool CControlUI::Contains(POINT pt) const {
  // Half-open: for a rectangle 0,0,10,10 the point (9,9) is inside and (10,10) is not.
  return pt.x >= m_rcItem.left && pt.x < m_rcItem.right && pt.y >= m_rcItem.top &&
         pt.y < m_rcItem.bottom;
}

CControlUI* CControlUI::FindControlAt(POINT pt) {
  if (!IsVisible() || !Contains(pt)) return nullptr;
  // Visible controls that ignore the mouse are passed over by hit-testing.
  return m_bMouseEnabled ? this : nullptr;
}

CControlUI* CControlUI::FindControlByName(const std::string& name) {
  return m_sName == name ? this : nullptr;
}

void CControlUI::DoEvent(TEventUI& event) {
  // Only wheel events bubble to the parent; every other event ends here.
  if (event.Type == UIEVENT_SCROLLWHEEL && m_pParent != nullptr) m_pParent->DoEvent(event);
}

void CControlUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  // Touching edges count as no overlap, matching the half-open rectangles.
  if (m_rcItem.right <= rcPaint.left || m_rcItem.left >= rcPaint.right ||
      m_rcItem.bottom <= rcPaint.top || m_rcItem.top >= rcPaint.bottom)
    return;
  // Later layers draw over earlier ones; the status image and text hooks draw nothing at this
  // level.
  PaintBkColor(cr);
  PaintBkImage(cr);
  PaintStatusImage(cr);
  PaintText(cr);
}

void CControlUI::PaintBkColor(cairo_t* cr) { platform::skin::DrawColor(cr, m_rcItem, m_dwBkColor); }

void CControlUI::PaintBkImage(cairo_t* cr) { DrawImage(cr, m_sBkImage); }

void CControlUI::DrawImage(cairo_t* cr, const std::string& descriptor) {
  DrawImage(cr, descriptor, m_rcItem);
}

void CControlUI::DrawImage(cairo_t* cr, const std::string& descriptor, const RECT& rect) {
  // Without a manager there is no package to read the image from.
  if (m_pManager == nullptr || descriptor.empty()) return;
  platform::skin::DrawImage(cr, m_pManager->GetPackage(), descriptor, rect);
}

void CControlUI::Notify(const char* type, WPARAM wParam, LPARAM lParam) {
  if (m_pManager != nullptr) m_pManager->SendNotify(this, type, wParam, lParam);
}

void CControlUI::Invalidate() {
  // Repaints only the control's own rectangle, as last set by layout.
  if (m_pManager != nullptr) m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
  if (m_pManager != nullptr) m_pManager->NeedUpdate();
}

/*
 * Implements the combo box and its drop-down. CComboUI holds the items, the selection and the
 * colours; OpenList makes a CComboWnd popup below the box that hosts one CComboListUI in its own
 * paint manager. The list tracks the hot row and records the row a release lands on. After the
 * popup's manager has handled a left-button release, the window takes that choice, calls
 * SelectItem and closes. The owner pointers run both ways: Detach clears them when the combo goes
 * first, and OnFinalMessage clears the combo's pointer when the window goes first.
 */
#include "platform/skin/UICombo.h"

#include <algorithm>
#include <cstdint>

#include "platform/skin/SkinRender.h"
#include "platform/skin/SkinText.h"
#include "platform/skin/SkinValues.h"
#include "platform/skin/UIManager.h"
#include "platform/skin/UIWindow.h"

using platform::skin::ClampRect;
using platform::skin::ParseColor;
using platform::skin::ParseInt;
using platform::skin::ParseRect;

namespace {

// GetText returns a reference, so "no item" needs a string that outlives every call.
const std::string kNoText;

RECT Inset(const RECT& r, const RECT& padding) {
  // Nothing is clamped here: padding larger than the rectangle gives an inverted one, which
  // DrawText skips as having no area.
  return RECT{r.left + padding.left, r.top + padding.top, r.right - padding.right,
              r.bottom - padding.bottom};
}

}  // namespace

// The open list: every item in one row of the combo's height.
class CComboListUI : public CControlUI {
 public:
  explicit CComboListUI(CComboUI* owner) : m_pOwner(owner) {}
  const char* GetClass() const override { return "ComboListUI"; }

  void Detach() { m_pOwner = nullptr; }

  void DoEvent(TEventUI& event) override {
    // After Detach the owner is gone, so the list ignores every event.
    if (m_pOwner == nullptr) return;
    const int row = RowAt(event.ptMouse);
    if (event.Type == UIEVENT_MOUSEMOVE && row != m_iHot) {
      m_iHot = row;
      Invalidate();
    } else if (event.Type == UIEVENT_MOUSELEAVE) {
      m_iHot = -1;
      Invalidate();
    } else if (event.Type == UIEVENT_BUTTONUP && row >= 0) {
      // Only a release records a choice. The popup window reads it once the manager has handled
      // the message.
      m_iChosen = row;
    }
  }

  void PaintText(cairo_t* cr) override {
    if (m_pOwner == nullptr) return;
    const int height = RowHeight();
    const platform::skin::FontInfo& font = m_pOwner->GetManager()->GetFontInfo(m_pOwner->GetFont());
    platform::skin::TextFormat format;
    for (int i = 0; i < m_pOwner->GetCount(); ++i) {
      // The row top is computed in 64 bits, so many items times a tall row cannot overflow, and
      // ClampRect brings it back into the coordinate range.
      const int64_t top = m_rcItem.top + int64_t{i} * height;
      if (top >= m_rcItem.bottom) break;  // the rest lies below the list's window
      const RECT row = ClampRect(m_rcItem.left, top, m_rcItem.right, top + height);
      const bool selected = i == m_pOwner->GetCurSel();
      const bool hot = i == m_iHot;
      // The hot row's colours win over the selected row's, as ItemBkColor and ItemTextColor
      // choose.
      platform::skin::DrawColor(cr, row, m_pOwner->ItemBkColor(selected, hot));
      platform::skin::DrawText(
          cr, Inset(row, m_pOwner->GetItemTextPadding()),
          platform::skin::TextForPango(m_pOwner->GetItemAt(i)->GetText(), false), font,
          m_pOwner->ItemTextColor(selected, hot), format);
    }
  }

  // Reading the choice resets it to -1, so each release is acted on once.
  int TakeChoice() { return std::exchange(m_iChosen, -1); }

 private:
  int RowHeight() const {
    // Each row is as tall as the closed combo, and at least 1 pixel, so RowAt never divides by
    // zero.
    return std::max<int>(m_pOwner->GetPos().bottom - m_pOwner->GetPos().top, 1);
  }
  int RowAt(POINT pt) const {
    if (!Contains(pt)) return -1;
    // For example, with a combo 24 pixels high, a point 50 pixels below the list's top gives row
    // 2. Rows past the item count give -1, which covers the blank row an empty list is given.
    const int row = (pt.y - m_rcItem.top) / RowHeight();
    return row < m_pOwner->GetCount() ? row : -1;
  }

  CComboUI* m_pOwner;
  int m_iHot = -1;
  int m_iChosen = -1;
};

// The popup window of an open list; it deletes itself when it goes.
class CComboWnd : public CWindowWnd {
 public:
  explicit CComboWnd(CComboUI* owner) : m_pOwner(owner) {}

  void Open() {
    const RECT at = m_pOwner->GetPos();
    // The popup starts at the combo's bottom-left corner, converted from the paint window's client
    // coordinates to screen coordinates.
    POINT origin{at.left, at.bottom};
    ClientToScreen(m_pOwner->GetManager()->GetPaintWindow(), &origin);
    const int width = at.right - at.left;
    // An empty list still gets one row. The height is rows times the combo's height, capped at the
    // largest window side, so 5 items 24 pixels high give 120.
    const int64_t rows = std::max(m_pOwner->GetCount(), 1);
    const int height = static_cast<int>(
        std::min<int64_t>(rows * (at.bottom - at.top), platform::window::kMaxWindowSide));
    Create(m_pOwner->GetManager()->GetPaintWindow(), nullptr, WS_POPUP,
           WS_EX_TOOLWINDOW | WS_EX_TOPMOST, origin.x, origin.y, width, height);
    if (m_hWnd != nullptr) ShowWindow(true, true);
  }

  // The combo goes first: the list forgets it.
  void Detach() {
    m_pOwner = nullptr;
    if (m_pList != nullptr) m_pList->Detach();
  }

 protected:
  const char* GetWindowClassName() const override { return "ComboWnd"; }

  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    LRESULT lRes = 0;
    if (uMsg == WM_CREATE) {
      // The manager and the list are set up while the window is created, so the list exists before
      // any mouse message arrives.
      m_pm.Init(m_hWnd);
      m_pList = new CComboListUI(m_pOwner);
      m_pm.AttachDialog(m_pList);
      return 0;
    }
    // Losing the focus or pressing Escape closes the list without a choice.
    if (uMsg == WM_KILLFOCUS || (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE)) {
      Close(0);
      return 0;
    }
    if (uMsg == WM_DESTROY) {
      // The window the list came from gets the keyboard back.
      const HWND owner = GetWindow(m_hWnd, GW_OWNER);
      // Focus goes back to the owning window only if the popup still holds it.
      if (owner != nullptr && GetFocus() == m_hWnd) SetFocus(owner);
    }
    const bool handled = m_pm.MessageHandler(uMsg, wParam, lParam, lRes);
    // The manager has already passed the release to the list, so the row it recorded is available
    // now. A choice closes the popup even when the combo is already detached.
    if (uMsg == WM_LBUTTONUP && m_pList != nullptr) {
      const int choice = m_pList->TakeChoice();
      if (choice >= 0) {
        if (m_pOwner != nullptr) m_pOwner->SelectItem(choice);
        Close(1);
      }
    }
    return handled ? lRes : CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }

  void OnFinalMessage(HWND) override {
    // This is the window's last message: clearing the combo's pointer makes IsDropped false and
    // lets OpenList open a new list. The object is then freed, so nothing may use it afterwards.
    if (m_pOwner != nullptr) m_pOwner->m_pWindow = nullptr;
    delete this;
  }

 private:
  CComboUI* m_pOwner;
  CPaintManagerUI m_pm;
  CComboListUI* m_pList = nullptr;
};

CComboUI::CComboUI() = default;

CComboUI::~CComboUI() {
  if (m_pWindow != nullptr) {
    // Detaching before closing keeps the window and its list from reaching a combo that is being
    // destroyed, including in OnFinalMessage.
    m_pWindow->Detach();
    m_pWindow->Close(0);
  }
}

bool CComboUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  // Valid indexes run from -1 to the item count minus 1; any other index returns false and changes
  // nothing. The focus is taken even when the index is already selected. "itemselect" carries the
  // new index and the previous one.
  if (index < -1 || index >= GetCount()) return false;
  if (takeFocus) SetFocus();
  if (index == m_iCurSel) return true;
  const int previous = m_iCurSel;
  m_iCurSel = index;
  Invalidate();
  if (triggerEvent) Notify("itemselect", static_cast<WPARAM>(index), previous);
  return true;
}

const std::string& CComboUI::GetText() const {
  // When GetItemAt gives no item, such as when nothing is selected, the text is the shared empty
  // string.
  CControlUI* item = GetItemAt(m_iCurSel);
  return item != nullptr ? item->GetText() : kNoText;
}

void CComboUI::OpenList() {
  // At most one popup is open at a time, and the combo must have a manager and be enabled.
  if (m_pWindow != nullptr || m_pManager == nullptr || !IsEnabled()) return;
  m_pWindow = new CComboWnd(this);
  m_pWindow->Open();
}

void CComboUI::SetNormalImage(const char* image) {
  m_sNormalImage = image != nullptr ? image : "";
  Invalidate();
}

void CComboUI::SetDisabledImage(const char* image) {
  m_sDisabledImage = image != nullptr ? image : "";
  Invalidate();
}

void CComboUI::SetAttribute(const char* name, const char* value) {
  const std::string key = name;
  if (key == "normalimage") SetNormalImage(value);
  else if (key == "hotimage") m_sHotImage = value;
  else if (key == "disabledimage") SetDisabledImage(value);
  else if (key == "font") m_iFont = ParseInt(value);
  else if (key == "textpadding") m_rcTextPadding = ClampRect(ParseRect(value));
  else if (key == "textcolor") m_dwTextColor = ParseColor(value);
  else if (key == "disabledtextcolor") m_dwDisabledTextColor = ParseColor(value);
  else if (key == "itemtextpadding") m_rcItemTextPadding = ClampRect(ParseRect(value));
  else if (key == "itemtextcolor") m_dwItemTextColor = ParseColor(value);
  else if (key == "itembkcolor") m_dwItemBkColor = ParseColor(value);
  else if (key == "itemselectedtextcolor") m_dwItemSelectedTextColor = ParseColor(value);
  else if (key == "itemselectedbkcolor") m_dwItemSelectedBkColor = ParseColor(value);
  else if (key == "itemhottextcolor") m_dwItemHotTextColor = ParseColor(value);
  else if (key == "itemhotbkcolor") m_dwItemHotBkColor = ParseColor(value);
  else CContainerUI::SetAttribute(name, value);
}

// The plain control's versions are called, passing over CContainerUI's; the items are drawn only
// by the popup list.
void CComboUI::SetPos(RECT rc) { CControlUI::SetPos(rc); }

CControlUI* CComboUI::FindControlAt(POINT pt) { return CControlUI::FindControlAt(pt); }

void CComboUI::DoEvent(TEventUI& event) {
  if (!IsEnabled()) return;
  // A release inside the box opens the list. While the combo is disabled, no event reaches the
  // base class.
  if (event.Type == UIEVENT_BUTTONUP && Contains(event.ptMouse)) {
    OpenList();
  } else if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
    m_bHot = event.Type == UIEVENT_MOUSEENTER;
    Invalidate();
  } else {
    CContainerUI::DoEvent(event);
  }
}

void CComboUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  CControlUI::DoPaint(cr, rcPaint);
  // The disabled image is used only when one is set, and likewise the hot image; otherwise the
  // normal image is drawn.
  const std::string& image = !IsEnabled() && !m_sDisabledImage.empty() ? m_sDisabledImage
                             : m_bHot && !m_sHotImage.empty()          ? m_sHotImage
                                                                       : m_sNormalImage;
  DrawImage(cr, image);
  // Text needs the manager's font table, so without a manager only the background and image are
  // drawn.
  if (m_pManager == nullptr) return;
  platform::skin::DrawText(
      cr, Inset(m_rcItem, m_rcTextPadding), platform::skin::TextForPango(GetText(), false),
      m_pManager->GetFontInfo(m_iFont), IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor,
      platform::skin::TextFormat());
}

DWORD CComboUI::ItemTextColor(bool selected, bool hot) const {
  // A row under the mouse takes the hot colour even when it is also the selected one.
  return hot ? m_dwItemHotTextColor : selected ? m_dwItemSelectedTextColor : m_dwItemTextColor;
}

DWORD CComboUI::ItemBkColor(bool selected, bool hot) const {
  return hot ? m_dwItemHotBkColor : selected ? m_dwItemSelectedBkColor : m_dwItemBkColor;
}

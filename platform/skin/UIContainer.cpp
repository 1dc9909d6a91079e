/*
 * Lays out, hit-tests, paints and owns a container's child controls. SetPos stores the container's
 * clamped rectangle and hands it to the virtual LayoutStacked. The plain container stacks every
 * child at its top-left; the vertical and horizontal layouts split one axis through ShareLength.
 * Floating children are then placed at their fixed offsets. Children paint in list order and
 * FindControlAt searches them in reverse, so the later child is both drawn on top and found first.
 * Removing a child, or destroying the container, deletes the children.
 */
#include "platform/skin/UIContainer.h"

#include <algorithm>
#include <cstdint>

#include <cairo.h>

#include "platform/skin/SkinValues.h"
#include "platform/skin/UIManager.h"

namespace {

using platform::skin::ClampRect;

// Only visible, non-floating children take part in stacking; floating ones are placed separately.
bool Stacked(const CControlUI* child) { return child->IsVisible() && !child->IsFloat(); }

// Splits the length left beside the fixed sizes evenly among the children without one; the
// last of them takes the remainder. Sums saturate: a layout may ask for any sizes.
std::vector<int> ShareLength(const std::vector<CControlUI*>& children, int length, bool vertical) {
  int64_t fixed = 0;
  int open = 0;
  for (const CControlUI* child : children) {
    const int size = vertical ? child->GetFixedHeight() : child->GetFixedWidth();
    if (size > 0) fixed += size;
    else ++open;
  }
  // Example: length 100 with one child fixed at 30 and three open children leaves 70, and the open
  // ones get 23, 23 and 24. When the fixed sizes reach or pass the length, left is 0 and open
  // children get zero size.
  const int left = static_cast<int>(std::max<int64_t>(length - fixed, 0));
  std::vector<int> sizes;
  int given = 0;
  int seen = 0;
  for (const CControlUI* child : children) {
    const int size = vertical ? child->GetFixedHeight() : child->GetFixedWidth();
    if (size > 0) {
      sizes.push_back(size);
    } else {
      ++seen;
      // left / open is reached only when open is at least 1, since this branch runs once per open
      // child.
      const int share = seen == open ? left - given : left / open;
      given += share;
      sizes.push_back(share);
    }
  }
  return sizes;
}

std::vector<CControlUI*> StackedOf(const std::vector<CControlUI*>& items) {
  std::vector<CControlUI*> stacked;
  for (CControlUI* child : items)
    if (Stacked(child)) stacked.push_back(child);
  return stacked;
}

}  // namespace

// The destructor deletes every child through RemoveAll.
CContainerUI::~CContainerUI() { RemoveAll(); }

CControlUI* CContainerUI::GetItemAt(int index) const {
  // An out-of-range index yields null rather than failing.
  return index >= 0 && index < GetCount() ? m_items[index] : nullptr;
}

int CContainerUI::GetItemIndex(CControlUI* control) const {
  auto it = std::find(m_items.begin(), m_items.end(), control);
  return it != m_items.end() ? static_cast<int>(it - m_items.begin()) : -1;
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  // index may equal the count, which appends. On success the container takes the child and gives
  // it its manager, with itself as parent.
  if (control == nullptr || index < 0 || index > GetCount()) return false;
  m_items.insert(m_items.begin() + index, control);
  control->SetManager(m_pManager, this);
  NeedUpdate();
  return true;
}

bool CContainerUI::Remove(CControlUI* control) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  // Erases before deleting, so the list never holds the freed pointer. A control that is not a
  // direct child is neither removed nor deleted.
  m_items.erase(m_items.begin() + index);
  delete control;
  NeedUpdate();
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  // Swapping first empties m_items before any child is deleted, so nothing reached from a child's
  // destructor can walk the container into already freed children.
  items.swap(m_items);
  for (CControlUI* child : items) delete child;
  NeedUpdate();
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  CControlUI::SetManager(manager, parent);
  // Propagates down the whole tree, each child getting this container as parent.
  for (CControlUI* child : m_items) child->SetManager(manager, this);
}

void CContainerUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  // Layout uses m_rcItem after the base SetPos clamped it, not the raw rc. Floats are placed after
  // the stacked children and do not depend on their sizes.
  LayoutStacked(m_rcItem);
  for (CControlUI* child : m_items)
    if (child->IsVisible() && child->IsFloat()) PlaceFloat(child, m_rcItem);
}

void CContainerUI::LayoutStacked(const RECT& rc) {
  // Every stacked child starts at the container's top-left and overlaps the others. A zero fixed
  // size takes the container's full extent on that axis.
  for (CControlUI* child : StackedOf(m_items)) {
    const int64_t width = child->GetFixedWidth();
    const int64_t height = child->GetFixedHeight();
    const int64_t right = width > 0 ? rc.left + width : rc.right;
    const int64_t bottom = height > 0 ? rc.top + height : rc.bottom;
    child->SetPos(ClampRect(rc.left, rc.top, right, bottom));
  }
}

void CContainerUI::PlaceFloat(CControlUI* child, const RECT& rc) {
  const SIZE xy = child->GetFixedXY();
  const int64_t left = int64_t{rc.left} + xy.cx;
  const int64_t top = int64_t{rc.top} + xy.cy;
  // Offsets are relative to the container's top-left; a float with no fixed size ends up with zero
  // width or height.
  child->SetPos(ClampRect(left, top, left + child->GetFixedWidth(), top + child->GetFixedHeight()));
}

CControlUI* CContainerUI::FindControlAt(POINT pt) {
  if (!IsVisible() || !Contains(pt)) return nullptr;
  // Searches the last child first, matching DoPaint, where later children are drawn on top. A
  // container that ignores the mouse still lets children be found, and points outside it never
  // reach children.
  for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
    if (CControlUI* found = (*it)->FindControlAt(pt)) return found;
  }
  return m_bMouseEnabled ? this : nullptr;
}

CControlUI* CContainerUI::FindControlByName(const std::string& name) {
  // Pre-order: the container's own name is checked before its children, then each child subtree in
  // list order.
  if (CControlUI* self = CControlUI::FindControlByName(name)) return self;
  for (CControlUI* child : m_items) {
    if (CControlUI* found = child->FindControlByName(name)) return found;
  }
  return nullptr;
}

void CContainerUI::DoPaint(cairo_t* cr, const RECT& rcPaint) {
  const RECT clip{std::max(rcPaint.left, m_rcItem.left), std::max(rcPaint.top, m_rcItem.top),
                  std::min(rcPaint.right, m_rcItem.right),
                  std::min(rcPaint.bottom, m_rcItem.bottom)};
  // Nothing of this container lies inside the paint area, so neither it nor any child is painted.
  if (clip.right <= clip.left || clip.bottom <= clip.top) return;
  CControlUI::DoPaint(cr, rcPaint);
  cairo_save(cr);
  cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  cairo_clip(cr);
  for (CControlUI* child : m_items) {
    if (!child->IsVisible()) continue;
    cairo_save(cr);
    const RECT& at = child->GetPos();
    cairo_rectangle(cr, at.left, at.top, at.right - at.left, at.bottom - at.top);
    cairo_clip(cr);
    // Each child is clipped to both the container and its own rectangle and receives the narrowed
    // clip as its paint area. The inner save/restore keeps one child's clip from narrowing the
    // next.
    child->DoPaint(cr, clip);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

void CVerticalLayoutUI::LayoutStacked(const RECT& rc) {
  const std::vector<CControlUI*> stacked = StackedOf(m_items);
  // Example: height 100 with children fixed 20, open and open gives heights 20, 40 and 40 at tops
  // 0, 20 and 60 relative to rc.top. Tops run in 64 bits and ClampRect bounds the result.
  const std::vector<int> heights = ShareLength(stacked, rc.bottom - rc.top, true);
  int64_t top = rc.top;
  for (size_t i = 0; i < stacked.size(); ++i) {
    CControlUI* child = stacked[i];
    const int64_t width = child->GetFixedWidth();
    const int64_t right = width > 0 ? rc.left + width : rc.right;
    child->SetPos(ClampRect(rc.left, top, right, top + heights[i]));
    top += heights[i];
  }
}

void CHorizontalLayoutUI::LayoutStacked(const RECT& rc) {
  const std::vector<CControlUI*> stacked = StackedOf(m_items);
  // Widths are shared along the row as heights are in the vertical layout; a child with no fixed
  // height fills the container's height.
  const std::vector<int> widths = ShareLength(stacked, rc.right - rc.left, false);
  int64_t left = rc.left;
  for (size_t i = 0; i < stacked.size(); ++i) {
    CControlUI* child = stacked[i];
    const int64_t height = child->GetFixedHeight();
    const int64_t bottom = height > 0 ? rc.top + height : rc.bottom;
    child->SetPos(ClampRect(left, rc.top, left + widths[i], bottom));
    left += widths[i];
  }
}

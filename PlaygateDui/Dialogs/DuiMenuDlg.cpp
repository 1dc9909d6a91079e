/*
 * Builds a popup menu at run time. OnCreate finds the list container in the skin, and AddItem
 * appends floating buttons stacked one item height apart. ShowAt sizes the window to its items,
 * places it by mode against the work area, shows it and grabs the pointer. SetReply must be called
 * before a click, or no reply is posted; a click posts index + 1 and closes with that same value.
 * Losing focus or a press outside closes with 0. OnFinalMessage deletes the object, so it must be
 * created with new and not used after its window is gone.
 */
#include "PlaygateDui/Dialogs/DuiMenuDlg.h"

#include "platform/skin/UIButton.h"
#include "platform/skin/UIContainer.h"
#include "platform/window/Display.h"
#include "platform/window/WindowInput.h"

namespace {

// Every item has this fixed size, so item n sits at y = 26 * n, and a menu of 3 items is 109 by
// 78.
constexpr int kItemWidth = 109;
constexpr int kItemHeight = 26;

// Double-clicks count as presses too, so a double-click outside the menu also closes it.
bool IsPress(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_LBUTTONDBLCLK ||
         message == WM_RBUTTONDBLCLK;
}

}  // namespace

DuiMenuDlg::DuiMenuDlg() = default;
DuiMenuDlg::~DuiMenuDlg() = default;

LRESULT DuiMenuDlg::OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (DuiBaseDlg::OnCreate(uMsg, wParam, lParam, bHandled) != 0) return -1;
  // Creation fails (-1) when the skin has no "LayoutMenuList"; AddItem then answers -1.
  return FindControl(m_pLayoutMenuList, "LayoutMenuList") ? 0 : -1;
}

int DuiMenuDlg::AddItem(const char* text) {
  if (m_pLayoutMenuList == nullptr) return -1;
  const int count = m_pLayoutMenuList->GetCount();
  // The previous last item changes from the bottom image to the middle one only when it is not the
  // first. Adding the third item (count 2) turns item 1 into a middle piece, while item 0 keeps
  // the top image.
  if (count > 1) {
    static_cast<CButtonUI*>(m_pLayoutMenuList->GetItemAt(count - 1))
        ->SetNormalImage("menu_bk_mid.png");
  }
  auto* item = new CButtonUI;
  item->SetFloat(true);
  // The fourth item (count 3) starts at y = 78, directly below the third.
  item->SetFixedXY(SIZE{0, kItemHeight * count});
  item->SetFixedWidth(kItemWidth);
  item->SetFixedHeight(kItemHeight);
  // A menu with a single item shows only the top image.
  item->SetNormalImage(count == 0 ? "menu_bk_top.png" : "menu_bk_bottom.png");
  item->SetHotImage("menu_bk_hover.png");
  item->SetAttribute("align", "left");
  item->SetFont(14);
  item->SetTextColor(0xFF874900);
  item->SetTextPadding(RECT{10, 0, 10, 0});
  item->SetText(text);
  m_pLayoutMenuList->Add(item);
  return count;
}

void DuiMenuDlg::SetReply(HWND window, UINT message, UINT_PTR replyId) {
  m_hReplyWnd = window;
  m_uReplyMsg = message;
  m_nReplyId = replyId;
}

void DuiMenuDlg::ShowAt(POINT point, int mode) {
  const int items = m_pLayoutMenuList != nullptr ? m_pLayoutMenuList->GetCount() : 0;
  if (items == 0) {
    Close(0);
    return;
  }
  const LONG width = kItemWidth;
  const LONG height = kItemHeight * items;
  RECT work{0, 0, 0, 0};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  POINT at = point;
  switch (mode) {
    case 0:
      // Mode 0 flips each axis on its own. At x = 1900 on a work area ending at 1920, 1900 + 109
      // overflows, so the menu opens at x = 1791, while y stays put when there is room below.
      if (point.x + width > work.right) at.x = point.x - width;
      if (work.bottom < point.y + height) at.y = point.y - height;
      break;
    case 1:
      at = POINT{point.x - width, point.y - height};
      break;
    case 2:
      at.x = point.x - width;
      break;
    case 3:
      at.y = point.y - height;
      break;
    default:  // 4, and any other mode, keep the point
      break;
  }
  // The size is set first; SWP_NOSIZE then keeps it while moving.
  ResizeClient(width, height);
  SetWindowPos(m_hWnd, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(true, true);
  // A click on the desktop moves no focus: the grab brings it here.
  platform::window::GrabPointer(m_hWnd);
}

void DuiMenuDlg::Notify(TNotifyUI& msg) {
  if (msg.sType != "click" || m_pLayoutMenuList == nullptr) return;
  const int index = m_pLayoutMenuList->GetItemIndex(msg.pSender);
  if (index < 0) return;
  // The lParam carries the 1-based item number, so 0 never names an item; the wParam is the
  // caller's id from SetReply.
  if (m_hReplyWnd != nullptr && m_uReplyMsg != 0)
    ::PostMessage(m_hReplyWnd, m_uReplyMsg, m_nReplyId, index + 1);
  Close(static_cast<UINT>(index + 1));
}

LRESULT DuiMenuDlg::OnKillFocus(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  Close(0);
  bHandled = TRUE;
  return 0;
}

// Coordinates are client-relative, so a press whose x or y falls outside [0, width) or [0, height)
// lies outside the menu.
LRESULT DuiMenuDlg::OnMouseMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  RECT client{0, 0, 0, 0};
  GetClientRect(m_hWnd, &client);
  const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (IsPress(uMsg) &&
      (pt.x < client.left || pt.x >= client.right || pt.y < client.top || pt.y >= client.bottom)) {
    Close(0);  // a click outside the menu
    bHandled = TRUE;
    return 0;
  }
  return DuiBaseDlg::OnMouseMessage(uMsg, wParam, lParam, bHandled);
}

void DuiMenuDlg::OnFinalMessage(HWND hWnd) {
  DuiBaseDlg::OnFinalMessage(hWnd);
  // The base cleanup runs first, then the object deletes itself; nothing may use it afterwards.
  delete this;
}

#pragma once
// The notification-area icons on the X display, as GtkStatusIcons. Called on the display's
// UI thread only.
#include <string>

#include "platform/window/WinUser.h"

namespace platform::window {

struct TrayIconState {
  HWND owner = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;  // 0: clicks are not reported
  std::string iconPng;
  std::string tipUtf8;
};

// Shows the icon or brings a shown one up to date; a new icon appears once the process's first
// frame is on the screen (AfterFirstFrame).
void GtkTrayShow(const TrayIconState& icon);
void GtkTrayRemove(HWND owner, UINT id);
bool GtkTrayEmbedded(HWND owner, UINT id);

}  // namespace platform::window

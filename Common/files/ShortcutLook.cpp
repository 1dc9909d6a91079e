/*
 * Sets a shell link's description and icon, then sets its menu category and window class only when
 * the link also answers the desktop-entry interface, whose reference it releases.
 */
#include "Common/files/ShortcutLook.h"

namespace {

constexpr const char* kCategories = "Game;";

}  // namespace

void DescribeShortcut(IShellLinkA* link, const ShortcutLook& look, int iconIndex) {
  link->SetDescription(look.description);
  link->SetIconLocation(look.iconFile, iconIndex);
  platform::IDesktopEntry* entry = nullptr;
  if (FAILED(link->QueryInterface(platform::IID_IDesktopEntry, reinterpret_cast<void**>(&entry))))
    return;
  entry->SetCategories(kCategories);
  entry->SetWindowClass(look.windowClass);
  entry->Release();
}

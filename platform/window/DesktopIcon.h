#pragma once
// The icon of a desktop shortcut, where the desktop shows it. A Linux desktop keeps its icon
// list inside its own process with no way to read it from outside, so no icon is ever found
// there; a test may stand in for the desktop.
#include <functional>

#include "platform/os/system/WinTypes.h"

namespace platform::window {

// The screen rectangle of the desktop's icon for the shortcut of that name (a shortcut, not
// another item of the name). False when the desktop shows none or cannot tell.
bool FindDesktopIcon(const char* name, RECT* iconRect);

// Answers FindDesktopIcon instead of the desktop; an empty one goes back to it.
using DesktopIconFinder = std::function<bool(const char* name, RECT* iconRect)>;
void SetDesktopIconFinder(DesktopIconFinder finder);

}  // namespace platform::window

#pragma once
// How the product's shortcuts present their programs, shared by the installer's entries and
// the launcher's own start-with-the-desktop entry.
#include "platform/os/shell/ShellLink.h"

// What an entry shows beside its target: a comment, an icon image (empty: none), and the class
// of the program's windows, by which a task bar groups them under the entry.
struct ShortcutLook {
  const char* description;
  const char* iconFile;
  const char* windowClass;
};

// Gives the link the look and the product's menu category.
void DescribeShortcut(IShellLinkA* link, const ShortcutLook& look, int iconIndex);

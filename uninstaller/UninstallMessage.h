#pragma once
// The uninstaller's message box with a text, run modally on the calling thread (a window's):
// the skin package is loaded first when no window has loaded it yet.
#include "DuiKit/BoxText.h"

// list: how the text lists items, when it is taller than the box can grow (FitBoxText).
void ShowUninstallMessage(const char* text, BoxList list = {});

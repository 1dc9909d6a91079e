#pragma once
// The uninstaller's message box with a text, run modally on the calling thread (a window's):
// the skin package is loaded first when no window has loaded it yet.
void ShowUninstallMessage(const char* text);

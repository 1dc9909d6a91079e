#pragma once
// The uninstaller's message box: the one place its code shows the user a text. Until the
// skinned box is built the text goes to the normal log. It may be called from the removal
// thread as well as from the window's.
void ShowUninstallMessage(const char* text);

#pragma once
// A program started by another tells it when its first window is on the screen, so that the
// starter's last window can stay until then and the desktop is never empty between the two.
// The starter hands the program the write end of a pipe, its number named by the environment
// entry MORVANE_FIRST_WINDOW_FD; the program closes it once a frame of its own is on the
// screen, and it closes by itself when the program ends first. Without a display there is
// nothing to wait for.
#include "platform/os/shell/ShellExecute.h"
#include "platform/window/WinUser.h"

namespace platform::window {

// ShellExecuteExA; then (message, wParam, 0) is posted to the window once the started
// program's first window is on the screen or the program has ended, at once without a display.
// FALSE, with the last error, when the program could not be started: nothing is posted then.
BOOL ShellExecuteUntilShown(SHELLEXECUTEINFOA* info, HWND window, UINT message, WPARAM wParam);

// The started side, at the program's start before the display opens: the notice leaves the
// environment (no program this one starts sees it) and is kept from them.
void TakeFirstWindowNotice();
// Once the display is up (or known not to be): the notice closes once the first frame of the
// program is on the screen, at once without a display.
void CloseFirstWindowNoticeWhenShown();

}  // namespace platform::window

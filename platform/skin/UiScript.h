#pragma once
// Scripted input for demonstrations: a file of lines, each for one program, that stand in for
// the user's clicks and answers. Active only when MORVANE_UI_SCRIPT names a file. Lines:
//   <program> click <layout> <control>     press and release at the control's centre, once a
//                                          window built from the layout shows it visible
//                                          and enabled
//   <program> wait <layout> <control> text=<text>   until the control shows the text ("\n",
//                                          "\r" and "\\" in it stand for a line feed, a
//                                          carriage return and a backslash)
//   <program> folder <path>                answers the next folder browser (a kernel path)
//   <program> box <n>                      closes the next modal window with code n (a
//                                          dialog of the framework closes as its cancel);
//                                          after a wait met in a modal window, that window
// A program runs its own lines in order and skips the others'. Each step is bounded; a step
// that times out writes an error line and ends the script. A line with an unknown verb or a
// missing field writes an error line and is skipped. Blank lines and '#' lines are ignored.
// With a pause (MORVANE_UI_SCRIPT_PAUSE_MS, milliseconds), a click happens only once its
// control has been ready that long, and a box answer only once its window has shown that long,
// so that a viewer sees each window before the script acts on it; waits and folder answers
// (no browser shows) pass at once.
#include <chrono>
#include <functional>
#include <string>

#include "platform/window/WinUser.h"

class CPaintManagerUI;

namespace platform::skin {

struct UiScriptOptions {
  std::string program;  // the name lines start with
  std::chrono::milliseconds bound{60000};
  // How long a click's control, or a box, is shown before the script acts on it.
  std::chrono::milliseconds pause{0};
  // Gets each error line; stderr when empty.
  std::function<void(const std::string&)> report;
};

// Reads the program's lines and starts running them; false when the file cannot be read.
// Replaces a script already running.
bool StartUiScript(const std::string& path, UiScriptOptions options);
// Starts the script MORVANE_UI_SCRIPT names, for this executable's name, once per process,
// with the pause MORVANE_UI_SCRIPT_PAUSE_MS gives (none when unset; a value that is not a count
// of milliseconds up to 10000 writes an error line and means none); false when the script
// variable is unset or empty, or the file cannot be read.
bool StartUiScriptFromEnvironment();
// Ends the running script (its time-out watch included).
void StopUiScript();
// The lines of the running script the program has finished; false once it timed out.
size_t UiScriptStepsDone();
bool UiScriptRunning();

// The toolkit's hook: a skinned window got a message. (Modal windows are answered through the
// window layer's modal run.)
void UiScriptSeeWindow(CPaintManagerUI& manager, UINT message, WPARAM wParam);

}  // namespace platform::skin

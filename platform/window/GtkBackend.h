#pragma once
// The display backend over GTK 3 on X11: each native window of the display's UI thread (the
// thread that started it) is an undecorated GtkWindow showing the frame the window layer
// painted; GDK's events become the same input the headless backend takes; the UI thread waits
// in GLib's main context, which posts from other threads wake. Windows of other threads keep
// no native side.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/window/WinUser.h"

typedef struct _GtkWidget GtkWidget;

namespace platform::window {

// Opens the X display named by DISPLAY and installs the backend, once; the calling thread
// becomes the display's UI thread. False (the headless backend stays) when there is no
// display to open.
bool StartGtkDisplay();
bool GtkDisplayStarted();
// The class of the program's windows (both halves of WM_CLASS), by which desktops match them
// to the program's desktop entries; taken when the display starts.
void SetProgramClass(const char* name);
// A program's start: with MORVANE_HEADLESS set (not "0") it runs without a display on
// purpose; otherwise the display must open. False, with why for the user, when it does not.
bool StartProgramDisplay(std::string* problem);

// Runs the task on the display's thread once the process's first frame is on the screen (or
// once no shown window still waits to draw one): for work the first picture need not wait
// for, such as starting a web engine. At once when that is past or there is no display.
void AfterFirstFrame(std::function<void()> task);

// Runs the task on the display's thread once a frame of the process is on the screen, and only
// then (the first frame's drawing has gone to the X server); at once when that is past or there
// is no display.
void WhenFirstFrameShown(std::function<void()> task);

// Runs the task on the display's thread from its main loop; callable from any thread. At once
// when there is no display.
void RunOnDisplayThread(std::function<void()> task);

// A GtkFixed over the window's frame that holds its native child widgets (a web view), made
// on first use; null for a window without a native side on this thread.
GtkWidget* GtkChildLayer(HWND hwnd);

// For tests and timing: how often the window's picture went to the screen, and its X window.
uint64_t GtkFramesShown(HWND hwnd);
unsigned long GtkWindowXid(HWND hwnd);
// Returns once the X server has handled every request the backend made so far.
void GtkSyncDisplay();
// For tests: the next folder chooser is answered, once shown, with the folder (a kernel path)
// or, with nothing, cancelled.
void GtkScriptFolderChooser(std::optional<std::string> folder);
// For tests: the next folder chooser, once shown, is handed to the inspection (its X window),
// then accepted as its "确定" would be with no folder selected.
void GtkAcceptNextFolderChooser(std::function<void(unsigned long xid)> inspect);

}  // namespace platform::window

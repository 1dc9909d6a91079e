#pragma once
// What a display backend adds under the message layer: the clock the timers run on, the way a
// UI thread blocks while it has nothing to do, and the native side of each window. The
// headless backend is the default; a display backend is installed before the first window.
// Window calls come from the window's own thread, without the window table's lock held.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "platform/window/WinUser.h"

typedef struct _cairo_surface cairo_surface_t;

namespace platform::window {

struct WindowState;

class WindowBackend {
 public:
  using RealTime = std::chrono::steady_clock::time_point;

  virtual ~WindowBackend() = default;

  // Milliseconds on the clock the timers run on.
  virtual uint64_t timerNow() const = 0;
  // Blocks the calling UI thread, which holds lock, until wake is notified, the timer clock
  // reaches timerDue, the real deadline passes (each when given) or wakeUp is called. May
  // return early.
  virtual void waitForWork(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           std::optional<uint64_t> timerDue, std::optional<RealTime> deadline) = 0;
  // A message was posted from any thread: a thread blocked in waitForWork must look again.
  virtual void wakeUp() {}

  // The native side of windows made by CreateNativeWindow; message-only windows have none.
  virtual void windowCreated(HWND, const WindowState&, const char* title) {}
  // title: ANSI.
  virtual void windowTitleChanged(HWND, const char* title) {}
  virtual void windowDestroyed(HWND) {}
  virtual void windowPlaced(HWND, const RECT&) {}
  virtual void windowShown(HWND, bool visible, bool activate) {}
  virtual void windowStyled(HWND, DWORD style, DWORD exStyle) {}
  // HWND_TOP (null), HWND_BOTTOM or another window.
  virtual void windowRestacked(HWND, HWND insertAfter) {}
  virtual void windowIconified(HWND, bool iconic) {}
  // The window runs modally over its owner (SetModalWindow).
  virtual void windowModal(HWND, bool modal) {}
  virtual void windowFocused(HWND) {}
  virtual void windowIcon(HWND, const std::string& png) {}
  // The window's region changed (null: none any more).
  virtual void windowShaped(HWND, const HRGN__* region) {}
  // EndPaint: the frame holds a new picture in the given client area.
  virtual void framePainted(HWND, cairo_surface_t* frame, const RECT& area) {}

  // Whether layered windows show per-pixel alpha over what lies below (a compositor runs).
  virtual bool composited() const { return false; }

  // A window takes (true) or gives up the pointer grab; false when the display refuses it.
  virtual bool pointerGrabbed(HWND, bool grab) { return true; }

  // Where the pointer is, when the backend knows better than the last input seen.
  virtual bool cursorPos(POINT*) { return false; }
  virtual void setClipboardText(const std::string& utf8) { clipboard_ = utf8; }
  virtual std::string clipboardText() { return clipboard_; }
  // A system message box; answers the button's id (IDOK ...).
  virtual int messageBox(HWND owner, const std::string& utf8Text, const std::string& utf8Caption,
                         UINT type);
  // The system's folder browser, open at the start folder (a kernel path of an existing folder;
  // empty: the browser's own choice): the kernel path of the folder chosen, nothing when
  // cancelled. Without a display the test's answer (platform/window/FolderBrowser.h).
  virtual std::optional<std::string> browseForFolder(HWND owner, const std::string& utf8Title,
                                                     const std::string& startFolder);

 private:
  std::string clipboard_;
};

// Null restores the headless backend. Install before the first window exists.
void SetWindowBackend(WindowBackend* backend);
WindowBackend& CurrentWindowBackend();

// Wakes every waiting UI thread: a clock that moves by itself has reached a new time.
void NotifyTimerClockMoved();

}  // namespace platform::window

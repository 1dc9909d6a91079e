#pragma once
// Top-level windows of other programs (the game's): found by class and process in stacking
// order, titled, moved and sized, and the desktop's taskbar. A window's rectangle is its client
// area, what the program draws; the window manager's frame lies around it. On an X display
// (when the GTK backend runs) this goes through an Xlib connection of its own, so any thread
// may ask; without a display it is a table that tests fill.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/system/WinTypes.h"

namespace platform::window {

using ForeignWindowId = std::uint64_t;

struct ForeignWindowInfo {
  ForeignWindowId id;
  DWORD processId;  // 0 when the window does not tell
};

class ForeignWindows {
 public:
  virtual ~ForeignWindows() = default;
  // Every top-level window of that class, the front one first.
  virtual std::vector<ForeignWindowInfo> FindByClass(const char* className) = 0;
  // The client area in screen coordinates; false for a window that is gone.
  virtual bool GetRect(ForeignWindowId id, RECT* rect) = 0;
  // How far the window manager's frame reaches past the client area on each side (left, top,
  // right, bottom); all 0 without a frame. False for a window that is gone.
  virtual bool GetFrameExtents(ForeignWindowId id, RECT* extents) = 0;
  // The title (ANSI text).
  virtual bool SetTitle(ForeignWindowId id, const char* title) = 0;
  // Moves and sizes the window so that, frame and all, it fills the rectangle (as Windows
  // places a window by its outer rectangle); shows it and puts it in front. Width and height
  // above 0.
  virtual bool Place(ForeignWindowId id, const RECT& rect) = 0;
  // The taskbar: the first dock window from the front. False, all zero, without one.
  virtual bool GetTaskbarRect(RECT* rect) = 0;
};

// The client area of a window that fills outer, frame and all, with a frame of those extents;
// at least 1 x 1.
RECT ClientAreaOf(const RECT& outer, const RECT& frame);

// The X display's windows while the GTK backend runs, otherwise the table below; a test may
// install its own (null: back to these).
ForeignWindows& CurrentForeignWindows();
void SetForeignWindows(ForeignWindows* windows);

// Windows as a test describes them. Thread-safe.
class ForeignWindowTable : public ForeignWindows {
 public:
  struct Entry {
    std::string className;
    DWORD processId = 0;
    RECT rect = {0, 0, 0, 0};  // the client area
    std::string title;
    int placements = 0;         // Place calls
    RECT frame = {0, 0, 0, 0};  // the frame's extents
  };

  // A new window in front of the others, with a frame of those extents around its client area.
  ForeignWindowId Add(const char* className, DWORD processId, const RECT& rect,
                      const char* title = "", const RECT& frame = RECT{0, 0, 0, 0});
  void Remove(ForeignWindowId id);
  std::optional<Entry> Get(ForeignWindowId id) const;
  void SetTaskbar(std::optional<RECT> rect);
  void Clear();

  std::vector<ForeignWindowInfo> FindByClass(const char* className) override;
  bool GetRect(ForeignWindowId id, RECT* rect) override;
  bool GetFrameExtents(ForeignWindowId id, RECT* extents) override;
  bool SetTitle(ForeignWindowId id, const char* title) override;
  bool Place(ForeignWindowId id, const RECT& rect) override;
  bool GetTaskbarRect(RECT* rect) override;

 private:
  mutable std::mutex mutex_;
  ForeignWindowId next_ = 1;
  std::map<ForeignWindowId, Entry> windows_;  // by id: a higher id was added later
  std::vector<ForeignWindowId> order_;        // front first
  std::optional<RECT> taskbar_;
};

// The table that stands for the windows while no display runs.
ForeignWindowTable& HeadlessForeignWindows();

}  // namespace platform::window

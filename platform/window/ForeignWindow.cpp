/*
 * Picks the ForeignWindows implementation that answers and implements the headless table.
 * CurrentForeignWindows prefers an installed override, then the X11 side once the GTK display has
 * started, else the table. The table keeps entries by id in a map and the stacking in a separate
 * front-first vector. Add and Place put an id at the front, and Remove and Clear drop it from
 * both, so the two stay in step. Every member takes the one mutex.
 */
#include "platform/window/ForeignWindow.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/window/GtkBackend.h"

namespace platform::window {

// The X11 side lives in ForeignWindowX11.cpp.
ForeignWindows& X11ForeignWindows();

namespace {

// Atomic so a test can install it while other threads read it; null means none is installed.
std::atomic<ForeignWindows*> gInstalled{nullptr};

// Requires a positive width and height; an empty or inverted rectangle is refused.
bool Usable(const RECT& rect) { return rect.right > rect.left && rect.bottom > rect.top; }

}  // namespace

// Outer {100,50,900,650} with frame {2,30,2,2} gives client {102,80,898,648}.
RECT ClientAreaOf(const RECT& outer, const RECT& frame) {
  RECT client{outer.left + frame.left, outer.top + frame.top, outer.right - frame.right,
              outer.bottom - frame.bottom};
  // A frame wider than the outer rectangle would invert it. Outer {0,0,10,10} with frame {8,0,8,0}
  // gives left 8 and right 2, which is clamped to 9.
  client.right = std::max(client.right, client.left + 1);
  client.bottom = std::max(client.bottom, client.top + 1);
  return client;
}

ForeignWindows& CurrentForeignWindows() {
  // An installed override wins even while a display runs.
  if (ForeignWindows* installed = gInstalled.load()) return *installed;
  if (GtkDisplayStarted()) return X11ForeignWindows();
  return HeadlessForeignWindows();
}

void SetForeignWindows(ForeignWindows* windows) { gInstalled.store(windows); }

ForeignWindowTable& HeadlessForeignWindows() {
  // Never destroyed: watcher threads may still ask at exit.
  static ForeignWindowTable* table = new ForeignWindowTable;
  return *table;
}

ForeignWindowId ForeignWindowTable::Add(const char* className, DWORD processId, const RECT& rect,
                                        const char* title, const RECT& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Ids rise from 1, so a removed window's id is not handed out again.
  const ForeignWindowId id = next_++;
  Entry& entry = windows_[id];
  entry.className = className != nullptr ? className : "";
  entry.processId = processId;
  entry.rect = rect;
  entry.title = title != nullptr ? title : "";
  entry.frame = frame;
  // The newest window goes in front.
  order_.insert(order_.begin(), id);
  return id;
}

void ForeignWindowTable::Remove(ForeignWindowId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.erase(id);
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
}

std::optional<ForeignWindowTable::Entry> ForeignWindowTable::Get(ForeignWindowId id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return std::nullopt;
  // Returns a copy, a snapshot taken under the lock.
  return it->second;
}

void ForeignWindowTable::SetTaskbar(std::optional<RECT> rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  taskbar_ = rect;
}

void ForeignWindowTable::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  windows_.clear();
  order_.clear();
  taskbar_.reset();
}

std::vector<ForeignWindowInfo> ForeignWindowTable::FindByClass(const char* className) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ForeignWindowInfo> found;
  for (ForeignWindowId id : order_) {
    // Cannot miss, since order_ and windows_ hold the same ids. A null class matches nothing.
    const Entry& entry = windows_.at(id);
    if (className != nullptr && entry.className == className)
      found.push_back(ForeignWindowInfo{id, entry.processId});
  }
  return found;
}

bool ForeignWindowTable::GetRect(ForeignWindowId id, RECT* rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end() || rect == nullptr) return false;
  *rect = it->second.rect;
  return true;
}

bool ForeignWindowTable::GetFrameExtents(ForeignWindowId id, RECT* extents) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end() || extents == nullptr) return false;
  *extents = it->second.frame;
  return true;
}

bool ForeignWindowTable::SetTitle(ForeignWindowId id, const char* title) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return false;
  it->second.title = title != nullptr ? title : "";
  return true;
}

bool ForeignWindowTable::Place(ForeignWindowId id, const RECT& rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end() || !Usable(rect)) return false;
  // Stores the client area within the outer rectangle, as the X side's Place does. The count lets
  // tests check how often a window was placed.
  it->second.rect = ClientAreaOf(rect, it->second.frame);
  ++it->second.placements;
  order_.erase(std::remove(order_.begin(), order_.end(), id), order_.end());
  // Placing brings the window to the front.
  order_.insert(order_.begin(), id);
  return true;
}

bool ForeignWindowTable::GetTaskbarRect(RECT* rect) {
  std::lock_guard<std::mutex> lock(mutex_);
  *rect = taskbar_.value_or(RECT{0, 0, 0, 0});
  return taskbar_.has_value();
}

}  // namespace platform::window

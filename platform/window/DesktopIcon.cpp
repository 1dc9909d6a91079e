/*
 * Keeps one process-wide finder behind a mutex; with none set, FindDesktopIcon finds no icon.
 */
#include "platform/window/DesktopIcon.h"

#include <mutex>
#include <utility>

namespace platform::window {

namespace {

std::mutex gMutex;
DesktopIconFinder gFinder;

}  // namespace

bool FindDesktopIcon(const char* name, RECT* iconRect) {
  DesktopIconFinder finder;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Copied under the lock so the finder itself runs unlocked.
    finder = gFinder;
  }
  return finder && name != nullptr && iconRect != nullptr && finder(name, iconRect);
}

void SetDesktopIconFinder(DesktopIconFinder finder) {
  std::lock_guard<std::mutex> lock(gMutex);
  gFinder = std::move(finder);
}

}  // namespace platform::window

#include "platform/window/FolderPicker.h"

#include <mutex>

#include "platform/os/CodePage.h"
#include "platform/window/FolderBrowser.h"

namespace platform::window {

namespace {

std::mutex g_mutex;
FolderPicker* g_picker = nullptr;

}  // namespace

bool BrowseForFolder(HWND owner, const char* title, std::string* folder) {
  const std::string utf8Title = AnsiToUtf8(title != nullptr ? title : "");
  FolderPicker picker;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_picker != nullptr) picker = *g_picker;
  }
  const std::optional<std::string> chosen =
      picker ? picker(utf8Title) : ChooseFolder(owner, utf8Title);
  if (!chosen || chosen->empty()) return false;
  *folder = Utf8ToAnsi(*chosen);
  return true;
}

void SetFolderPicker(FolderPicker picker) {
  std::lock_guard<std::mutex> lock(g_mutex);
  delete g_picker;
  g_picker = picker ? new FolderPicker(std::move(picker)) : nullptr;
}

}  // namespace platform::window

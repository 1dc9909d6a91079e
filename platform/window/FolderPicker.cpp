#include "platform/window/FolderPicker.h"

#include <optional>

#include "platform/os/CodePage.h"
#include "platform/window/FolderBrowser.h"

namespace platform::window {

bool BrowseForFolder(HWND owner, const char* title, std::string* folder) {
  const std::optional<std::string> chosen =
      ChooseFolder(owner, AnsiToUtf8(title != nullptr ? title : ""));
  if (!chosen || chosen->empty()) return false;
  *folder = Utf8ToAnsi(*chosen);
  return true;
}

}  // namespace platform::window

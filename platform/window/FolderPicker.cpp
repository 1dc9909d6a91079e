#include "platform/window/FolderPicker.h"

#include <optional>

#include "platform/os/CodePage.h"
#include "platform/os/DrivePath.h"
#include "platform/window/FolderBrowser.h"

namespace platform::window {

bool BrowseForFolder(HWND owner, const char* title, ChosenFolder* folder) {
  const std::optional<std::string> chosen =
      ChooseFolder(owner, AnsiToUtf8(title != nullptr ? title : ""));
  if (!chosen || chosen->empty()) return false;
  // Converted from the chooser's own UTF-8, so a name the code page lacks is refused rather
  // than taken with its '?'.
  ChosenFolder answer;
  answer.shown = Utf8ToAnsi(*chosen);
  answer.error = fs::ToDrivePath(*chosen, &answer.path);
  *folder = std::move(answer);
  return true;
}

}  // namespace platform::window

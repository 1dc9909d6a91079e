#include "platform/window/FolderPicker.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DrivePath.h"
#include "platform/os/text/CodePage.h"
#include "platform/window/FolderBrowser.h"

namespace platform::window {
namespace {

// The kernel path of the folder, or of its nearest parent that exists, for a Windows-form
// path; empty when none does or the path is on no drive.
std::string NearestExistingFolder(const char* path) {
  std::string system;
  if (path == nullptr || *path == '\0' || !fs::ToSystemPath(path, &system)) return std::string();
  std::filesystem::path folder = std::filesystem::path(system).lexically_normal();
  if (!folder.is_absolute()) return std::string();
  for (;;) {
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) return folder.string();
    if (!folder.has_relative_path()) return std::string();
    folder = folder.has_filename() ? folder.parent_path() : folder.parent_path().parent_path();
  }
}

}  // namespace

bool BrowseForFolder(HWND owner, const char* title, const char* shownFolder, ChosenFolder* folder) {
  const std::optional<std::string> chosen = ChooseFolder(
      owner, AnsiToUtf8(title != nullptr ? title : ""), NearestExistingFolder(shownFolder));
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

/*
 * Backs the shell's folder-browser calls with one chooser: ChooseFolder asks the scripted answer
 * first and only falls back to the current window backend's browser when that gives nothing.
 * SHBrowseForFolderA wraps the chosen kernel path in a heap ITEMIDLIST and the caller owns it.
 * SHGetPathFromIDListA turns it into drive form, and CoTaskMemFree deletes it. One mutex guards
 * both the scripted and the test answer. Each is copied out under the lock and called after it is
 * released, so a callback may set a new answer without deadlocking.
 */
#include "platform/window/FolderBrowser.h"

#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/os/paths/DrivePath.h"
#include "platform/os/text/CodePage.h"
#include "platform/window/WindowBackend.h"

// Holds the kernel path, in UTF-8, exactly as ChooseFolder returned it.
struct ITEMIDLIST {
  std::string systemPath;
};

namespace platform::window {
namespace {

// Heap-allocated and never freed, so the lock stays usable even during static destruction.
std::mutex& AnswerLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

FolderBrowserAnswer& Answer() {
  static auto* answer = new FolderBrowserAnswer;
  return *answer;
}

ScriptedFolder& Scripted() {
  static auto* scripted = new ScriptedFolder;
  return *scripted;
}

}  // namespace

void SetScriptedFolder(ScriptedFolder answer) {
  std::lock_guard<std::mutex> lock(AnswerLock());
  Scripted() = std::move(answer);
}

void SetFolderBrowserAnswer(FolderBrowserAnswer answer) {
  std::lock_guard<std::mutex> lock(AnswerLock());
  Answer() = std::move(answer);
}

std::optional<std::string> TestFolderBrowserAnswer(HWND owner, const std::string& utf8Title,
                                                   const std::string& startFolder) {
  FolderBrowserAnswer answer;
  {
    std::lock_guard<std::mutex> lock(AnswerLock());
    answer = Answer();
  }
  // An empty function counts as a cancel.
  return answer ? answer(owner, utf8Title, startFolder) : std::nullopt;
}

std::optional<std::string> ChooseFolder(HWND owner, const std::string& utf8Title,
                                        const std::string& startFolder) {
  ScriptedFolder scripted;
  {
    std::lock_guard<std::mutex> lock(AnswerLock());
    scripted = Scripted();
  }
  // A scripted nullopt lets the backend's browser run instead.
  std::optional<std::string> chosen = scripted ? scripted() : std::nullopt;
  if (!chosen) chosen = CurrentWindowBackend().browseForFolder(owner, utf8Title, startFolder);
  return chosen;
}

}  // namespace platform::window

PIDLIST_ABSOLUTE SHBrowseForFolderA(BROWSEINFOA* info) {
  if (info == nullptr) return nullptr;
  // No start folder is passed, so the browser opens at its own choice.
  std::optional<std::string> chosen = platform::window::ChooseFolder(
      info->hwndOwner, platform::AnsiToUtf8(info->lpszTitle != nullptr ? info->lpszTitle : ""));
  if (!chosen || chosen->empty()) return nullptr;
  if (info->pszDisplayName != nullptr) {
    std::string_view folder(*chosen);
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    const std::string name = platform::Utf8ToAnsi(folder.substr(folder.find_last_of('/') + 1));
    // Names longer than the buffer are cut at MAX_PATH - 1 characters, and the next line
    // terminates them.
    std::strncpy(info->pszDisplayName, name.c_str(), MAX_PATH - 1);
    info->pszDisplayName[MAX_PATH - 1] = '\0';
  }
  return new ITEMIDLIST{std::move(*chosen)};
}

BOOL SHGetPathFromIDListA(PIDLIST_ABSOLUTE item, char* path) {
  if (path == nullptr) return FALSE;
  // Emptied first so that every FALSE leaves an empty string.
  path[0] = '\0';
  std::string drivePath;
  if (item == nullptr ||
      platform::fs::ToDrivePath(item->systemPath, &drivePath) !=
          platform::fs::ShownPathError::None ||
      drivePath.size() >= MAX_PATH)
    return FALSE;
  std::memcpy(path, drivePath.c_str(), drivePath.size() + 1);
  return TRUE;
}

// The only memory handed out here is a chosen folder.
void CoTaskMemFree(void* memory) { delete static_cast<ITEMIDLIST*>(memory); }

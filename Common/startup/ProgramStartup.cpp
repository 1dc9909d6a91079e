/*
 * Holds the start-up steps the programs share. SplitProgramPath turns a path into '/'-separated
 * folder and name parts. OpenProgramTempFolder walks from the local application-data folder
 * through the temp parent and the program folder, then an optional sub-folder, through
 * MakeRealFolder, so each step below the data home is made or opened as a real folder and never
 * followed through a link. OpenDatedLogs names and installs the run's error and normal logs from
 * one local time. LoadConfigRows builds on LoadCarriedTable, which reads the "CSVRES" resource.
 */
#include "Common/startup/ProgramStartup.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "Common/files/FileHelpers.h"
#include "Common/files/ResourceHelper.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/TableLog.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/paths/DriveTable.h"
#include "platform/os/process/Module.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/text/AnsiText.h"
#include "platform/os/threads/Clock.h"

namespace {

// Passed with each line number to ErrorLine.
constexpr const char* kSource = "Common/ProgramStartup";

// A real folder below one of the user's, made where nothing stands; an error line otherwise.
bool MakeRealFolder(const platform::fs::FolderHandle& parent, const char* name,
                    platform::fs::FolderHandle* folder) {
  constexpr unsigned kFolderMode = 0777;  // less the umask, as every folder the programs make
  // On failure the error text is taken at once, before Stat and the path building can change the
  // last error.
  if (parent.MakeChild(name, kFolderMode, folder)) return true;
  const AString cause = GetLastErrorText();
  const std::string path = platform::fs::FromSystemPath(parent.SystemPath() + "/" + name);
  platform::fs::FolderEntry entry;
  // A link standing in the way gets its own line; any other failure reports its cause.
  if (parent.Stat(name, &entry) && entry.kind == platform::fs::EntryKind::Link)
    ErrorLine(kSource, __LINE__, "OpenProgramTempFolder", "跳过链接: %s", path.c_str());
  else
    ErrorLine(kSource, __LINE__, "OpenProgramTempFolder", "打开目录失败: %s, %s", path.c_str(),
              cause.c_str());
  return false;
}

}  // namespace

ProgramPath SplitProgramPath(const char* path) {
  std::string text = path != nullptr ? path : "";
  // Separators are turned to '/' first, so the single search below finds either kind.
  platform::AnsiSlashes(&text);
  ProgramPath parts;
  parts.path = text.c_str();
  const std::size_t slash = platform::AnsiFindLast(text, '/');
  // For example, "C:/Game/run.exe" gives folder "C:/Game" and name "run.exe", while "run.exe"
  // fills only path.
  if (slash == std::string::npos) return parts;
  parts.folder = text.substr(0, slash).c_str();
  parts.name = text.substr(slash + 1).c_str();
  return parts;
}

ProgramPath OwnProgramPath() { return SplitProgramPath(platform::ModuleFilePath().c_str()); }

AString ProgramTempFolder() {
  std::string folder;
  // A conversion that is not exact gives an empty folder rather than a changed one.
  if (!platform::fs::FromSystemPathExactly(platform::ProgramTempSystemFolder(), &folder))
    return AString();
  return AString(folder.c_str());
}

bool OpenProgramTempFolder(platform::fs::FolderHandle* folder, const char* subFolder) {
  const std::string local = platform::ShellFolderSystemPath(CSIDL_LOCAL_APPDATA);
  platform::fs::FolderHandle data, temp;
  // A data home that is not there yet is made as the desktop makes it: the user's alone.
  if (!data.OpenFollowingLinks(local) &&
      (GetLastError() != ERROR_FILE_NOT_FOUND ||
       !platform::fs::MakeSystemDirectories(local, 0700) || !data.OpenFollowingLinks(local))) {
    const AString cause = GetLastErrorText();
    ErrorLine(kSource, __LINE__, "OpenProgramTempFolder", "打开目录失败: %s, %s",
              platform::fs::FromSystemPath(local).c_str(), cause.c_str());
    return false;
  }
  if (!MakeRealFolder(data, platform::kProgramTempParent, &temp)) return false;
  // Without subFolder the program folder itself is the output; otherwise it is only the parent of
  // the output.
  if (subFolder == nullptr) return MakeRealFolder(temp, platform::kProgramTempFolder, folder);
  platform::fs::FolderHandle program;
  return MakeRealFolder(temp, platform::kProgramTempFolder, &program) &&
         MakeRealFolder(program, subFolder, folder);
}

DatedLogPaths OpenDatedLogs(const char* folder, const char* errorPattern, const char* normalPattern,
                            const char* mode) {
  CreateMultiDirectory(folder);
  std::tm now = {};
  // Both names are formatted from this one now, so the two logs of a run carry the same stamp.
  platform::LocalTime(platform::TimeNow(), &now);
  const auto open = [&](const char* pattern, void (*install)(LogPtr&)) {
    char name[64];
    // The name is cut at 63 characters, and the pattern receives five ints: year, month, day, hour
    // and minute.
    std::snprintf(name, sizeof(name), pattern, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min);
    LogPtr log(new TableLog(folder, name, mode));
    // The error log is installed first, then the normal log.
    install(log);
    AString path;
    path.Format("%s/%s", folder, name);
    return path;
  };
  DatedLogPaths paths;
  paths.errorLog = open(errorPattern, &SetErrorLog);
  paths.normalLog = open(normalPattern, &SetLog);
  return paths;
}

Auto<tBaseTable> LoadCarriedTable(int id, bool* present) {
  DWORD size = 0;
  const void* bytes = CResourceHelper::GetInstance()->LoadResourceData(id, "CSVRES", size);
  // present follows only the resource's existence: a resource that fails to load still sets it
  // true while the table is invalid.
  if (present != nullptr) *present = bytes != nullptr;
  if (bytes == nullptr) return Auto<tBaseTable>();
  return LoadCsvTable(bytes, size);
}

std::unique_ptr<StartConfigList> LoadConfigRows(int id, StartConfigLayout layout, bool* present) {
  Auto<tBaseTable> table = LoadCarriedTable(id, present);
  // An invalid table gives null without building any rows.
  if (!table.valid()) return nullptr;
  return std::make_unique<StartConfigList>(table, layout);
}

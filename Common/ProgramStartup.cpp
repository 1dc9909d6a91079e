/*
 * Start-up helpers that split a program path into folder and name, find the temporary folder, open
 * the error and normal logs named from one local timestamp, and load CSV tables carried as CSVRES
 * resources into tables or StartConfigList rows.
 */
#include "Common/ProgramStartup.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "Common/ResourceHelper.h"
#include "Tabrix/core/FileDataStream.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/TableLog.h"
#include "Tabrix/table/CSVTableLoader.h"
#include "platform/os/AnsiText.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Module.h"
#include "platform/os/ShellFolder.h"

// A null path acts as empty. After AnsiSlashes the last '/' splits the text: "C:/game/run.exe"
// gives folder "C:/game" and name "run.exe"; with no '/' only path is filled.
ProgramPath SplitProgramPath(const char* path) {
  std::string text = path != nullptr ? path : "";
  platform::AnsiSlashes(&text);
  ProgramPath parts;
  parts.path = text.c_str();
  const std::size_t slash = platform::AnsiFindLast(text, '/');
  if (slash == std::string::npos) return parts;
  parts.folder = text.substr(0, slash).c_str();
  parts.name = text.substr(slash + 1).c_str();
  return parts;
}

ProgramPath OwnProgramPath() { return SplitProgramPath(platform::ModuleFilePath().c_str()); }

AString ProgramTempFolder() {
  const std::string folder = platform::ProgramTempSystemFolder();
  if (folder.empty()) return AString();
  return AString(platform::fs::FromSystemPath(folder).c_str());
}

DatedLogPaths OpenDatedLogs(const char* folder, const char* errorPattern, const char* normalPattern,
                            const char* mode) {
  CreateMultiDirectory(folder);
  std::tm now = {};
  platform::LocalTime(platform::TimeNow(), &now);
  // Each pattern receives year, month, day, hour and minute as five ints in that order, and
  // snprintf cuts names longer than 63 bytes. Both logs share the one clock reading taken above.
  const auto open = [&](const char* pattern, void (*install)(LogPtr&)) {
    char name[64];
    std::snprintf(name, sizeof(name), pattern, now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min);
    LogPtr log(new TableLog(folder, name, mode));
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
  // present reports whether the resource exists, even when the table then fails to load.
  if (present != nullptr) *present = bytes != nullptr;
  if (bytes == nullptr) return Auto<tBaseTable>();
  return LoadCsvTable(bytes, size);
}

std::unique_ptr<StartConfigList> LoadConfigRows(int id, StartConfigLayout layout, bool* present) {
  Auto<tBaseTable> table = LoadCarriedTable(id, present);
  if (!table.valid()) return nullptr;
  return std::make_unique<StartConfigList>(table, layout);
}

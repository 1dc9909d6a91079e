#pragma once
// What the start-up of every program does alike: its own path, the temporary folder the
// installer and the uninstaller share, the dated logs of one run and the configuration table
// it carries. Each program calls these in the order its own start-up names.
#include <memory>

#include "Common/settings/StartConfig.h"
#include "Tabrix/core/Auto.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/table/BaseTable.h"
#include "platform/os/files/FolderHandle.h"

// A program's own file: the path with '/' separators, the folder before its last separator
// and the name after it; folder and name stay empty when the path has no separator.
struct ProgramPath {
  AString path;
  AString folder;
  AString name;
};

// Splits an ANSI path given with '\' or '/' separators. A '\' that is the trail byte of a
// double-byte character is part of that character, never a separator.
ProgramPath SplitProgramPath(const char* path);
// The running program's.
ProgramPath OwnProgramPath();

// "~vesk.tmp" under "Temp" of the local application-data folder, '/' separators, held exactly
// (platform::fs::FromSystemPathExactly); empty when that folder cannot be located or held.
AString ProgramTempFolder();
// The same folder held open for writing into it, or with subFolder the folder of that name in
// it, made where they are missing. The local application-data folder is the user's own and may
// be a link; the folders below it must be real ones, so nothing is ever written through a link
// there. False, with an error line saying why, when it cannot be had.
bool OpenProgramTempFolder(platform::fs::FolderHandle* folder, const char* subFolder = nullptr);

// The two logs of one run, opened and installed: the folder is made first, one local time
// ("%.4d%.2d%.2d%.2d%.2d": year, month, day, hour, minute) names both files.
struct DatedLogPaths {
  AString errorLog;
  AString normalLog;
};
DatedLogPaths OpenDatedLogs(const char* folder, const char* errorPattern, const char* normalPattern,
                            const char* mode);

// The table the program carries as its "CSVRES" resource of that id; invalid when the
// resource is missing or does not load. present, when given, tells the two apart.
Auto<tBaseTable> LoadCarriedTable(int id, bool* present = nullptr);
// The configuration rows of that table; null when it does not load.
std::unique_ptr<StartConfigList> LoadConfigRows(int id,
                                                StartConfigLayout layout = StartConfigLayout::kFull,
                                                bool* present = nullptr);

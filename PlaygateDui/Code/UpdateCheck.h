#pragma once
// The game updater's check: the published and installed versions, the module list, the file
// lists of the modules that changed, and from them the files to fetch (the experience set
// first for a fresh install). Lists are saved beside the committed ones until the commit.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <map>
#include <set>
#include <string>
#include <unordered_set>

#include "PlaygateDui/Code/UpdateRun.h"
#include "Tabrix/nicedata/pbVersionInfo.pb.h"

struct UpdateCheckResult {
  std::string published;
  std::string installed;
  bool fresh = false;
  bool unfinished = false;                 // the journal of a cut-off update was found
  std::unordered_set<std::string> listed;  // local Paths of the fetched file lists
  pb::VersionList modules;
  std::set<std::string> changedModules;
  std::set<std::string> experienceModules;
  pb::VersionInfoList experience;
  pb::VersionInfoList remaining;
};

class UpdateCheck {
 public:
  explicit UpdateCheck(UpdateRun& run) : mRun(run) {}

  // The published version and what the game folder holds; false having failed.
  bool ReadVersions(UpdateCheckResult* check);
  // The published module list, saved as "VersionListTemp.pb".
  bool FetchModuleList(UpdateCheckResult* check);
  // The experience list of a fresh install; without it there is no experience set.
  void FetchExperienceList(UpdateCheckResult* check);
  // The file lists of the changed modules and the files they change.
  bool CheckModules(UpdateCheckResult* check);

 private:
  bool checkModule(UpdateCheckResult* check, const pb::VersionDetail& module);
  bool readInstalledModules(std::map<std::string, std::string>* installed);
  // Makes the folder (relative to the game folder) and writes the bytes into it.
  bool saveList(const std::string& folder, const char* fileName, const std::string& bytes,
                UpdateFailure dirFailure, const char* dirText, UpdateFailure saveFailure,
                const char* saveText);
  // One error line naming a list entry that was refused.
  void refuseName(const std::string& name);

  UpdateRun& mRun;
};

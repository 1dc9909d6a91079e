#pragma once
// The folder an installation will hold, judged before anything is made there, and the folders
// the options window makes for it. The folder must be missing, empty or an installation of
// ours whole, and never a protected folder; a folder that cannot be had is named with why.
// What the window made for a start it then refuses goes again.
#include <cstddef>
#include <string>
#include <vector>

#include "Tabrix/core/AutoString.h"
#include "platform/os/paths/ShownPath.h"

// An installation of ours whole (IsOwnInstallation: a mark, and nothing at the top but names
// an installation makes there) or an empty folder. Where no real folder stands it is not judged
// here (true): making the folder refuses it, with why.
bool IsOwnOrEmptyFolder(const char* folder);

// The box refusing a folder (ANSI, links resolved) as the install folder: the heading, the
// folder as shown, and why: the first entries that are not ours, for the user to move, when
// there are any. Empty when it may be taken.
AString InstallFolderRefusal(const char* folder);

// The box for a folder whose links lead where the drive form cannot hold it: shown is that
// folder as a window shows it, why the reason (platform::fs::ResolveFolderLink).
AString UnheldFolderRefusal(const std::string& shown, platform::fs::ShownPathError why);

// The folders made for an install folder, each missing one in turn from the outermost: only
// those this made are ever taken back.
class MadeFolders {
 public:
  // path: ANSI, drive form or absolute. False when a folder of it cannot be had: *refusal (when
  // given) is then the box naming that folder and why; what was made so far stays noted.
  bool Make(const char* path, AString* refusal = nullptr);
  // Removes the folders made, innermost first, each only while empty: one that stays keeps
  // those above it, and the answer is false. Nothing stays noted.
  bool TakeBack();
  // The install folder itself and those above it that were made: the journal takes them over.
  std::size_t count() const { return mMade.size(); }

 private:
  std::vector<std::string> mMade;  // outermost first
};

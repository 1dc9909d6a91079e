#pragma once
// The installer's one worker: writes the programs the installer carries into the install
// folder, unpacks the game archives shipped beside the installer into the game folder, resets
// the settings file to the sales-channel code and registers the uninstaller, posting every
// step to the progress window. Started through the thread registry, one run at a time; a stop
// request ends it at its next step or at the next block of an archive.
// Each step first notes in the install folder's journal what it is about to make; nothing that
// was there before is noted, so a file it replaces, or what goes into a folder that was there,
// stays. The settings file alone, which the run resets, is kept: a run taken back puts the
// earlier one back. A failed or stopped run takes back what the journal names, and only then makes
// its last post (the failure, or kInstallClose after a stop), so a window that ends at that post
// never ends the program midway. A run that cannot hold the journal (another run's, damaged, or not
// to be made) makes and takes back nothing; one cut off by a kill is settled by the next run into
// the folder. The uninstall entry is written before the journal commits, which completes the
// installation: a failed entry takes the run back, and puts back the entry as it stood.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/threads/BaseThread.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/system/WinTypes.h"

class InstallJournal;
class ZlibHelper;

namespace platform::fs {
class FolderHandle;
}  // namespace platform::fs

class InstallThread final : public BaseThread {
 public:
  // installFolder: as the user chose it ("D:\Morvane"); installerFolder: the folder of the
  // installer and its archives, '/' separators, no trailing one; localPath: the game folder's
  // name under the install folder (empty when no configuration row was found). journal: the
  // install folder's, held since the options window noted the folder in it; null: the run
  // takes it itself.
  InstallThread(HWND window, const char* installFolder, const char* installerFolder,
                const char* localPath, const char* channelCode,
                std::shared_ptr<InstallJournal> journal = nullptr);

  // A run started while an earlier one is still ending (a stopped installation unpacking its
  // last block) first waits for it: both would write the same folders.
  void Run() override;
  // Returns once no installation is running (a thread not yet in its run is not waited for).
  static void WaitForRun();

  // Bytes written: the resource's whole size, or 0 when the file was not written completely
  // (also for a missing or empty resource, or an existing file without overwrite). The file
  // replaces the old one at once, which stays whole until then; EXERES files are executable.
  int64_t ExtractResourceToFile(int id, const char* type, const char* path, bool overwrite);
  // The unpacking progress of the current archive (0..1): at most one post a clock second.
  void OnExtractProgress(double ratio);
  void OnExtractFile(const char* name);

  // The per-user uninstall entry; false, logged, when a value could not be written.
  bool RegisterUninstall();
  // "%d.%d.%d.%d" of a file's fixed version; false when it has none.
  static bool GetFileVersion(const char* path, AString* version);

  // The longest path, in the form the installation holds it, of what a run into the folder
  // makes: the uninstaller's, or item ('/' separators, as ZlibHelper::GetLongestName gives it)
  // in the game folder localPath when longer. One of MAX_PATH or more cannot be made.
  static AString LongestPathMade(const char* installFolder, const char* localPath = "",
                                 std::string_view item = {});
  // The box for a folder too long for LongestPathMade, followed by the folder.
  static constexpr const char* kTooLongText = "无效路径, 安装路径过长, 请选择较短的路径";

  // The box for the first mount point (a bind mount of the same file system too, a file bound
  // in place) where a run into the folder writes: the programs and the icon, the settings'
  // folder and file, the uninstaller's and, when it unpacks, the game folder localPath and the
  // archives' top names in it (kernel names). Empty when there is none; what is missing is none
  // (the run makes it), and what else stands in the way the run's own step reports.
  static AString MountPointRefusal(const char* installFolder, const char* localPath, bool unpacks,
                                   const std::vector<std::string>& topNames = {});

  // The installer's archives beside it: regular files named "Morvan_Game_*" (any case),
  // sorted by name.
  static std::vector<std::string> ListArchives(const char* installerFolder);

 private:
  // A step answers false when the run must end (its failure kept for the run's last post).
  bool Install(InstallJournal& journal);
  // ExtractResourceToFile into a folder the journal opened, never through a link.
  int64_t WriteResource(int id, const char* type, const platform::fs::FolderHandle& folder,
                        const char* name);
  // Refuses a mount point where the run writes (MountPointRefusal) before it writes anything.
  bool RefuseMountPoints(const std::vector<std::unique_ptr<ZlibHelper>>& helpers);
  bool InstallPrograms(InstallJournal& journal);
  // Reads every archive's headers, and refuses an install folder too long for their longest
  // item, before the run makes anything.
  bool ReadArchives(const std::vector<std::string>& archives, const AString& library,
                    std::vector<std::unique_ptr<ZlibHelper>>* helpers);
  bool UnpackArchives(const std::vector<std::string>& archives,
                      const std::vector<std::unique_ptr<ZlibHelper>>& helpers,
                      InstallJournal& journal);
  bool UnpackArchive(const std::string& name, ZlibHelper& helper, const AString& gameFolder,
                     InstallJournal& journal);
  bool WriteSettings(InstallJournal& journal);
  // Logs the failure and keeps it to be posted once the run's files are taken back.
  bool Fail(const char* text);
  // The same, the box naming the path that could not be made; cause: the system's, or null.
  bool FailAt(const char* text, const AString& path, const char* cause = nullptr);
  // The same for a path in its shown form already (platform::fs::ToShownSystemPath).
  bool FailShown(const char* text, const std::string& shown, const char* cause = nullptr);

  void PostStatusText(const char* text);
  void PostProgress(int64_t maximum, int64_t value);
  void PostFinished();
  void PostFailure(const char* text);
  void Post(WPARAM code, LPARAM record);

  HWND mWindow;
  AString mInstallFolder;
  AString mInstallerFolder;
  AString mLocalPath;
  AString mChannelCode;
  std::shared_ptr<InstallJournal> mJournal;
  AString mFailure;
  int64_t mLauncherSize = 0;
  int64_t mLastProgressSecond = 0;
  double mShare = 0;
  double mBase = 0;
};

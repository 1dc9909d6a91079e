#pragma once
// The uninstall window: it asks to confirm, refuses while the game or the launcher runs, then
// removes the installation on a worker thread (every file below the install folder but the
// uninstaller's own open logs, the shortcuts, the installation's three registry keys and the
// start page's cookies) while a progress bar with a glow follows it, and ends on a done
// screen. The removal thread never touches a control; the two share only the progress value,
// under a process-wide lock.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/StartConfig.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/FolderHandle.h"
#include "platform/os/Handle.h"
#include "platform/os/Registry.h"
#include "platform/os/TreeWalker.h"
#include "platform/os/WinTypes.h"
#include "uninstaller/MfcDuiFrameWnd.h"

class CButtonUI;
class CProgressUI;

class CUninstallWnd : public CMfcDuiFrameWnd {
 public:
  CUninstallWnd();
  // Waits for a removal still running: its files must not be cut off half-way.
  ~CUninstallWnd() override;

  // The folder to remove, with its trailing '\'.
  void SetInstallFolder(const char* folder) { mInstallFolder = folder; }
  const AString& GetInstallFolder() const { return mInstallFolder; }
  // A file this process keeps open (its logs): the removal leaves it, as Windows would.
  void KeepOpenFile(const char* path);

  // The window's start: the configuration table (CSVRES 234), the version type from the
  // installation's "OptSet.ini" and, with a row for it, the report address, platform id and
  // channel code. False when the table did not load or the version type is unknown.
  bool InitConfig();
  bool LoadConfigTable();
  // The channel code of the installation's settings file.
  AString ReadTgCode();
  int GetVersionType() const { return mVersionType; }
  // The row of the version type; null without one.
  const StartConfigRow* GetConfigRow() const;

  std::string GetSkinFile() override { return "UnInstallUI.xml"; }
  // The configuration, the controls, the corners, the glow; report 17.
  void InitWindow() override;
  void Notify(TNotifyUI& msg) override;

  // The confirm button's action: the folder guard, then the game and the launcher must not
  // run (the message box otherwise), then the removal thread starts. True when it started;
  // the window then shows its removing screen and follows the progress.
  bool StartUninstall();
  // Game (without a path: its window class "UnityWndClass") or launcher (a process started
  // from exactly that file) running.
  bool IsProcessRunning(const char* name, const char* path);

  static unsigned UninstallThreadProc(void* window);
  // The removal, in order: the folder guard, the uninstall entry read (report 18), the file
  // count, the folder tree, the shortcuts, the registry keys, the start page's cookies, and
  // only then progress 100.
  void DoUninstall(AString folder);
  // Files below the folder that the removal will delete (links, FIFOs and sockets count as
  // files; the kept open files and whatever lies on another mount do not), added to count.
  int CountFiles(const char* folder, int& count);
  // Deletes everything below the folder but the two files the folder guard knows an
  // installation by ("Playgate.exe" and "uninstall/uninstall.exe", with their folder): they
  // and the folder itself go last, after the uninstall entry. Nothing is followed through a
  // link, no mount point (a bind mount included) is entered or deleted through, and each
  // file that stays is an error line. True when nothing stayed.
  bool DeleteFolderTree(const char* folder);
  // The three "Morvane" shortcuts, then the product's and the publisher's menu folders when
  // that left them empty.
  void DeleteShortcuts();
  // The uninstaller's menu entry, then the menu folders as above. The removal's last step
  // before the install marks: until then the menu starts a run that finishes a cut-short one.
  void DeleteUninstallerShortcut();
  // The key and all below it; the Windows error code (the opening's when it cannot be opened).
  LSTATUS DeleteRegKeyTree(HKEY root, const char* subKey);
  // Expires every cookie the start page's address sees, for its host alone and for the host's
  // parent domains of two or more labels.
  void DeleteStartPageCookies();
  // What the start page stored besides its cookies (local storage, databases, the web view's
  // cache): the web view's store folder and all below it.
  void DeleteWebViewData();

  // Percent removed, 0 to 100; 100 only once every step has ended.
  int GetProgress() const;
  // Whether the removal thread runs.
  bool IsRemoving() const { return mRemoving.load(); }
  // Waits for the removal thread to end (at once when none runs).
  void WaitForRemoval();

  // Closing (the close and cancel buttons, WM_CLOSE): posts WM_UNINSTALL_QUIT to the window.
  void AskToClose();
  // WM_UNINSTALL_QUIT reached the window: true when the loop may end now. While the removal
  // runs (or has ended but the window has not shown it yet) the close waits and false comes
  // back; the quit is posted again once FinishUninstall has run, or at once when the removal
  // stops short.
  bool OnUninstallQuit();
  // The window saw progress 100: the done screen, report 19 (once), then the close asked for
  // meanwhile.
  void FinishUninstall();

  // The glow's rectangle over the progress bar (left, top, width W, height H) at progress p,
  // for a glow of at most g x h; empty while the fill is shorter than the glow's margins.
  struct GlowPlacement {
    int left, top, right, bottom;
    bool placed;  // false: the glow keeps its last rectangle
  };
  static GlowPlacement PlaceGlow(int barLeft, int barTop, int barWidth, int barHeight,
                                 int glowWidth, int glowHeight, int progress);

 protected:
  int OnCreate() override;
  void OnClose() override;
  // Timer 100: the bar and the glow follow the progress; at 100 the done screen.
  void OnTimer(UINT_PTR id) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void _showRemovingScreen();
  void _placeGlow(int progress);
  void _removalStoppedShort();
  void _setProgress(int progress);
  void _removalEnded(bool completed);
  // Whether an entry is one the caller leaves to a later step; path as the tree walk names it.
  using MarkRule = bool (*)(const platform::fs::FolderEntry& entry, std::string_view path);
  bool _keptOpen(const platform::fs::FolderEntry& entry) const;
  // The files the folder guard knows an installation by, below the install folder.
  static bool _isInstallMark(const platform::fs::FolderEntry& entry, std::string_view path);
  // Deletes what it walks on that mount, but the kept open files and the marks; counted: each
  // file moves the progress.
  platform::fs::TreeWalker _removalWalker(unsigned long long mount, bool counted, MarkRule marks);
  static void _logStop(const platform::fs::FolderHandle& folder, const std::string& name,
                       platform::fs::TreeStop why);
  bool _deleteFile(const platform::fs::FolderHandle& folder, bool counted,
                   const platform::fs::FolderEntry& entry);
  bool _deleteInstallMarks(const char* folder);
  // Deleted as it stands (its mode never changed: it may have other names), or moved aside to
  // "._bak_" and deleted there; a missing entry counts as deleted.
  bool _forceDeleteEntry(const platform::fs::FolderHandle& folder, const std::string& name);
  // The same for a shortcut, with an error line when it stays.
  void _deleteShortcut(const platform::fs::FolderHandle& folder, const std::string& entry);
  void _fileDeleted();
  void _readUninstallEntry();
  void _deleteMenuEntry(const char* programs, const char* name);
  // A folder of the user's own at a kernel path, links followed; a missing one is nothing to
  // remove, any other failure an error line.
  static bool _openUserFolder(const std::string& path, platform::fs::FolderHandle* folder,
                              const char* caller);
  // A real folder below one; a link in its place is a step skipped for safety, and its error
  // line says so.
  static bool _openOwnFolder(const platform::fs::FolderHandle& parent, const std::string& name,
                             platform::fs::FolderHandle* folder, const char* caller);

  AString mInstallFolder;
  CButtonUI* mUninstallButton = nullptr;
  CButtonUI* mThinkButton = nullptr;
  CProgressUI* mProgressBar = nullptr;
  CControlUI* mGlow = nullptr;
  CButtonUI* mCloseButton = nullptr;
  HWND mRemovalWindow = nullptr;  // the window, as the removal thread reaches it
  int mProgress = 0;              // under the process-wide progress lock
  int mVersionType = -1;
  HANDLE mThread = nullptr;
  int mFileTotal = 0;
  int mDeleted = 0;                          // the removal thread's own
  platform::fs::EntryIdentity mInstallRoot;  // the folder DeleteFolderTree deleted from
  std::unique_ptr<StartConfigList> mConfigRows;
  std::vector<platform::fs::EntryIdentity> mKeptFiles;
  std::atomic<bool> mRemoving{false};
  std::atomic<bool> mCompleted{false};
  std::atomic<bool> mClosePending{false};
  std::atomic<bool> mFinished{false};
  std::atomic<bool> mRefused{false};  // the removal found the folder no installation
};

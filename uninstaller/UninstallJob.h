#pragma once
// The uninstaller's one worker: removes an installation on a thread of its own (every entry at
// the top of the install folder that bears a name an installation makes there, with all below
// it, but the uninstaller's own open logs; the shortcuts, the installation's three registry
// keys, the start page's cookies and what the web view stored)
// and posts how far it got to the window that started it with WM_UNINSTALL_REPORT. It never
// touches a window. Unlike the registry's jobs (BaseThread) it is neither paused nor stopped:
// a removal cut off half-way would leave an installation without its uninstaller's entry, so
// whoever ends the program waits for it (Wait, or the destructor).
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "Common/files/InstallationFolder.h"
#include "Common/settings/StartConfig.h"
#include "Common/threads/WindowMessages.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/files/TreeWalker.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/system/WinTypes.h"
#include "platform/os/threads/Handle.h"

// What the job posts with WM_UNINSTALL_REPORT: wParam the code, lParam a value (no record).
enum UninstallReportCode : WPARAM {
  kUninstallProgress = 1,    // lParam: percent removed, 0 to 99; each new value once, rising
  kUninstallFinished = 2,    // lParam: 0; every step has ended (progress 100). The last post.
  kUninstallRefused = 3,     // lParam: 0; the folder was no installation when the thread looked
                             // again: nothing was removed. The last post.
  kUninstallIncomplete = 4,  // lParam: 0; something of the installation stayed
                             // (GetLeftovers says what and how far the removal got). The last
                             // post.
};

// Where a removal that stopped short stopped, which tells what stays besides what it names.
enum class UninstallStop {
  kFiles,  // at the installation's files: its entry, shortcuts and keys stay with it whole
  kEntry,  // at the uninstall entry: the files but the launcher, its icon and the uninstaller
           // went, and the shortcuts with them
  kMarks,  // at the launcher, its icon, the uninstaller or the folder: the rest went, all but
           // the uninstaller's menu entry, which starts the run that finishes it
};

// How a start ended: only kStarted leaves a thread running.
enum class UninstallStart {
  kStarted,
  kBusy,            // a removal runs or has completed: one per job
  kNoInstallation,  // the folder guard refused the folder (logged)
  kStillRunning,    // the game or the launcher runs
  kNoThread,        // the thread could not start (logged)
};

class UninstallJob {
 public:
  explicit UninstallJob(const char* installFolder = "");
  UninstallJob(const UninstallJob&) = delete;
  UninstallJob& operator=(const UninstallJob&) = delete;
  // Waits for a removal still running: its files must not be cut off half-way.
  ~UninstallJob();

  // The folder to remove, with its trailing '\'. Not while the thread runs.
  void SetInstallFolder(const char* folder) { mInstallFolder = folder; }
  const AString& GetInstallFolder() const { return mInstallFolder; }
  // A file this process keeps open (its logs): the removal leaves it, as Windows would.
  void KeepOpenFile(const char* path);
  // What the removal takes from the configuration row, copied: the game folder the game check
  // looks in and the start page whose cookies go. Null: the game is known by its window only
  // and the cookies stay. Not while the thread runs.
  void SetConfigRow(const StartConfigRow* row);

  // The confirm's checks, then the thread: the folder guard, then the game and the launcher must
  // not run. The row as SetConfigRow takes it; the reports go to the window (null: nowhere).
  UninstallStart StartUninstall(HWND window, const StartConfigRow* row);
  // Game (without a path: its window class "UnityWndClass") or launcher (a process started
  // from exactly that file) running.
  static bool IsProcessRunning(const char* name, const char* path);

  static unsigned UninstallThreadProc(void* job);
  // The removal, in order: the folder guard, the uninstall entry read (report 18), the file
  // count, the folder tree, the shortcuts, then, unless the uninstall entry names another
  // installation that stays, the registry keys, the start page's cookies, the web view's store
  // and the entry; the marks, the uninstaller's menu entry, and only then progress 100. A file of
  // the installation or the entry that stays ends it there: what is left is still an installation,
  // found and started as before, and the next run finishes it.
  void DoUninstall(AString folder);

  // An entry of the installation that stayed: its path as the user finds it (ANSI; the
  // registry store's path for the uninstall entry), and why.
  struct Leftover {
    std::string path;
    std::string cause;
  };
  // The first ones are listed for the user; how many stayed in all is counted.
  static constexpr std::size_t kMaxListedLeftovers = 20;
  // What the last removal did and could not do. Read once the job has ended.
  struct Leftovers {
    int count = 0;                 // entries of the installation that stayed, shortcuts too
    std::vector<Leftover> listed;  // the first kMaxListedLeftovers of them, in that order
    UninstallStop stop = UninstallStop::kFiles;
    int deletedFiles = 0;   // files of the installation the removal deleted
    int shortcutsLeft = 0;  // shortcuts (the menu's, the desktop's...) that stayed
    // The uninstall entry names another installation: it, the keys, the start page's data and
    // the shortcuts that do not start this one stay with that one, in otherFolder (as the user
    // finds it).
    bool entryKept = false;
    std::string otherFolder;
    int shortcutsKept = 0;  // shortcuts kept so
    std::string folder;     // the install folder as the user finds it
    ForeignEntries kept;    // what stays at its top that is no installation's
  };
  const Leftovers& GetLeftovers() const { return mLeftovers; }
  // Files below the folder that the removal will delete (links, FIFOs and sockets count as
  // files; the kept open files, what lies on another mount and the entries at the top that
  // bear no name of an installation do not), added to count.
  int CountFiles(const char* folder, int& count);
  // Deletes, of the entries at the top of the folder that bear names an installation makes
  // there (IsInstallationTopName), everything but the two files the folder guard knows an
  // installation by ("Playgate.exe" and "uninstall/uninstall.exe", with their folder) and the
  // launcher's icon, which the entries show: they and the folder itself (only once empty) go
  // last, after the uninstall entry. Any other entry at the top is the user's and stays, and
  // the folder with it. Nothing is followed through a link, no mount point (a bind mount
  // included) is entered or deleted through, and each entry that stays is an error line. True
  // when nothing of the installation stayed (what lies on another mount is not its own, and
  // the kept open files stay by design).
  bool DeleteFolderTree(const char* folder);
  // The three "Morvane" shortcuts, then the product's and the publisher's menu folders when
  // that left them empty. A shortcut that stays is a leftover.
  void DeleteShortcuts();
  // The uninstaller's menu entry, then the menu folders as above. The removal's last step,
  // after the install marks: until then the menu starts a run that finishes a cut-short one.
  void DeleteUninstallerShortcut();
  // The key and all below it; the Windows error code (the opening's when it cannot be opened).
  static LSTATUS DeleteRegKeyTree(HKEY root, const char* subKey);
  // Expires every cookie the start page's address sees (UninstallCookies.h); nothing without
  // a row.
  void DeleteStartPageCookies();
  // What the start page stored besides its cookies (local storage, databases, the web view's
  // cache): the web view's store folder and all below it.
  void DeleteWebViewData();

  // Percent removed, 0 to 100; 100 only once every step has ended.
  int GetProgress() const { return mProgress.load(); }
  // Whether the thread runs its removal.
  bool IsRunning() const { return mRunning.load(); }
  // Waits for the thread to end (at once when none runs).
  void Wait();

 private:
  void _ended(WPARAM code);
  void _post(WPARAM code, LPARAM value);
  // Whether an entry is one the walk leaves, to a later step or for good; path as the tree walk
  // names it.
  using MarkRule = bool (*)(const platform::fs::FolderEntry& entry, std::string_view path);
  bool _keptOpen(const platform::fs::FolderEntry& entry) const;
  // An entry at the top of the install folder that bears no name an installation makes there.
  static bool _isForeign(std::string_view path);
  // The files the folder guard knows an installation by, below the install folder.
  static bool _isInstallMark(const platform::fs::FolderEntry& entry, std::string_view path);
  // Those and the launcher's icon, which the entries kept with them show.
  static bool _goesLast(const platform::fs::FolderEntry& entry, std::string_view path);
  // Deletes what it walks on that mount, but the kept open files and the marks; counted: the
  // installation's own files, each of which moves the progress and is a leftover if it stays.
  platform::fs::TreeWalker _removalWalker(unsigned long long mount, bool counted, MarkRule marks);
  void _logStop(const platform::fs::FolderHandle& folder, const std::string& name,
                platform::fs::TreeStop why, bool counted);
  bool _deleteFile(const platform::fs::FolderHandle& folder, bool counted,
                   const platform::fs::FolderEntry& entry);
  // An entry of the installation that stayed, by its kernel path or its folder's drive form;
  // cause as ErrorText gives it (ANSI).
  void _noteLeftover(const std::string& systemPath, const std::string& cause);
  void _noteLeftover(const char* folder, const std::string& cause);
  // True when neither mark nor the icon is left; the folder itself goes when nothing else
  // holds it.
  bool _deleteInstallMarks(const char* folder);
  // One of the installation's keys under HKEY_CURRENT_USER and all below it: true when it is
  // gone (a missing one too); otherwise an error line, and why in *cause (ANSI) when asked.
  static bool _deleteKey(const char* subKey, std::string* cause);
  // Whether the uninstall entry is this installation's to remove: it names this folder, or no
  // installation at all. One naming another installation stays with it; that folder goes into
  // the leftovers.
  bool _entryIsOurs(const char* folder);
  // The removal stopped there with something of the installation left (GetLeftovers).
  void _endIncomplete(const char* folder, UninstallStop stop);
  // What stays at the folder's top that is the user's, for the end's box.
  void _noteKept(const char* folder);
  // Whether the shortcut starts a program in the folder removed (mInstallRootPath).
  bool _startsThisInstallation(const platform::fs::FolderHandle& folder,
                               const std::string& entry) const;
  // A shortcut's entry, with an error line and a leftover when it stays; the temporaries a
  // writer of it that was killed left beside it go first, so no run cut short after it leaves
  // them. With the entry kept for another installation, only one that starts this one goes.
  void _deleteShortcut(const platform::fs::FolderHandle& folder, const std::string& entry);
  void _fileDeleted();
  static void _readUninstallEntry();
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
  std::vector<platform::fs::EntryIdentity> mKeptFiles;
  bool mHasRow = false;
  std::string mGameFolder;  // the row's game folder below the install folder, ANSI
  std::string mStartPage;   // the row's start page address, ANSI
  HWND mWindow = nullptr;   // where the reports go; set before the thread starts
  HANDLE mThread = nullptr;
  // The thread's own: the files counted and deleted, the percent posted last.
  int mFileTotal = 0;
  int mDeleted = 0;
  int mPosted = -1;
  platform::fs::EntryIdentity mInstallRoot;  // the folder DeleteFolderTree deleted from
  std::string mInstallRootPath;              // and its kernel path, links resolved
  Leftovers mLeftovers;
  std::atomic<int> mProgress{0};
  std::atomic<bool> mRunning{false};
  std::atomic<bool> mCompleted{false};
};

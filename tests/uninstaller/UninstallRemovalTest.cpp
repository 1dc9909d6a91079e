// The removal job on real folders of a temporary user: what goes (files, links as links, special
// files, shortcuts, the installation's registry keys) and what stays (the uninstaller's open
// logs, whatever links point to, mounts inside, other keys), the progress it posts; and the
// window's confirm: its refusals while the launcher or the game runs.
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Common/files/InstallNames.h"
#include "Common/reports/PlaygateActionReport.h"
#include "OutfitterDui/InstallShortcuts.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/text/CodePage.h"
#include "platform/os/threads/Thread.h"
#include "platform/window/WinUser.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/Unprivileged.h"
#include "tests/uninstaller/UninstallFixture.h"
#include "uninstaller/UninstallFolder.h"
#include "uninstaller/UninstallJob.h"
#include "uninstaller/UninstallWnd.h"

namespace {

namespace fs = std::filesystem;
using testing_support::PathPresent;
using testing_support::ReadFile;
using testing_support::WriteFile;
using uninstall_test::Listing;
using uninstall_test::MakeKey;
using uninstall_test::RegistryKeyExists;

constexpr auto kBound = std::chrono::seconds(30);

// A window that keeps what a job posts to it, in order.
class ReportWindow {
 public:
  struct Report {
    WPARAM code;
    LPARAM value;
  };

  // In the body: WM_CREATE already reaches the procedure, which needs every member.
  ReportWindow() { hwnd_ = platform::window::CreateHeadlessWindow(&Procedure, this); }
  ~ReportWindow() { DestroyWindow(hwnd_); }
  ReportWindow(const ReportWindow&) = delete;
  ReportWindow& operator=(const ReportWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  // Runs the thread's messages until the job's last report (no progress) came.
  const std::vector<Report>& UntilTheEnd() {
    EXPECT_TRUE(platform::window::PumpMessages(
        [this] { return !reports_.empty() && reports_.back().code != kUninstallProgress; },
        kBound));
    return reports_;
  }

 private:
  static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ReportWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self != nullptr && message == WM_UNINSTALL_REPORT)
      self->reports_.push_back({wParam, lParam});
    return 0;
  }

  HWND hwnd_ = nullptr;
  std::vector<Report> reports_;
};

// Where an installation's removal stops short, and what holds it: a file below the install
// folder that cannot go, or a registry store that cannot be written.
struct Holdout {
  const char* label;
  bool ownedByRoot;    // the install folder and all in it; the removal runs as a user
  const char* held;    // a file that cannot go, below the install folder
  bool readOnlyStore;  // the registry store's folder without write rights
  UninstallStop stop;
};

class UninstallRemovalTest : public uninstall_test::UninstallFixture {
 protected:
  // The uninstaller's two logs, open in the installation's "Log" folder while it removes.
  void OpenLogs(UninstallJob& job) {
    fs::create_directories(Installed("Log"));
    for (const char* name :
         {"Log/uninstall_202401020304.log", "Log/uninstallError_202401020304.log"}) {
      WriteFile(Installed(name), "log");
      job.KeepOpenFile(Installed(name).c_str());
    }
  }

  bool Logged(const std::vector<std::string>& lines, const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }

  // Removes the installation with the holdout, checks what stays, then that the next run
  // removes the rest.
  void ExpectTheNextRunFinishes(const Holdout& c);
};

TEST_F(UninstallRemovalTest, AnInstallationIsRemovedAndNothingElse) {
  Install();
  UseConfigRow();
  testing_support::TempDir outside;
  WriteFile(outside.file("keep.txt"), "outside");
  fs::create_directories(Installed("Trunk/Empty"));
  fs::create_directories(Installed("Trunk/Deep/Deeper/Deepest"));
  WriteFile(Installed("Trunk/Deep/Deeper/Deepest/x.dat"), "x");
  WriteFile(Installed("Trunk/ReadOnly.dat"), "r");
  ASSERT_EQ(::chmod(Installed("Trunk/ReadOnly.dat").c_str(), 0444), 0);
  fs::create_directory_symlink(outside.path(), Installed("Trunk/ToOutsideFolder"));
  fs::create_symlink(outside.file("keep.txt"), Installed("Trunk/ToOutsideFile"));
  ASSERT_EQ(::mkfifo(Installed("Trunk/pipe").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  fs::create_directories(Installed("Log"));
  // Short: a socket path has 108 bytes at most.
  const std::string socketPath = Installed("Log/s");
  ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  WriteFile(Installed(reinterpret_cast<const char*>(u8"Trunk/\U0001F600.txt")), "no GBK name");
  // A file held elsewhere goes aside to "._bak_" (an old side file there is replaced).
  WriteFile(Installed("Trunk/Data/busy.pak"), "busy");
  WriteFile(Installed("Trunk/Data/busy.pak._bak_"), "old side file");
  using platform::fs::FileFault;
  testing_support::ScopedFileFault fault([&](FileFault kind, const std::string& path) {
    return kind == FileFault::Delete && path == Installed("Trunk/Data/busy.pak");
  });
  MakeKey("Software\\Game\\Game\\Sub\\Leaf");
  MakeKey("Software\\Game\\GameOther");
  MakeKey("Software\\RUzar\\RUzar");
  MakeKey("Software\\Other");
  WriteFile(Home(".local/share/applications/Other.desktop"), "other");
  ASSERT_TRUE(PathPresent(Home("Desktop/Morvane.desktop")));
  ASSERT_TRUE(PathPresent(Home(".local/share/applications/" +
                               testing_support::U8(u8"Brannoc游戏/Morvane/卸载Morvane.desktop"))));

  // The window's configuration: the report address and the row the job takes.
  CUninstallWnd window;
  window.SetInstallFolder(kFolder);
  window.InitConfig();
  UninstallJob job(kFolder);
  OpenLogs(job);
  testing_support::CapturedLogs logs;
  ASSERT_EQ(job.StartUninstall(nullptr, window.GetConfigRow()), UninstallStart::kStarted);
  job.Wait();
  ::close(sock);

  EXPECT_EQ(job.GetProgress(), 100);
  EXPECT_FALSE(job.IsRunning());
  EXPECT_EQ(Listing(Installed()),
            (std::vector<std::string>{"Log", "Log/uninstallError_202401020304.log",
                                      "Log/uninstall_202401020304.log"}));
  EXPECT_EQ(ReadFile(outside.file("keep.txt")), "outside");
  EXPECT_EQ(Listing(outside.path()), std::vector<std::string>{"keep.txt"});

  // Shortcuts go, the uninstaller's menu entry with them, and the menu folders they leave
  // empty; other entries stay.
  EXPECT_FALSE(PathPresent(Home("Desktop/Morvane.desktop")));
  EXPECT_FALSE(PathPresent(Home(".config/autostart/Morvane.desktop")));
  EXPECT_EQ(Listing(Home(".local/share/applications")), std::vector<std::string>{"Other.desktop"});
  // The three key trees go, their neighbours and parents stay.
  EXPECT_FALSE(RegistryKeyExists("Software\\Game\\Game"));
  EXPECT_FALSE(RegistryKeyExists("Software\\RUzar\\RUzar"));
  EXPECT_FALSE(RegistryKeyExists(kUninstallKey));
  EXPECT_TRUE(RegistryKeyExists("Software\\Game\\GameOther"));
  EXPECT_TRUE(RegistryKeyExists("Software\\RUzar"));
  EXPECT_TRUE(RegistryKeyExists("Software\\Other"));
  EXPECT_TRUE(RegistryKeyExists("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"));
  EXPECT_TRUE(logs.errors().empty()) << logs.errors()[0];
  EXPECT_EQ(job.GetLeftovers().count, 0);
  EXPECT_EQ(ReportCodes(), std::vector<std::string>{"18"});
}

// Only what an installation makes at the top of its folder goes: the user's files and folders
// beside it stay, the folder with them, uncounted by the progress; the end names them. What the
// programs' writers leave beside their own files goes with the installation.
TEST_F(UninstallRemovalTest, WhatTheUserKeepsBesideTheInstallationStays) {
  Install();
  UseConfigRow();
  for (const char* ours : {"Playgate.png", "Playgate.exe._down_", "DLBT.dll._bak_", "dlmode.ini",
                           "dlmode.ini._tmp_Ab3dE9", "GameAssist.log", "GameRatioReg.log",
                           "Dump/Playgate.exe_dump.dmp", "OutfitterInstalling.txt"}) {
    fs::create_directories(fs::path(Installed(ours)).parent_path());
    WriteFile(Installed(ours), "ours");
  }
  const std::vector<std::string> users = {"Photos", "Photos/a.jpg",    "Playgate.exe.txt",
                                          "Trunk2", "Trunk2/save.dat", "notes.txt"};
  for (const std::string& entry : users)
    if (entry.find('.') == std::string::npos) fs::create_directories(Installed(entry));
    else WriteFile(Installed(entry), "the user's");
  int ours = 0;
  UninstallJob job(kFolder);
  OpenLogs(job);
  job.CountFiles(kFolder, ours);
  EXPECT_EQ(ours, 16);  // the user's three files are not the removal's to count
  ReportWindow reports;
  CUninstallWnd window;
  window.SetInstallFolder(kFolder);
  window.InitConfig();
  testing_support::CapturedLogs logs;
  ASSERT_EQ(job.StartUninstall(reports.hwnd(), window.GetConfigRow()), UninstallStart::kStarted);
  EXPECT_EQ(reports.UntilTheEnd().back().code, kUninstallFinished);
  job.Wait();

  std::vector<std::string> left = {"Log", "Log/uninstallError_202401020304.log",
                                   "Log/uninstall_202401020304.log"};
  left.insert(left.end(), users.begin(), users.end());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Listing(Installed()), left);
  EXPECT_EQ(ReadFile(Installed("notes.txt")), "the user's");
  const UninstallJob::Leftovers& end = job.GetLeftovers();
  EXPECT_EQ(end.count, 0);
  EXPECT_EQ(end.kept.count, 4u);
  EXPECT_EQ(end.kept.first, (std::vector<std::string>{"Photos", "Playgate.exe.txt", "Trunk2"}));
  EXPECT_EQ(end.folder, Installed());
  EXPECT_FALSE(RegistryKeyExists(kUninstallKey));
  EXPECT_FALSE(PathPresent(Home("Desktop/Morvane.desktop")));
  EXPECT_TRUE(logs.errors().empty()) << logs.errors()[0];
}

// The uninstall entry goes with the installation it names, or when it names none; one naming
// another installation stays with it, as do that installation's files, the keys and the
// shortcuts that start it. Shortcuts that start this installation go whichever the entry names.
TEST_F(UninstallRemovalTest, AnEntryNamingAnotherInstallationStaysWithIt) {
  const struct {
    const char* what;
    const char* named;   // below "d"
    bool other;          // an installation stands there
    bool shortcutsOfIt;  // the shortcuts start it, not this installation
    bool entryStays;
  } cases[] = {
      {"this installation", "Morvane", true, false, false},
      {"another installation", "Second", true, true, true},
      {"another installation, the shortcuts this one's", "Second", true, false, true},
      {"a folder without one", "Second", false, false, false},
      {"a missing folder", "Gone", false, false, false},
  };
  const std::string menu =
      ".local/share/applications/" + testing_support::U8(u8"Brannoc游戏/Morvane/");
  const std::vector<std::string> shortcuts = {
      Home("Desktop/Morvane.desktop"), Home(".config/autostart/Morvane.desktop"),
      Home(menu + "Morvane.desktop"), Home(menu + testing_support::U8(u8"卸载Morvane.desktop"))};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Installed());
    fs::remove_all(Home("d/Second"));
    Install();
    fs::create_directories(Home("d/Second/Trunk"));
    if (c.other) WriteFile(Home("d/Second/Playgate.exe"), "another launcher");
    if (c.shortcutsOfIt) {
      fs::create_directories(Home("d/Second/uninstall"));
      WriteFile(Home("d/Second/uninstall/uninstall.exe"), "another uninstaller");
      ASSERT_TRUE(CreateInstallShortcuts("D:\\Second", true, false, true).empty());
    }
    SetInstallLocation(REG_SZ, std::string("D:\\") + c.named + '\0');
    MakeKey("Software\\Game\\Game");
    UninstallJob job(kFolder);
    ASSERT_EQ(job.StartUninstall(nullptr, nullptr), UninstallStart::kStarted);
    job.Wait();
    EXPECT_EQ(job.GetProgress(), 100);
    EXPECT_FALSE(PathPresent(Installed()));
    const UninstallJob::Leftovers& left = job.GetLeftovers();
    EXPECT_EQ(RegistryKeyExists(kUninstallKey), c.entryStays);
    EXPECT_EQ(left.entryKept, c.entryStays);
    EXPECT_EQ(left.otherFolder, c.entryStays ? Home("d/Second") : "");
    EXPECT_EQ(RegistryKeyExists("Software\\Game\\Game"), c.entryStays);
    EXPECT_EQ(left.shortcutsKept, c.shortcutsOfIt ? 4 : 0);
    for (const std::string& shortcut : shortcuts)
      EXPECT_EQ(PathPresent(shortcut), c.shortcutsOfIt) << shortcut;
    EXPECT_EQ(PathPresent(Home("d/Second/Playgate.exe")), c.other);
    EXPECT_TRUE(PathPresent(Home("d/Second/Trunk")));
    for (const std::string& shortcut : shortcuts) fs::remove(shortcut);
  }
}

// What cannot be removed keeps the installation as far as it stayed: each thing that stayed is
// an error line, the first is named with why, the guard still knows the folder, the menu's way
// to the uninstaller stays with the icon it shows, and the next run finishes. Stopped at the
// files, the entry, the shortcuts and the keys stay too; stopped later they have gone.
void UninstallRemovalTest::ExpectTheNextRunFinishes(const Holdout& c) {
  SCOPED_TRACE(c.label);
  const std::string menu =
      Home(".local/share/applications/" + testing_support::U8(u8"Brannoc游戏/Morvane/"));
  const std::string uninstallerEntry = menu + testing_support::U8(u8"卸载Morvane.desktop");
  const std::vector<std::string> shortcuts = {Home("Desktop/Morvane.desktop"),
                                              Home(".config/autostart/Morvane.desktop"),
                                              menu + "Morvane.desktop"};
  const std::string store = platform::RegistryFilePath(HKEY_CURRENT_USER);
  const std::string storeFolder = fs::path(store).parent_path();
  fs::remove_all(Installed());
  Install();
  MakeKey("Software\\Game\\Game");
  ASSERT_TRUE(PathPresent(Installed("Playgate.png")));
  const std::vector<std::string> installed = Listing(Installed());
  const auto files = std::count_if(installed.begin(), installed.end(), [&](const auto& entry) {
    return !fs::is_directory(Installed(entry));
  });
  // As the user: root's file rights would remove a folder of any owner or write a read-only
  // folder.
  const bool asUser = c.ownedByRoot || c.readOnlyStore;
  auto removeAs = [&](UninstallJob& job) {
    if (asUser) testing_support::RunUnprivileged([&] { job.DoUninstall(kFolder); });
    else job.DoUninstall(kFolder);
  };
  if (asUser) testing_support::GiveToUnprivileged(Home());
  if (c.ownedByRoot) {
    ASSERT_EQ(::lchown(Installed().c_str(), 0, 0), 0);
    for (const auto& entry : fs::recursive_directory_iterator(Installed()))
      ASSERT_EQ(::lchown(entry.path().c_str(), 0, 0), 0) << entry.path();
  }
  if (c.readOnlyStore) {
    ASSERT_EQ(::chmod(storeFolder.c_str(), 0555), 0);
  }
  UninstallJob job;
  testing_support::CapturedLogs logs;
  {
    std::optional<testing_support::ScopedFileFault> fault;
    if (c.held != nullptr)
      fault.emplace(
          [file = Installed(c.held)](platform::fs::FileFault kind, const std::string& path) {
            return (kind == platform::fs::FileFault::Delete ||
                    kind == platform::fs::FileFault::Rename) &&
                   path.rfind(file, 0) == 0;
          });
    removeAs(job);
  }
  if (c.readOnlyStore) {
    ASSERT_EQ(::chmod(storeFolder.c_str(), 0755), 0);
  }
  EXPECT_LT(job.GetProgress(), 100);
  const UninstallJob::Leftovers& left = job.GetLeftovers();
  EXPECT_EQ(left.stop, c.stop);
  EXPECT_EQ(left.listed.at(0).cause, "Permission denied");
  if (c.readOnlyStore) {
    EXPECT_EQ(left.count, 1);
    EXPECT_EQ(left.listed.at(0).path, store);
    EXPECT_TRUE(Logged(logs.errors(), "删除注册表项失败: " + std::string(kUninstallKey) + ", " +
                                          store + ", Permission denied"));
  } else if (c.held != nullptr) {
    EXPECT_EQ(left.count, 1);
    EXPECT_EQ(left.listed.at(0).path, Installed(c.held));
    EXPECT_TRUE(Logged(logs.errors(), "删除文件失败: " + Installed(c.held)));
  } else {
    EXPECT_EQ(left.count, files - 3);  // the files but the marks and the icon, which go last
    EXPECT_EQ(left.listed.at(0).path.rfind(Installed() + "/", 0), 0u) << left.listed.at(0).path;
    EXPECT_EQ(Listing(Installed()), installed);
    EXPECT_TRUE(Logged(logs.errors(), "删除文件失败: " + Installed()));
  }
  EXPECT_TRUE(Logged(logs.errors(),
                     "卸载未完成, " + std::to_string(left.count) + "项未能删除: " + kFolder));
  EXPECT_TRUE(IsUninstallFolderAccepted(kFolder));
  EXPECT_TRUE(PathPresent(Installed("uninstall/uninstall.exe")));
  EXPECT_TRUE(PathPresent(uninstallerEntry));
  EXPECT_NE(ReadFile(uninstallerEntry).find("\nIcon=" + Installed("Playgate.png") + "\n"),
            std::string::npos);
  EXPECT_TRUE(PathPresent(Installed("Playgate.png")));
  const bool whole = c.stop == UninstallStop::kFiles;
  for (const std::string& shortcut : shortcuts) EXPECT_EQ(PathPresent(shortcut), whole) << shortcut;
  EXPECT_EQ(RegistryKeyExists(kUninstallKey), c.stop != UninstallStop::kMarks);
  EXPECT_EQ(RegistryKeyExists("Software\\Game\\Game"), whole || c.readOnlyStore);

  // Once what held it is mended, the next run removes the rest.
  if (c.ownedByRoot) testing_support::GiveToUnprivileged(Home());
  UninstallJob again;
  removeAs(again);
  EXPECT_EQ(again.GetProgress(), 100);
  EXPECT_EQ(again.GetLeftovers().count, 0);
  EXPECT_FALSE(PathPresent(Installed()));
  EXPECT_FALSE(PathPresent(uninstallerEntry));
  EXPECT_FALSE(RegistryKeyExists(kUninstallKey));
  EXPECT_FALSE(RegistryKeyExists("Software\\Game\\Game"));
  for (const std::string& shortcut : shortcuts) EXPECT_FALSE(PathPresent(shortcut)) << shortcut;
}

TEST_F(UninstallRemovalTest, WhatCannotBeRemovedKeepsTheInstallationForTheNextRun) {
  const Holdout kCases[] = {
      {"a game file held fast", false, "Trunk/Data/a.pak", false, UninstallStop::kFiles},
      {"the launcher held fast", false, "Playgate.exe", false, UninstallStop::kMarks},
      {"a registry store that cannot be written", false, nullptr, true, UninstallStop::kEntry},
  };
  for (const Holdout& c : kCases) ExpectTheNextRunFinishes(c);
}

// As an install run with sudo leaves it.
TEST_F(UninstallRemovalTest, AFolderOfAnotherOwnerKeepsTheInstallationForTheNextRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give the folder to another owner";
  ExpectTheNextRunFinishes(
      {"a folder of another owner", true, nullptr, false, UninstallStop::kFiles});
}

// Why an entry stayed is the error its removal met, whatever its path holds: a name the ANSI
// code page lacks is converted for the message only once the error has been read.
TEST_F(UninstallRemovalTest, WhyAnEntryStayedIsTheErrorItsRemovalMetWhateverItsName) {
  const std::string face = testing_support::U8(u8"\U0001F600");
  const struct {
    std::string held;  // below the install folder
    bool folder;
    const char* line;
  } kCases[] = {
      {"Trunk/" + face + ".pak", false, "删除文件失败: "},
      {"Trunk/" + face, true, "删除目录失败: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.folder ? "a folder" : "a file");
    fs::remove_all(Installed());
    Install();
    if (c.folder) {
      fs::create_directories(Installed(c.held));
      WriteFile(Installed(c.held + "/inside.dat"), "goes");
    } else {
      WriteFile(Installed(c.held), "stays");
    }
    testing_support::ScopedFileFault fault([held = Installed(c.held)](platform::fs::FileFault kind,
                                                                      const std::string& path) {
      return (kind == platform::fs::FileFault::Delete || kind == platform::fs::FileFault::Rename) &&
             path == held;
    });
    UninstallJob job;
    testing_support::CapturedLogs logs;
    job.DoUninstall(kFolder);
    const UninstallJob::Leftovers& left = job.GetLeftovers();
    // The path as the windows show one that the code page cannot carry.
    const std::string shown = platform::Utf8ToAnsi(Installed(c.held));
    EXPECT_EQ(left.count, 1);
    EXPECT_EQ(left.listed.at(0).path, shown);
    EXPECT_EQ(left.listed.at(0).cause, "Permission denied");
    EXPECT_TRUE(Logged(logs.errors(), c.line + shown + ", Permission denied")) << logs.errors()[0];
  }
}

// A menu folder goes only when the removal left it empty, and only as the real folder: one that
// holds anything else stays, and a link standing for either folder is never walked through.
TEST_F(UninstallRemovalTest, MenuFoldersGoOnlyWhenLeftEmptyAndNeverThroughALink) {
  Install();
  const std::string applications = Home(".local/share/applications");
  const std::string publisher = testing_support::U8(u8"Brannoc游戏");
  const std::string product = publisher + "/Morvane";
  const std::string uninstallEntry = testing_support::U8(u8"卸载Morvane") + ".desktop";
  testing_support::TempDir elsewhere;
  // Moves the folder elsewhere and leaves a link to it in its place.
  auto linkAway = [&](const std::string& folder) {
    fs::rename(applications + "/" + folder, elsewhere.file("moved"));
    fs::create_directory_symlink(elsewhere.file("moved"), applications + "/" + folder);
  };
  std::optional<testing_support::ScopedFileFault> fault;
  // A link passed over is named once by each of the two steps.
  auto skipped = [&](const std::string& folder) {
    const std::string line = "跳过链接: " + platform::Utf8ToAnsi(applications + "/" + folder);
    return std::vector<std::string>{line, line};
  };
  const struct {
    const char* label;
    std::function<void()> arrange;
    std::vector<std::string> menuLeft, elsewhereLeft, errors;
  } kCases[] = {
      {"an entry that cannot be removed",
       [&] {
         fault.emplace([&](platform::fs::FileFault, const std::string& path) {
           return path.find(uninstallEntry) != std::string::npos;
         });
       },
       {publisher, product, product + "/" + uninstallEntry},
       {},
       {"删除快捷方式失败: " +
        platform::Utf8ToAnsi(applications + "/" + product + "/" + uninstallEntry)}},
      {"another entry in the product's folder",
       [&] { WriteFile(applications + "/" + product + "/notes.desktop", "mine"); },
       {publisher, product, product + "/notes.desktop"},
       {},
       {}},
      {"another product of the publisher",
       [&] {
         fs::create_directories(applications + "/" + publisher + "/Other");
         WriteFile(applications + "/" + publisher + "/Other/other.desktop", "other");
       },
       {publisher, publisher + "/Other", publisher + "/Other/other.desktop"},
       {},
       {}},
      {"the publisher's folder is a link",
       [&] { linkAway(publisher); },
       {publisher},
       {"moved", "moved/Morvane", "moved/Morvane/Morvane.desktop",
        "moved/Morvane/" + uninstallEntry},
       skipped(publisher)},
      {"the product's folder is a link",
       [&] { linkAway(product); },
       {publisher, product},
       {"moved", "moved/Morvane.desktop", "moved/" + uninstallEntry},
       skipped(product)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(applications);
    fs::remove_all(elsewhere.file("moved"));
    CreateInstallShortcuts("D:\\Morvane", true, false, true);
    c.arrange();
    UninstallJob job;
    testing_support::CapturedLogs logs;
    job.DeleteShortcuts();
    job.DeleteUninstallerShortcut();
    fault.reset();
    const std::vector<std::string> errors = logs.errors();
    ASSERT_EQ(errors.size(), c.errors.size());
    for (std::size_t i = 0; i < errors.size(); ++i)
      EXPECT_NE(errors[i].find(c.errors[i]), std::string::npos) << errors[i];
    EXPECT_EQ(Listing(applications), c.menuLeft);
    EXPECT_EQ(Listing(elsewhere.path()), c.elsewhereLeft);
    EXPECT_FALSE(PathPresent(Home("Desktop/Morvane.desktop")));
  }
}

// A desktop entry's writer killed half-way leaves "<entry>._tmp_" and six letters or digits
// beside the entry: the removal takes it with each entry, so the menu folders go too. Names
// that only look alike, and a link of that name, stay.
TEST_F(UninstallRemovalTest, TemporariesAKilledEntryWriteLeftGoWithTheEntries) {
  Install();
  testing_support::TempDir user;
  WriteFile(user.file("notes.txt"), "the user's");
  const std::string applications = Home(".local/share/applications");
  const std::string menu = applications + "/" + testing_support::U8(u8"Brannoc游戏/Morvane/");
  for (const std::string& entry :
       {Home("Desktop/Morvane.desktop"), Home(".config/autostart/Morvane.desktop"),
        menu + "Morvane.desktop", menu + testing_support::U8(u8"卸载Morvane.desktop")})
    WriteFile(entry + "._tmp_Ab3dE9", "[Desktop Entry]\nName=Morv");
  std::vector<std::string> alike = {"Morvane.desktop._tmp_Ab3dE", "Morvane.desktop.tmp-Ab3dE9",
                                    "Other.desktop._tmp_Ab3dE9", "Morvane.desktop._tmp_LnK123"};
  for (const std::string& name : alike) {
    if (name.ends_with("LnK123"))
      fs::create_symlink(user.file("notes.txt"), Home("Desktop/" + name));
    else WriteFile(Home("Desktop/" + name), "the user's");
  }
  UninstallJob job;
  testing_support::CapturedLogs logs;
  job.DoUninstall(kFolder);
  EXPECT_EQ(job.GetProgress(), 100);
  EXPECT_TRUE(logs.errors().empty()) << logs.errors()[0];
  std::sort(alike.begin(), alike.end());
  EXPECT_EQ(Listing(Home("Desktop")), alike);
  EXPECT_EQ(Listing(Home(".config/autostart")), std::vector<std::string>{});
  EXPECT_EQ(Listing(applications), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(user.file("notes.txt")), "the user's");
}

// Removing a name needs no write permission on the file: a read-only file of the user's that
// also has a name in the installation, or is the desktop's shortcut, keeps its mode.
TEST_F(UninstallRemovalTest, AFileWithOtherNamesKeepsItsMode) {
  Install();
  testing_support::TempDir user;
  for (const char* name : {"notes.txt", "entry.desktop"}) {
    WriteFile(user.file(name), "the user's");
    ASSERT_EQ(::chmod(user.file(name).c_str(), 0444), 0);
  }
  ASSERT_EQ(::link(user.file("notes.txt").c_str(), Installed("Trunk/notes.txt").c_str()), 0);
  fs::remove(Home("Desktop/Morvane.desktop"));
  ASSERT_EQ(::link(user.file("entry.desktop").c_str(), Home("Desktop/Morvane.desktop").c_str()), 0);
  UninstallJob job;
  testing_support::CapturedLogs logs;
  job.DoUninstall(kFolder);
  EXPECT_FALSE(PathPresent(Installed()));
  EXPECT_FALSE(PathPresent(Home("Desktop/Morvane.desktop")));
  for (const char* name : {"notes.txt", "entry.desktop"}) {
    EXPECT_EQ(testing_support::FileMode(user.file(name)), 0444u) << name;
    EXPECT_EQ(ReadFile(user.file(name)), "the user's") << name;
  }
  EXPECT_TRUE(logs.errors().empty());
}

TEST_F(UninstallRemovalTest, ProgressRisesWithTheFilesAndReaches100OnlyAfterEveryStep) {
  Install();
  for (int i = 0; i < 40; ++i) WriteFile(Installed("Trunk/Data/f" + std::to_string(i)), "f");
  UninstallJob job(kFolder);
  std::mutex mutex;
  std::vector<std::pair<std::string, int>> seen;  // what was deleted, at which progress
  testing_support::ScopedFileFault watch(
      [&](platform::fs::FileFault kind, const std::string& path) {
        if (kind == platform::fs::FileFault::Delete) {
          std::lock_guard<std::mutex> lock(mutex);
          seen.emplace_back(path, job.GetProgress());
        }
        return false;
      });
  ASSERT_EQ(job.StartUninstall(nullptr, nullptr), UninstallStart::kStarted);
  job.Wait();
  EXPECT_EQ(job.GetProgress(), 100);

  ASSERT_GT(seen.size(), 45u);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1].second, seen[i].second);
  for (const auto& [path, progress] : seen) EXPECT_LT(progress, 100) << path;
  // The shortcuts come after the other files, the launcher and the uninstaller last of all.
  auto deleted = [&](const std::string& file) {
    return std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == file; });
  };
  const auto shortcut = deleted(Home("Desktop/Morvane.desktop"));
  const auto launcher = deleted(Installed("Playgate.exe"));
  const auto uninstaller = deleted(Installed("uninstall/uninstall.exe"));
  ASSERT_NE(shortcut, seen.end());
  ASSERT_NE(launcher, seen.end());
  ASSERT_NE(uninstaller, seen.end());
  EXPECT_LT(shortcut, launcher);
  EXPECT_LT(launcher, uninstaller);
  EXPECT_EQ(uninstaller->second, 46 * 99 / 47);  // the last of 47 files
}

// A removal of many files posts each new percent once, rising, and its end last: the window
// hears a hundred reports at most, whatever the installation holds.
TEST_F(UninstallRemovalTest, TheWindowHearsEachNewPercentOnceAndTheEndLast) {
  Install();
  for (int i = 0; i < 500; ++i) WriteFile(Installed("Trunk/Data/f" + std::to_string(i)), "f");
  ReportWindow window;
  UninstallJob job(kFolder);
  ASSERT_EQ(job.StartUninstall(window.hwnd(), nullptr), UninstallStart::kStarted);
  job.Wait();
  const std::vector<ReportWindow::Report>& posted = window.UntilTheEnd();
  ASSERT_GE(posted.size(), 2u);
  EXPECT_EQ(posted.back().code, kUninstallFinished);
  for (std::size_t i = 0; i + 1 < posted.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(posted[i].code, kUninstallProgress);
    if (i > 0) {
      EXPECT_LT(posted[i - 1].value, posted[i].value);
    }
  }
  EXPECT_EQ(posted[posted.size() - 2].value, 99);  // the last file
  MSG msg;
  EXPECT_FALSE(
      PeekMessage(&msg, window.hwnd(), WM_UNINSTALL_REPORT, WM_UNINSTALL_REPORT, PM_NOREMOVE));
}

TEST_F(UninstallRemovalTest, ARunCutShortAnywhereLeavesAnInstallationTheNextRunFinishes) {
  Install();
  MakeKey("Software\\Game\\Game");
  MakeKey("Software\\RUzar\\RUzar");
  // The user's home as a kill would leave it before each step of a removal: every file,
  // folder, shortcut and registry write passes the fault hook first.
  testing_support::TempDir states;
  int steps = 0;
  {
    testing_support::ScopedFileFault snapshot([&](platform::fs::FileFault, const std::string&) {
      fs::copy(Home(), states.file(std::to_string(steps++)),
               fs::copy_options::recursive | fs::copy_options::copy_symlinks);
      return false;
    });
    UninstallJob job;
    job.DoUninstall(kFolder);
  }
  ASSERT_GT(steps, 10);
  ASSERT_FALSE(PathPresent(Installed()));
  const std::string uninstallerEntry =
      Home(".local/share/applications/" +
           testing_support::U8(u8"Brannoc游戏/Morvane/卸载Morvane.desktop"));

  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("killed before step " + std::to_string(step));
    for (const auto& entry : fs::directory_iterator(Home())) fs::remove_all(entry.path());
    fs::copy(states.file(std::to_string(step)), Home(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    if (!IsUninstallFolderAccepted(kFolder)) {
      // Only once the last of the installation has gone: empty folders may stay, no file that
      // no run would remove.
      EXPECT_FALSE(RegistryKeyExists(kUninstallKey));
      if (PathPresent(Installed())) {
        for (const std::string& left : Listing(Installed()))
          EXPECT_TRUE(fs::is_directory(Installed(left))) << left;
      }
      continue;
    }
    // The menu starts the next run, as it started this one: its uninstaller entry goes only
    // after the files the installation is known by.
    EXPECT_TRUE(PathPresent(uninstallerEntry));
    UninstallJob again;
    again.DoUninstall(kFolder);
    EXPECT_FALSE(PathPresent(Installed()));
    EXPECT_FALSE(PathPresent(Home("Desktop/Morvane.desktop")));
    EXPECT_FALSE(PathPresent(uninstallerEntry));
    for (const char* key : {kUninstallKey, "Software\\Game\\Game", "Software\\RUzar\\RUzar"})
      EXPECT_FALSE(RegistryKeyExists(key)) << key;
  }
}

// An install folder put in the place of the one the tree was deleted from keeps its files, and
// the log says why.
TEST_F(UninstallRemovalTest, AFolderSwappedInMeanwhileKeepsItsMarksAndTheLogSaysWhy) {
  Install();
  testing_support::TempDir moved;
  bool swapped = false;
  testing_support::ScopedFileFault swap([&](platform::fs::FileFault, const std::string& path) {
    if (!swapped && path == Home("Desktop/Morvane.desktop")) {
      swapped = true;
      fs::rename(Installed(), moved.file("Morvane"));
      fs::create_directories(Installed());
      WriteFile(Installed("Playgate.exe"), "another installation's");
    }
    return false;
  });
  UninstallJob job;
  testing_support::CapturedLogs logs;
  job.DoUninstall(kFolder);
  ASSERT_TRUE(swapped);
  EXPECT_EQ(ReadFile(Installed("Playgate.exe")), "another installation's");
  // What the folder holds now stays, so the removal is not done.
  ASSERT_EQ(logs.errors().size(), 2u);
  EXPECT_TRUE(Logged(logs.errors(), "安装目录已被替换, 跳过: " + std::string(kFolder)))
      << logs.errors()[0];
  EXPECT_LT(job.GetProgress(), 100);
  EXPECT_EQ(job.GetLeftovers().listed.at(0).path, Installed());
}

TEST_F(UninstallRemovalTest, WithNoFileToCountTheBarJumpsTo100AtTheEnd) {
  fs::create_directories(Installed());
  WriteFile(Installed("Playgate.exe"), "launcher held open");
  UninstallJob job(kFolder);
  job.KeepOpenFile(Installed("Playgate.exe").c_str());
  int count = 5;
  EXPECT_EQ(job.CountFiles(kFolder, count), 5);
  std::vector<int> seen;
  testing_support::ScopedFileFault watch([&](platform::fs::FileFault, const std::string&) {
    seen.push_back(job.GetProgress());
    return false;
  });
  ASSERT_EQ(job.StartUninstall(nullptr, nullptr), UninstallStart::kStarted);
  job.Wait();
  EXPECT_EQ(job.GetProgress(), 100);
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int p) { return p == 0; }));
  EXPECT_TRUE(PathPresent(Installed("Playgate.exe")));
}

// Which mounts the walk passes over is the tree walk's; here, that one is neither counted nor
// deleted through, and that the removal names it.
TEST_F(UninstallRemovalTest, AMountInsideIsNeitherCountedNorDeletedThroughButNamed) {
  Install();
  testing_support::TempDir outside;
  fs::create_directories(outside.file("shared"));
  WriteFile(outside.file("shared/kept.dat"), "the bound folder's");
  fs::create_directories(Installed("Trunk/shared"));
  const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
    ASSERT_EQ(::mount(outside.file("shared").c_str(), Installed("Trunk/shared").c_str(), nullptr,
                      MS_BIND, nullptr),
              0)
        << std::strerror(errno);
    UninstallJob job(kFolder);
    int count = 0;
    job.CountFiles(kFolder, count);
    testing_support::CapturedLogs logs;
    job.DoUninstall(kFolder);

    EXPECT_EQ(count, 8);  // the installation's own files only
    EXPECT_EQ(ReadFile(outside.file("shared/kept.dat")), "the bound folder's");
    EXPECT_EQ(Listing(Installed()),
              (std::vector<std::string>{"Trunk", "Trunk/shared", "Trunk/shared/kept.dat"}));
    EXPECT_EQ(logs.errors().size(), 1u);
    EXPECT_TRUE(Logged(logs.errors(), "跳过挂载点: " + Installed("Trunk/shared")));
  });
  if (!skip.empty()) GTEST_SKIP() << skip;
}

TEST_F(UninstallRemovalTest, WhatTheStartPageStoredGoesWithTheGameNeverThroughALink) {
  Install();
  testing_support::TempDir outside;
  WriteFile(outside.file("keep.txt"), "outside");
  const std::string product = Home(".local/share/Morvane");
  const std::string store = product + "/WebView";
  fs::create_directories(store + "/data/localstorage");
  fs::create_directories(store + "/cache/WebKitCache/Version 17");
  WriteFile(store + "/data/localstorage/http_127.0.0.1_8080.localstorage", "page data");
  WriteFile(store + "/cache/WebKitCache/Version 17/salt", "cached");
  fs::create_directory_symlink(outside.path(), store + "/data/elsewhere");
  fs::create_directories(product + "/webkit");
  // Other sites' cookies share the cookie file: it stays.
  WriteFile(product + "/webkit/cookies.txt",
            "other.example\tTRUE\t/\tFALSE\t4102444800\tkeep\t1\n");
  UninstallJob job(kFolder);
  testing_support::CapturedLogs logs;
  job.DoUninstall(kFolder);
  EXPECT_FALSE(PathPresent(store));
  EXPECT_EQ(Listing(product), (std::vector<std::string>{"webkit", "webkit/cookies.txt"}));
  EXPECT_EQ(Listing(outside.path()), std::vector<std::string>{"keep.txt"});
  EXPECT_TRUE(logs.errors().empty());
  EXPECT_FALSE(PathPresent(Installed()));

  // A product or store folder that is a link leads to someone else's folder: it stays whole.
  for (const std::string& linked : {product, store}) {
    SCOPED_TRACE(linked);
    fs::remove_all(product);
    testing_support::TempDir target;
    fs::create_directories(target.file("WebView/data"));
    WriteFile(target.file("WebView/data/page"), "theirs");
    fs::create_directories(fs::path(linked).parent_path());
    fs::create_directory_symlink(linked == product ? target.path() : target.file("WebView"),
                                 linked);
    logs.clear();
    job.DeleteWebViewData();
    EXPECT_EQ(ReadFile(target.file("WebView/data/page")), "theirs");
    EXPECT_TRUE(fs::is_symlink(linked));
    ASSERT_EQ(logs.errors().size(), 1u);
    EXPECT_TRUE(Logged(logs.errors(), "跳过链接: " + linked)) << logs.errors()[0];
  }
}

// A store folder another file system is mounted on is not ours to empty: it is named and stays.
TEST_F(UninstallRemovalTest, AStartPageStoreThatIsAMountPointStaysAndIsNamed) {
  const std::string store = Home(".local/share/Morvane/WebView");
  fs::create_directories(store);
  testing_support::TempDir outside;
  WriteFile(outside.file("page"), "theirs");
  const std::string skip = testing_support::RunInPrivateMountNamespace([&] {
    ASSERT_EQ(::mount(outside.path().c_str(), store.c_str(), nullptr, MS_BIND, nullptr), 0)
        << std::strerror(errno);
    UninstallJob job;
    testing_support::CapturedLogs logs;
    job.DeleteWebViewData();
    EXPECT_EQ(ReadFile(outside.file("page")), "theirs");
    ASSERT_EQ(logs.errors().size(), 1u);
    EXPECT_TRUE(Logged(logs.errors(), "跳过挂载点: " + store)) << logs.errors()[0];
  });
  if (!skip.empty()) GTEST_SKIP() << skip;
}

// A dotfile manager may keep the whole data home elsewhere: only the folders below it must be
// real ones.
TEST_F(UninstallRemovalTest, ADataHomeThatIsALinkIsTheUsersOwn) {
  Install();
  testing_support::TempDir elsewhere;
  fs::rename(Home(".local/share"), elsewhere.file("share"));
  fs::create_directory_symlink(elsewhere.file("share"), Home(".local/share"));
  fs::create_directories(Home(".local/share/Morvane/WebView/data"));
  WriteFile(Home(".local/share/Morvane/WebView/data/page"), "page data");
  UninstallJob job;
  testing_support::CapturedLogs logs;
  job.DoUninstall(kFolder);
  EXPECT_TRUE(logs.errors().empty()) << logs.errors()[0];
  EXPECT_EQ(Listing(elsewhere.file("share")),
            (std::vector<std::string>{"Morvane", "applications"}));
  EXPECT_FALSE(PathPresent(Installed()));
}

TEST_F(UninstallRemovalTest, AnUnreadableEntryIsReportedOnceAndTheRemovalGoesOn) {
  Install();
  UseConfigRow();
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, kUninstallKey), ERROR_SUCCESS);
  CUninstallWnd window;  // its configuration: the report address
  window.SetInstallFolder(kFolder);
  window.InitConfig();
  UninstallJob job(kFolder);
  testing_support::CapturedLogs logs;
  ASSERT_EQ(job.StartUninstall(nullptr, window.GetConfigRow()), UninstallStart::kStarted);
  job.Wait();
  ASSERT_EQ(logs.errors().size(), 1u);
  EXPECT_NE(logs.errors()[0].find("读取卸载注册表项失败: 2"), std::string::npos);
  EXPECT_EQ(job.GetProgress(), 100);
  EXPECT_FALSE(PathPresent(Installed()));
  EXPECT_EQ(ReportCodes(), std::vector<std::string>{"18"});
}

TEST_F(UninstallRemovalTest, AFolderThatIsNoInstallationIsNeverTouched) {
  fs::create_directories(Home("Downloads"));
  WriteFile(Home("Downloads/Playgate.exe"), "a download");
  WriteFile(Home("Downloads/holiday.jpg"), "photo");
  CUninstallWnd window;
  window.SetInstallFolder((Home("Downloads") + "/").c_str());
  testing_support::CapturedLogs logs;
  EXPECT_FALSE(window.StartUninstall());
  UninstallJob& job = window.GetJob();
  job.DoUninstall(job.GetInstallFolder());  // the removal checks again on its own
  EXPECT_EQ(ReadFile(Home("Downloads/holiday.jpg")), "photo");
  EXPECT_EQ(job.GetProgress(), 0);
  EXPECT_EQ(logs.errors().size(), 2u);
  EXPECT_TRUE(Logged(logs.errors(), "卸载目录无效: " + Home("Downloads") + "/"));
  // The button's refusal is a box; the removal thread's is its error line only.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"未找到Morvane安装目录，无法卸载"});
  EXPECT_EQ(ReportCodes(), std::vector<std::string>{});
}

TEST_F(UninstallRemovalTest, ARemovalThreadThatCannotStartIsAnErrorAndTheConfirmScreenStays) {
  Install();
  CUninstallWnd window;
  window.SetInstallFolder(kFolder);
  testing_support::CapturedLogs logs;
  platform::FailNextThreadStarts(1);
  EXPECT_FALSE(window.StartUninstall());
  EXPECT_FALSE(window.IsRemoving());
  EXPECT_TRUE(Logged(logs.errors(), "卸载线程启动失败"));
  EXPECT_TRUE(PathPresent(Installed("Playgate.exe")));
  EXPECT_TRUE(window.StartUninstall());  // the next press starts it
  window.WaitForRemoval();
  EXPECT_FALSE(PathPresent(Installed()));
}

TEST_F(UninstallRemovalTest, TheLauncherOrTheGameRunningRefusesTheRemoval) {
  Install();
  UseConfigRow();
  for (const char* program : {"Playgate.exe", "Trunk/MGame.exe"}) {
    fs::remove(Installed(program));
    fs::copy_file(MORVANE_LAUNCHER_STUB, Installed(program));
  }
  CUninstallWnd window;
  window.SetInstallFolder(kFolder);
  window.InitConfig();
  for (const char* program : {"Playgate.exe", "Trunk/MGame.exe"}) {
    SCOPED_TRACE(program);
    testing_support::ChildProcess running;
    ASSERT_TRUE(running.Start(Installed(program), {"wait"}));
    ASSERT_EQ(running.ReadLine(), "ready");
    testing_support::CapturedLogs logs;
    EXPECT_FALSE(window.StartUninstall());
    // A program that replaced its own file still runs from it.
    fs::remove(Installed(program));
    WriteFile(Installed(program), "the new version");
    EXPECT_FALSE(window.StartUninstall());
    EXPECT_EQ(BoxTexts().size(), 2u * (program == std::string("Playgate.exe") ? 1 : 2));
    EXPECT_EQ(BoxTexts().back(), "请先退出启动器与游戏进程再卸载");
    EXPECT_FALSE(window.IsRemoving());
    running.CloseInput();
    EXPECT_EQ(running.ReadLine(), "alive");
    EXPECT_EQ(running.Wait(), 0);
  }
  // Without a row the game is known by its window only.
  CUninstallWnd noRow;
  noRow.SetInstallFolder(kFolder);
  HWND game = platform::window::CreateHeadlessWindow(
      [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr, "UnityWndClass", "Morvane");
  EXPECT_FALSE(noRow.StartUninstall());
  DestroyWindow(game);
  EXPECT_TRUE(PathPresent(Installed("Trunk/Data/a.pak")));
  EXPECT_TRUE(noRow.StartUninstall());
  noRow.WaitForRemoval();
  EXPECT_FALSE(PathPresent(Installed()));
}

TEST_F(UninstallRemovalTest, MissingKeysAreSkippedAndTheWholeTreeGoes) {
  EXPECT_EQ(UninstallJob::DeleteRegKeyTree(HKEY_CURRENT_USER, "Software\\Absent"),
            ERROR_FILE_NOT_FOUND);
  MakeKey("Software\\Game\\Game\\A\\B");
  MakeKey("Software\\Game\\Game\\C");
  // A name longer than any name buffer a walk of the tree would use.
  MakeKey(("Software\\Game\\Game\\" + std::string(300, 'k') + "\\D").c_str());
  EXPECT_EQ(UninstallJob::DeleteRegKeyTree(HKEY_CURRENT_USER, "Software\\Game\\Game"),
            ERROR_SUCCESS);
  EXPECT_FALSE(RegistryKeyExists("Software\\Game\\Game"));
  EXPECT_TRUE(RegistryKeyExists("Software\\Game"));
}

TEST(UninstallGlow, TheGlowFollowsTheFillOnceItIsLongEnough) {
  // The bar of the uninstall window: 23, 23, 492 x 18; the glow at most 57 x 27.
  const struct {
    int progress;
    int left, right;
    bool placed;
  } cases[] = {
      {0, 38, 27, true},      // f 0: the right edge left of the left one, nothing shows
      {2, 38, 36, true},      // f 9
      {3, 38, 41, true},      // f 14: the glow starts to show
      {11, 38, 81, true},     // f 54
      {12, 33, 90, true},     // f 59 > 57: 57 wide from now on, moving with the fill
      {50, 212, 269, true},   // f 246
      {99, 442, 499, true},   // f 487
      {100, 447, 504, true},  // f 492
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    const CUninstallWnd::GlowPlacement glow =
        CUninstallWnd::PlaceGlow(23, 23, 492, 18, 57, 27, c.progress);
    EXPECT_EQ(glow.left, c.left);
    EXPECT_EQ(glow.right, c.right);
    EXPECT_EQ(glow.top, 19);  // 23 + (18 - 27) / 2, toward zero
    EXPECT_EQ(glow.bottom, 46);
    EXPECT_EQ(glow.placed, c.placed);
  }
}

}  // namespace

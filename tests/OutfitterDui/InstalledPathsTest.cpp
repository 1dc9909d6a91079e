// The built installer, the launcher it installs and starts, and the uninstaller, run as a user
// runs them (headless, clicked by a script) under homes and desktops whose names the code page
// carries or lacks. Every file lands where it should, or the program refuses at once naming the
// folder; nothing appears anywhere else. They run in a network namespace of their own, where
// the demo's publisher serves the game at the launcher's built-in address.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Common/files/InstallNames.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/text/CodePage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SineWav.h"
#include "tests/support/TempDir.h"

// The leak suppressions built into the test programs; the programs under test take them from
// a file.
extern "C" const char* __lsan_default_suppressions();

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::WriteFile;

constexpr auto kBound = std::chrono::seconds(120);
constexpr const char* kGameVersion = "1.0.0.1";

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct Row {
  const char* what;
  const char8_t* user;     // the folder holding the user's home
  const char8_t* desktop;  // the desktop folder's name in the home
};

const Row kRows[] = {
    {"ASCII", u8"user", u8"Desktop"},
    {"Chinese", u8"玩家", u8"Desktop"},
    {"a home GBK lacks", u8"jörg", u8"Desktop"},
    {"a desktop GBK lacks", u8"usuario", u8"Área de trabalho"},
};

// Every entry below the folder (links not followed) relative to it, but the desktop libraries'
// caches. Taken once the programs have ended; a folder that cannot be read fails the case.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> entries;
  std::error_code failed;
  for (auto it = fs::recursive_directory_iterator(folder, failed); !failed && it != fs::end(it);
       it.increment(failed)) {
    if (it->path().filename() == ".cache") it.disable_recursion_pending();
    else entries.insert(it->path().lexically_relative(folder).string());
  }
  EXPECT_FALSE(failed) << folder << ": " << failed.message();
  return entries;
}

// The running processes started from a program below the folder.
std::vector<int> ProgramsBelow(const std::string& folder) {
  std::vector<int> pids;
  std::error_code failed;
  for (auto it = fs::directory_iterator("/proc", failed); !failed && it != fs::end(it);
       it.increment(failed)) {
    const std::string name = it->path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;  // a process that ended meanwhile
    const std::string exe = fs::read_symlink(it->path() / "exe", gone);
    if (!gone && exe.compare(0, folder.size() + 1, folder + "/") == 0)
      pids.push_back(std::stoi(name));
  }
  return pids;
}

bool EndPrograms(const std::string& folder) {
  for (const int pid : ProgramsBelow(folder)) ::kill(pid, SIGTERM);
  return testing_support::Eventually([&] { return ProgramsBelow(folder).empty(); }, kBound);
}

// Whatever a failed row left running is ended with the test.
struct ProgramsEnded {
  std::string folder;
  ~ProgramsEnded() {
    for (const int pid : ProgramsBelow(folder)) ::kill(pid, SIGKILL);
  }
};

// Runs a program in the folder until it ends, ended after the bound (a program that waits on
// a box nobody answers: status 124); its exit status, and in *output what it and the programs
// it started (which keep its output open) wrote by then.
int RunIn(const std::string& program, const std::string& folder, const std::string& log,
          std::string* output) {
  testing_support::ChildProcess child;
  const std::string bound = std::to_string(kBound.count());
  if (!child.Start("/bin/sh", {"-c", "cd \"$1\" && exec timeout \"$3\" \"$0\" >\"$2\" 2>&1",
                               program, folder, log, bound}))
    return -1;
  child.CloseInput();
  const int status = child.Wait();
  *output = ReadFile(log);
  return status;
}

// The launcher writes into the installer's output, the uninstaller's copy into its first
// start's.
void ExpectNoSanitizerReport(const std::string& log) {
  const std::string text = ReadFile(log);
  EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
  EXPECT_EQ(text.find("runtime error:"), std::string::npos) << text;
}

// The uninstall entry's folder, in the store of the user the environment names.
void NameInEntry(const std::string& location) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(key, "InstallLocation", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(location.c_str()),
                           static_cast<DWORD>(location.size() + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

std::string LauncherVersion() {
  std::ifstream in(MORVANE_SETTINGS_TEMPLATE);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VerNo=", 0) == 0) return line.substr(6, line.find_last_not_of("\r") - 5);
  }
  return std::string();
}

// What the user does between the install and the uninstall.
struct Meanwhile {
  // Files (and their folders) put into the installation's folder, and their names at its top
  // as the end's box lists them.
  std::vector<std::string> files;
  std::string listed;
  // The uninstall entry made to name "~/Other", a folder of the user's files beside one named
  // as the launcher.
  bool entryElsewhere = false;
};

class InstalledPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(root_.file("lsan.supp"), __lsan_default_suppressions());
    WriteFile(root_.file("tone.wav"), testing_support::SineWav());
    ClickThrough();
  }

  // The clicks of a user who installs to the default folder, then uninstalls.
  void ClickThrough() {
    WriteFile(root_.file("ui-script.txt"),
              "Outfitter_demo click install_main.xml OptionAgree\n"
              "Outfitter_demo click install_main.xml ButtonInstallDefault\n"
              "Korvix_u click UnInstallUI.xml BtnUinstall\n"
              "Korvix_u click UnInstallUI.xml BtnUinstall\n");
  }

  // Serves the game on the launcher's built-in address (row 1 of its table); false when the
  // publisher does not come up.
  bool Publish() {
    if (!publisher_.Start(MORVANE_DEMO_PUBLISHER,
                          {"--config", MORVANE_LAUNCHER_CONFIG, "--row", "1", "--launcher-version",
                           LauncherVersion(), "--game-exe", MORVANE_DEMO_GAME, "--music",
                           root_.file("tone.wav"), "--game-version", kGameVersion, "--megabytes",
                           "1", "--rate", "0"},
                          true))
      return false;
    for (std::string line; !(line = publisher_.ReadLine(60000)).empty();)
      if (line.rfind("serving", 0) == 0) return true;
    return false;
  }

  // The environment the programs run in for a user whose home is home, clicked by the script,
  // with more variables on top; set while the result lives.
  std::vector<std::unique_ptr<ScopedEnv>> UserSession(
      const std::string& home, const std::string& runtime,
      const std::vector<std::pair<const char*, std::string>>& more = {}) const {
    std::vector<std::pair<const char*, std::string>> variables = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"XDG_STATE_HOME", home + "/.local/state"},
        {"XDG_RUNTIME_DIR", runtime},
        {"MORVANE_UI_SCRIPT", root_.file("ui-script.txt")},
        {"LSAN_OPTIONS", "suppressions=" + root_.file("lsan.supp")}};
    variables.insert(variables.end(), more.begin(), more.end());
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [name, value] : variables)
      env.push_back(std::make_unique<ScopedEnv>(name, value.c_str()));
    env.push_back(std::make_unique<ScopedEnv>("DISPLAY", nullptr));
    return env;
  }

  // A user whose home is "<user>/home", with a desktop of the row's name, and the environment
  // the programs run in (held until the user goes).
  struct User {
    std::string base, home, desktop;
    std::vector<std::unique_ptr<ScopedEnv>> env;
  };
  void MakeUser(const Row& row, User* user) {
    user->base = root_.file(Utf8(row.user));
    user->home = user->base + "/home";
    user->desktop = user->home + "/" + Utf8(row.desktop);
    const std::string& home = user->home;
    const std::string runtime = user->base + "/run";
    fs::create_directories(home + "/Downloads");
    fs::create_directories(user->desktop);
    fs::create_directories(home + "/.config");
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    WriteFile(home + "/.config/user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/" + Utf8(row.desktop) + "\"\n");
    user->env = UserSession(home, runtime);
  }

  // One row: the installer downloaded into the home's "Downloads" folder. linked: the default
  // install folder "~/Morvane" is a link the user made to "~/Games/Morvane".
  void RunRow(const Row& row, bool linked = false, const Meanwhile& meanwhile = {}) {
    ClickThrough();
    User user;
    MakeUser(row, &user);
    const std::string& base = user.base;
    const std::string& home = user.home;
    const std::string& desktop = user.desktop;
    ProgramsEnded ended{base};
    const std::string kept = linked ? "Games/Morvane" : "Morvane";
    if (linked) {
      fs::create_directories(home + "/Games/Morvane");
      fs::create_directory_symlink("Games/Morvane", home + "/Morvane");
    }
    const std::set<std::string> before = Listing(base);

    // Own path: from a folder whose name the code page lacks, outside the home, the installer
    // refuses at once, naming that folder, and writes nothing.
    if (std::string(Utf8(row.user)).find(Utf8(u8"ö")) != std::string::npos) {
      fs::copy_file(MORVANE_INSTALLER_PROGRAM, base + "/Outfitter_demo");
      std::string output;
      EXPECT_EQ(RunIn(base + "/Outfitter_demo", base, root_.file("refused.log"), &output), 1);
      EXPECT_NE(output.find("Outfitter_demo cannot use the folder " + base + "/:"),
                std::string::npos)
          << output;
      fs::remove(base + "/Outfitter_demo");
      EXPECT_EQ(Listing(base), before);
    }

    // Install: from the home's downloads the installer holds its own path in the drive form.
    const std::string installer = home + "/Downloads/Outfitter_demo";
    fs::copy_file(MORVANE_INSTALLER_PROGRAM, installer);
    std::string output;
    ASSERT_EQ(RunIn(installer, home + "/Downloads", root_.file("installer.log"), &output), 0)
        << output;
    // A link is taken as the folder it names: the installer, the launcher and the uninstaller
    // all hold that real folder.
    const std::string installed = home + "/" + kept;
    for (const char* file :
         {"Playgate.exe", "uninstall/uninstall.exe", "Resources/OptSet.ini", "Log/Outfitter.log"})
      EXPECT_TRUE(fs::is_regular_file(installed + "/" + file)) << file;
    EXPECT_NE(ReadFile(home + "/.config/Morvane/registry/HKEY_CURRENT_USER.reg")
                  .find(linked ? "\"InstallLocation\"=\"D:\\\\Games\\\\Morvane\""
                               : "\"InstallLocation\"=\"D:\\\\Morvane\""),
              std::string::npos);
    // Temporary folder: the installer's settings template.
    EXPECT_TRUE(
        fs::is_regular_file(home + "/.local/share/Temp/~vesk.tmp/Resources/optSetTemp.ini"));
    // Shell folders: the entries in the very folders the desktop reads, starting the launcher
    // by its real path.
    const std::string menu =
        home + "/.local/share/applications/" + Utf8(u8"Brannoc游戏") + "/Morvane/";
    for (const std::string& entry :
         {desktop + "/Morvane.desktop", home + "/.config/autostart/Morvane.desktop",
          menu + "Morvane.desktop"}) {
      EXPECT_NE(ReadFile(entry).find("\nExec=\"" + installed + "/Playgate.exe\"\n"),
                std::string::npos)
          << entry;
    }
    EXPECT_TRUE(fs::is_regular_file(menu + Utf8(u8"卸载Morvane.desktop")));

    // Launch: the launcher the installer started keeps its logs, settings and the game it
    // fetches in its own folder.
    const std::string versionFile = installed + "/Trunk/VersionFile/VersionNum.bin";
    EXPECT_TRUE(testing_support::Eventually(
        [&] { return fs::exists(versionFile) && ReadFile(versionFile) == kGameVersion; }, kBound))
        << "the launcher did not fetch the game";
    EXPECT_TRUE(fs::is_regular_file(installed + "/Trunk/data/version.txt"));
    std::vector<std::string> logs;
    for (const auto& entry : fs::directory_iterator(installed + "/Log"))
      logs.push_back(entry.path().filename().string());
    EXPECT_EQ(
        std::count_if(logs.begin(), logs.end(),
                      [](const std::string& name) { return name.rfind("Playgate_", 0) == 0; }),
        1);
    ASSERT_TRUE(EndPrograms(base));
    ExpectNoSanitizerReport(root_.file("installer.log"));
    // Nothing outside the home but the runtime folder, nothing in the home beside its own.
    for (const std::string& entry : Listing(base)) {
      const bool expected =
          entry.rfind("run", 0) == 0 || entry == "home" || entry.rfind("home/Morvane", 0) == 0 ||
          entry.rfind("home/Downloads", 0) == 0 || entry.rfind("home/.config", 0) == 0 ||
          (linked && entry.rfind("home/Games", 0) == 0) || entry.rfind("home/.local", 0) == 0 ||
          entry.rfind("home/" + Utf8(row.desktop), 0) == 0;
      EXPECT_TRUE(expected) << entry;
    }

    for (const std::string& file : meanwhile.files) {
      fs::create_directories(fs::path(installed + "/" + file).parent_path());
      WriteFile(installed + "/" + file, "the user's");
    }
    if (!meanwhile.files.empty()) {
      // The box over the done screen names what stays, and is answered; the done screen's
      // button closes.
      WriteFile(root_.file("ui-script.txt"),
                platform::AnsiToUtf8("Korvix_u click UnInstallUI.xml BtnUinstall\n"
                                     "Korvix_u wait MessageBox.xml TextUI1 text=Morvane已卸载。\\n"
                                     "安装目录中的其他文件已保留：" +
                                     installed + "（" + meanwhile.listed +
                                     "）\n"
                                     "Korvix_u box 1\n"
                                     "Korvix_u click UnInstallUI.xml BtnUinstall\n"));
    }
    if (meanwhile.entryElsewhere) {
      fs::create_directories(home + "/Other");
      WriteFile(home + "/Other/Playgate.exe", "the user's, named as the launcher");
      WriteFile(home + "/Other/notes.txt", "the user's");
      NameInEntry("D:\\Other");
    }

    // Uninstall: started as its menu entry starts it, from its temporary copy it removes the
    // installation and its entries, the desktop's among them.
    ASSERT_EQ(
        RunIn(installed + "/uninstall/uninstall.exe", home, root_.file("uninstall.log"), &output),
        0)
        << output;
    EXPECT_TRUE(testing_support::Eventually([&] { return ProgramsBelow(base).empty(); }, kBound))
        << "the uninstaller did not end";
    ExpectNoSanitizerReport(root_.file("uninstall.log"));
    std::set<std::string> left = Listing(base);
    std::set<std::string> expected = before;
    for (const char* name :
         {".config/Morvane", ".config/Morvane/registry",
          ".config/Morvane/registry/HKEY_CURRENT_USER.reg",
          ".config/Morvane/registry/HKEY_CURRENT_USER.reg.lock", ".config/autostart", ".local",
          ".local/share", ".local/share/applications", ".local/share/Temp",
          ".local/share/Temp/~vesk.tmp", ".local/share/Temp/~vesk.tmp/Korvix_u.exe",
          ".local/share/Temp/~vesk.tmp/Resources",
          ".local/share/Temp/~vesk.tmp/Resources/optSetTemp.ini", "Downloads/Outfitter_demo"})
      expected.insert("home/" + std::string(name));
    // The installation's folder with the uninstaller's logs; a link to it stays as it was. The
    // user's files stay, in it and elsewhere, and an entry naming another folder stays too.
    expected.insert("home/" + kept);
    expected.insert("home/" + kept + "/Log");
    for (const std::string& file : meanwhile.files) {
      for (fs::path part = file; !part.empty(); part = part.parent_path())
        expected.insert("home/" + kept + "/" + part.string());
      EXPECT_EQ(ReadFile(installed + "/" + file), "the user's");
    }
    if (meanwhile.entryElsewhere) {
      for (const char* name : {"Other", "Other/Playgate.exe", "Other/notes.txt"})
        expected.insert("home/" + std::string(name));
      EXPECT_NE(ReadFile(home + "/.config/Morvane/registry/HKEY_CURRENT_USER.reg")
                    .find("\"InstallLocation\"=\"D:\\\\Other\""),
                std::string::npos);
    }
    // The launchers' locks in the runtime folder, and the uninstaller's own two logs, named by
    // the minute.
    for (auto it = left.begin(); it != left.end();) {
      const bool named =
          it->rfind("run/", 0) == 0 || it->rfind("home/" + kept + "/Log/uninstall", 0) == 0;
      it = named ? left.erase(it) : std::next(it);
    }
    EXPECT_EQ(left, expected);
  }

  testing_support::TempDir root_;
  testing_support::ChildProcess publisher_;
};

TEST_F(InstalledPaths, EveryFileLandsWhereItShouldUnderAnyHomeAndDesktop) {
  const std::string skipped = testing_support::RunInPrivateNetwork([&] {
    ASSERT_TRUE(Publish());
    for (const Row& row : kRows) {
      SCOPED_TRACE(row.what);
      RunRow(row);
    }
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// "~/Morvane" a link to a folder elsewhere: installed, started and uninstalled in the folder
// the link names, which ends as it began; the link stays as the user made it.
TEST_F(InstalledPaths, ALinkedInstallFolderIsInstalledAndUninstalledWhereItLeads) {
  const std::string skipped = testing_support::RunInPrivateNetwork([&] {
    ASSERT_TRUE(Publish());
    RunRow(kRows[0], true);
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The uninstall from the menu takes only what is the installation's: the user's file and folder
// put into the installed folder stay, with the folder, and its end says so; an entry naming a
// folder of the user's files beside one named as the launcher (a stale entry) leaves that
// folder alone, and the installation the uninstaller was started from goes.
TEST_F(InstalledPaths, TheUninstallTakesOnlyWhatIsOurs) {
  const std::string skipped = testing_support::RunInPrivateNetwork([&] {
    ASSERT_TRUE(Publish());
    {
      SCOPED_TRACE("the user's files in the installation");
      RunRow({"beside", u8"beside", u8"Desktop"}, false,
             {{"notes.txt", "Photos/holiday/a.jpg"}, "Photos、notes.txt"});
    }
    {
      SCOPED_TRACE("the entry naming a folder of the user's");
      RunRow({"elsewhere", u8"elsewhere", u8"Desktop"}, false, {{}, "", true});
    }
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// The default folder "~/Morvane" a link to another game's folder, a real folder of the user's
// files (the files a run of ours cut off there left beside them, or an uninstall entry naming
// it), or a link to the desktop: the installer refuses the start before it accepts it (its
// usage reports, heard at the row's address, never say "accepted") with a box naming the folder
// and what of the user's is in it, the box is answered and the window closed. Nothing is made
// or removed: the user's files stay, no installation is left.
TEST_F(InstalledPaths, ADefaultFolderThatIsNotOursIsRefusedAndLeftAsItWas) {
  // A run of ours killed before its commit: its record names what it made, the folder too.
  const std::vector<std::pair<std::string, std::string>> cutOff = {
      {"Morvane/OutfitterInstalling.txt",
       ".\nLog/.\nLog/OutfitterError.log\nLog/Outfitter.log\nDLBT.dll\nPlaygate.exe\nuninstall/.\n"
       "uninstall/uninstall.exe\n"},
      {"Morvane/Log/OutfitterError.log", ""},
      {"Morvane/Log/Outfitter.log", "the cut-off run's log"},
      {"Morvane/DLBT.dll", "module"},
      {"Morvane/Playgate.exe", "launcher"},
      {"Morvane/uninstall/uninstall.exe", "uninstaller"},
      // The user's, saved there since.
      {"Morvane/notes.txt", "notes"},
      {"Morvane/OtherGame/save.dat", "saved"}};
  const struct {
    Row row;
    std::vector<std::pair<std::string, std::string>> files;  // below the home
    const char* link;  // where "~/Morvane" leads; null: a real folder
    bool entry;        // the uninstall entry names "D:\Morvane"
    std::string box;   // the refusal's text, after the folder
  } cases[] = {
      {{"a link to another game's folder", u8"linked", u8"Desktop"},
       {{"Games/Morvane/OtherGame/save.dat", "saved"}},
       "Games/Morvane",
       false,
       "Games/Morvane\\r\\n该目录中有其他文件：\\r\\nOtherGame\\r\\n请移走这些文件或更换安装目录"},
      {{"a folder of the user's files", u8"real", u8"Desktop"},
       {{"Morvane/OtherGame/save.dat", "saved"}, {"Morvane/notes.txt", "notes"}},
       nullptr,
       false,
       "Morvane\\r\\n该目录中有其他文件：\\r\\nOtherGame\\r\\nnotes.txt\\r\\n"
       "请移走这些文件或更换安装目录"},
      {{"the user's files where a run of ours was cut off", u8"cut", u8"Desktop"},
       cutOff,
       nullptr,
       true,
       "Morvane\\r\\n该目录中有其他文件：\\r\\nOtherGame\\r\\nnotes.txt\\r\\n"
       "请移走这些文件或更换安装目录"},
      {{"the user's files where the entry names", u8"stale", u8"Desktop"},
       {{"Morvane/Photos/a.jpg", "photo"}},
       nullptr,
       true,
       "Morvane\\r\\n该目录中有其他文件：\\r\\nPhotos\\r\\n请移走这些文件或更换安装目录"},
      {{"a link to the desktop", u8"desktop", u8"Desktop"},
       {{"Desktop/photo.jpg", "photo"}},
       "Desktop",
       false,
       "Desktop\\r\\n该目录是系统或用户的文件夹，卸载时会被整个删除\\r\\n请更换安装目录"},
  };
  const std::string skipped = testing_support::RunInPrivateNetwork([&] {
    // The report address of the installer's row.
    testing_support::LocalHttpServer reports;
    ASSERT_TRUE(reports.Start(8082));
    reports.ServeBytes("/report", "ok");
    for (const auto& c : cases) {
      SCOPED_TRACE(c.row.what);
      User user;
      MakeUser(c.row, &user);
      ProgramsEnded ended{user.base};
      for (const auto& [name, bytes] : c.files) {
        fs::create_directories(fs::path(user.home + "/" + name).parent_path());
        WriteFile(user.home + "/" + name, bytes);
      }
      if (c.link != nullptr) fs::create_directory_symlink(c.link, user.home + "/Morvane");
      const std::string store = user.home + "/.config/Morvane/registry/HKEY_CURRENT_USER.reg";
      if (c.entry) NameInEntry("D:\\Morvane");
      // The box is read as it shows, then answered. The script is UTF-8; the texts here are
      // the code page's, as the programs hold them, and the homes ASCII.
      WriteFile(
          root_.file("ui-script.txt"),
          platform::AnsiToUtf8(
              "Outfitter_demo click install_main.xml OptionAgree\n"
              "Outfitter_demo click install_main.xml ButtonInstallDefault\n"
              "Outfitter_demo wait install_message.xml LabelContent text=无法安装到该目录\\r\\n" +
              user.home + "/" + c.box +
              "\n"
              "Outfitter_demo box 1\n"
              "Outfitter_demo click install_main.xml ButtonClose\n"
              "Outfitter_demo box 1\n"));
      const std::string installer = user.home + "/Downloads/Outfitter_demo";
      fs::copy_file(MORVANE_INSTALLER_PROGRAM, installer);
      const std::set<std::string> before = Listing(user.base);
      const std::size_t heard = reports.Requests().size();

      std::string output;
      EXPECT_EQ(RunIn(installer, user.home + "/Downloads", root_.file("refused.log"), &output), 0)
          << output;
      EXPECT_TRUE(ProgramsBelow(user.base).empty());
      ExpectNoSanitizerReport(root_.file("refused.log"));
      // The exit's report is sent before the installer ends; "accepted" (40) never was.
      std::vector<std::string> codes;
      const std::vector<testing_support::HttpRequestRecord> requests = reports.Requests();
      for (std::size_t i = heard; i < requests.size(); ++i)
        codes.push_back(testing_support::FormValue(requests[i].body, "ctype"));
      EXPECT_NE(std::find(codes.begin(), codes.end(), "34"), codes.end());
      EXPECT_EQ(std::find(codes.begin(), codes.end(), "40"), codes.end());
      // Only the start-up's own files came: the settings template and the registry store,
      // which holds no uninstall entry.
      std::set<std::string> after = Listing(user.base);
      for (auto it = after.begin(); it != after.end();) {
        const bool startUp = before.count(*it) == 0 && (it->rfind("home/.local", 0) == 0 ||
                                                        it->rfind("home/.config/Morvane", 0) == 0);
        it = startUp ? after.erase(it) : std::next(it);
      }
      EXPECT_EQ(after, before);
      for (const auto& [name, bytes] : c.files) EXPECT_EQ(ReadFile(user.home + "/" + name), bytes);
      // No entry came, and one that stood stays as it was.
      const std::string entry = ReadFile(store);
      EXPECT_EQ(entry.find("\"InstallLocation\"=\"D:\\\\Morvane\"") != std::string::npos, c.entry);
      EXPECT_EQ(entry.find("UninstallString"), std::string::npos);
    }
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A FIFO where the installer keeps its error log, or where it writes the settings: the run
// neither waits on it nor writes into it. The log is named as not opened and the run goes on;
// the settings are written in the FIFO's place. The launcher the run starts at its end coming
// up shows it got through.
TEST_F(InstalledPaths, AFifoAtTheInstallersLogOrSettingsIsNeverWaitedOn) {
  const struct {
    const char* fifo;
    const char* said;  // the line naming it, or null
  } kCases[] = {
      {"Log/OutfitterError.log", "Open log file fail: D:\\Morvane/Log/OutfitterError.log"},
      {"Resources/OptSet.ini", nullptr},
  };
  const std::string skipped = testing_support::RunInPrivateNetwork([&] {
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.fifo);
      const std::string base = root_.file(fs::path(c.fifo).parent_path().string());
      const std::string home = base + "/home";
      const std::string installed = home + "/Morvane";
      ProgramsEnded ended{base};
      // An earlier installation, in the default folder.
      fs::create_directories(installed + "/uninstall");
      fs::create_directories(fs::path(installed + "/" + c.fifo).parent_path());
      fs::create_directories(home + "/Downloads");
      WriteFile(installed + "/Playgate.exe", "an earlier launcher");
      WriteFile(installed + "/uninstall/uninstall.exe", "an earlier uninstaller");
      ASSERT_EQ(::mkfifo((installed + "/" + c.fifo).c_str(), 0600), 0);
      ASSERT_EQ(::mkdir((base + "/run").c_str(), 0700), 0);
      // Leaks are the other cases' to find; a report here would only end lines early.
      const auto env = UserSession(home, base + "/run", {{"ASAN_OPTIONS", "detect_leaks=0"}});
      const std::string installer = home + "/Downloads/Outfitter_demo";
      fs::copy_file(MORVANE_INSTALLER_PROGRAM, installer);

      testing_support::ChildProcess run;
      ASSERT_TRUE(run.Start(
          "/bin/sh", {"-c", "cd \"$1\" && exec \"$0\"", installer, home + "/Downloads"}, true));
      bool said = c.said == nullptr;
      bool ready = false;
      std::string lines;
      for (std::string line; !ready && !(line = run.ReadLine(60000)).empty();) {
        said = said || line.find(c.said) != std::string::npos;
        ready = line.find("Playgate ready: pid[") != std::string::npos;
        lines += line + "\n";
      }
      EXPECT_TRUE(ready) << "the run did not get through:\n" << lines;
      EXPECT_TRUE(said) << lines;
      ASSERT_TRUE(EndPrograms(base));
      struct stat st {};
      ASSERT_EQ(::lstat((installed + "/" + c.fifo).c_str(), &st), 0);
      if (c.said != nullptr) {
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
      } else {
        ASSERT_TRUE(S_ISREG(st.st_mode));
        EXPECT_NE(ReadFile(installed + "/" + c.fifo).find("[TGC]"), std::string::npos);
      }
    }
  });
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/FolderHandle.h"
#include "platform/os/paths/DriveTable.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/shell/ShellLink.h"
#include "platform/os/system/PlatformError.h"
#include "platform/os/text/CodePage.h"
#include "tests/support/DesktopEntryReader.h"
#include "tests/support/FifoCall.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using namespace testing_support;

// HOME and the XDG variables on a temporary folder.
class Shell : public ::testing::Test {
 protected:
  Shell()
      : home_("HOME", dir_.path().c_str()),
        config_("XDG_CONFIG_HOME", nullptr),
        data_("XDG_DATA_HOME", nullptr) {}

  std::string Folder(int csidl, BOOL create = FALSE) {
    char path[MAX_PATH] = "untouched";
    if (!SHGetSpecialFolderPathA(nullptr, path, csidl, create)) return "FALSE:" + std::string(path);
    return path;
  }

  TempDir dir_;
  ScopedEnv home_;
  ScopedEnv config_;
  ScopedEnv data_;
};

// Held on the home folder's drive D:, so that its own name never passes through the code page.
TEST_F(Shell, ShellFoldersFollowTheXdgDefaults) {
  const std::string home = dir_.path();
  EXPECT_EQ(Folder(CSIDL_STARTUP), "D:/.config/autostart");
  EXPECT_EQ(Folder(CSIDL_DESKTOP), "D:/Desktop");
  EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), "D:/Desktop");
  EXPECT_EQ(Folder(CSIDL_PROGRAMS), "D:/.local/share/applications");
  EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), "D:/.local/share");
  EXPECT_EQ(Folder(0x26), "FALSE:untouched");
  EXPECT_FALSE(std::filesystem::exists(home + "/.config"));  // resolving makes nothing
}

TEST_F(Shell, ShellFoldersFollowTheXdgVariablesAndUserDirs) {
  const std::string home = dir_.path();
  ScopedEnv config("XDG_CONFIG_HOME", (home + "/cfg").c_str());
  ScopedEnv data("XDG_DATA_HOME", (home + "/data").c_str());
  std::filesystem::create_directories(home + "/cfg");
  WriteFile(home + "/cfg/user-dirs.dirs",
            "# written by xdg-user-dirs-update\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
            "XDG_DESKTOP_DIR=\"$HOME/\xE6\xA1\x8C\xE9\x9D\xA2\"\n");
  EXPECT_EQ(Folder(CSIDL_STARTUP), "D:/cfg/autostart");
  EXPECT_EQ(Folder(CSIDL_PROGRAMS), "D:/data/applications");
  EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), "D:/data");
  EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), "D:/\xD7\xC0\xC3\xE6");  // ANSI text

  ScopedEnv relative("XDG_CONFIG_HOME", "cfg");  // not absolute: ignored
  EXPECT_EQ(Folder(CSIDL_STARTUP), "D:/.config/autostart");
  ScopedEnv outside("XDG_CONFIG_HOME", "/opt/cfg");  // below no drive but the system's root
  EXPECT_EQ(Folder(CSIDL_STARTUP), "/opt/cfg/autostart");
}

// A localised desktop the code page cannot carry ("Área de trabalho") is a drive of its own:
// the shortcut saved there lands in that very folder, and no "?rea de trabalho" is made.
TEST_F(Shell, AShellFolderTheCodePageCannotCarryIsADriveOfItsOwn) {
  const std::string home = dir_.path();
  const std::string desktop = home + "/\xC3\x81rea de trabalho";  // UTF-8
  std::filesystem::create_directories(home + "/.config");
  std::filesystem::create_directories(desktop);
  WriteFile(home + "/.config/user-dirs.dirs",
            "XDG_DESKTOP_DIR=\"$HOME/\xC3\x81rea de trabalho\"\n");
  ASSERT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), "U:/");
  EXPECT_EQ(Folder(CSIDL_DESKTOP), "U:/");
  EXPECT_EQ(Folder(CSIDL_STARTUP), "D:/.config/autostart");  // the others stay on D:
  std::string held;
  ASSERT_TRUE(platform::fs::FromSystemPathExactly(desktop + "/Jogos", &held));
  EXPECT_EQ(held, "U:/Jogos");
  std::string system;
  ASSERT_TRUE(platform::fs::ToSystemPath("U:\\Morvane.lnk", &system));
  EXPECT_EQ(system, desktop + "/Morvane.desktop");

  // Where the drive table takes the letter, the folder cannot be held: refused, not guessed.
  std::filesystem::create_directories(home + "/u");
  platform::fs::SetDriveTable({{'C', "/"}, {'D', home}, {'U', home + "/u"}});
  EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), "FALSE:untouched");
  platform::fs::ResetDriveTable();
}

// The platform layer's own failure reports, kept for the scope.
class ScopedPlatformReports {
 public:
  ScopedPlatformReports() {
    sLines = &lines_;
    previous_ = platform::SetPlatformErrorHandler(
        [](const char*, int, const char*, const char* message) { sLines->push_back(message); });
  }
  ~ScopedPlatformReports() {
    platform::SetPlatformErrorHandler(previous_);
    sLines = nullptr;
  }
  ScopedPlatformReports(const ScopedPlatformReports&) = delete;
  ScopedPlatformReports& operator=(const ScopedPlatformReports&) = delete;

  std::vector<std::string>& lines() { return lines_; }

 private:
  static inline std::vector<std::string>* sLines = nullptr;
  std::vector<std::string> lines_;
  platform::PlatformErrorHandler previous_ = nullptr;
};

// Anything but a regular file of a list's size at "user-dirs.dirs" counts as absent: every
// lookup answers at once with the default folders, and the file is named once, not at each of
// the lookups that meet it, until it is gone.
TEST_F(Shell, AUserDirsFileThatIsNoListOfFoldersCountsAsAbsentAndIsNamedOnce) {
  const std::string home = dir_.path();
  const std::string dirs = home + "/.config/user-dirs.dirs";
  std::filesystem::create_directories(home + "/.config");
  std::vector<std::string> defaults;
  for (const char* name :
       {"Desktop", "Documents", "Downloads", "Music", "Pictures", "Public", "Templates", "Videos"})
    defaults.push_back(home + "/" + name);
  const struct {
    const char* label;
    std::function<void()> place;
  } kCases[] = {
      // First: without a bound read, it holds the lookup until its other end is opened.
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(dirs.c_str(), 0600), 0); }},
      {"a device that never ends", [&] { std::filesystem::create_symlink("/dev/zero", dirs); }},
      {"a folder", [&] { std::filesystem::create_directory(dirs); }},
      {"a file longer than any list",
       [&] {
         WriteFile(dirs, "XDG_DESKTOP_DIR=\"$HOME/Elsewhere\"\n" + std::string(64 * 1024, '#'));
       }},
  };
  ScopedPlatformReports reports;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    c.place();
    std::string desktop;
    std::vector<std::string> folders;
    ASSERT_TRUE(ReturnsAtOnce(dirs, [&] {
      desktop = Folder(CSIDL_DESKTOPDIRECTORY);
      folders = platform::XdgUserFolders();
    })) << "it waited on what stands at user-dirs.dirs";
    EXPECT_EQ(desktop, "D:/Desktop");
    EXPECT_EQ(folders, defaults);
    ASSERT_EQ(reports.lines().size(), 1u);
    EXPECT_NE(reports.lines()[0].find(dirs), std::string::npos) << reports.lines()[0];
    std::filesystem::remove(dirs);
    EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), "D:/Desktop");
    EXPECT_EQ(reports.lines().size(), 1u);  // gone: nothing to name
    reports.lines().clear();
  }
}

TEST_F(Shell, CreateMakesThePrivateFolderAndTooLongPathsAreRefused) {
  EXPECT_EQ(Folder(CSIDL_STARTUP, TRUE), "D:/.config/autostart");
  struct stat st {};
  ASSERT_EQ(::stat((dir_.path() + "/.config/autostart").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ScopedEnv config("XDG_CONFIG_HOME", ("/" + std::string(MAX_PATH, 'h')).c_str());
  EXPECT_EQ(Folder(CSIDL_STARTUP, TRUE), "FALSE:untouched");
}

// What a link may carry beyond its target and folder.
struct Extras {
  const char* description = nullptr;
  const char* icon = nullptr;
  const char* categories = nullptr;
  const char* windowClass = nullptr;
};

class ShellLinkObject : public Shell {
 protected:
  // Saves a link with the given target and folder; the HRESULT of the save.
  HRESULT SaveLink(const char* target, const char* folder, const std::u16string& file,
                   const Extras& extras = {}) {
    IShellLinkA* link = nullptr;
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                  reinterpret_cast<void**>(&link));
    if (FAILED(hr)) return hr;
    IPersistFile* persist = nullptr;
    EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)), S_OK);
    link->SetPath(target);
    if (folder != nullptr) link->SetWorkingDirectory(folder);
    if (extras.description != nullptr) link->SetDescription(extras.description);
    if (extras.icon != nullptr) link->SetIconLocation(extras.icon, 0);
    platform::IDesktopEntry* entry = nullptr;
    EXPECT_EQ(link->QueryInterface(platform::IID_IDesktopEntry, reinterpret_cast<void**>(&entry)),
              S_OK);
    if (extras.categories != nullptr) entry->SetCategories(extras.categories);
    if (extras.windowClass != nullptr) entry->SetWindowClass(extras.windowClass);
    entry->Release();
    hr = persist->Save(file.c_str(), TRUE);
    persist->Release();
    link->Release();
    CoUninitialize();
    return hr;
  }

  static std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
  }
};

TEST_F(ShellLinkObject, SavingWritesADesktopEntryBesideTheLinkName) {
  const std::string home = dir_.path();
  ASSERT_EQ(SaveLink((home + "\\bin\\Playgate").c_str(), (home + "\\bin\\").c_str(),
                     Wide(home + "/.config/autostart/Morvane.lnk")),
            S_OK);
  EXPECT_EQ(ReadFile(home + "/.config/autostart/Morvane.desktop"),
            "[Desktop Entry]\nType=Application\nName=Morvane\nExec=\"" + home +
                "/bin/Playgate\"\nPath=" + home + "/bin/\nTerminal=false\n");
  EXPECT_FALSE(std::filesystem::exists(home + "/.config/autostart/Morvane.lnk"));
}

// A program path with "%" is handed to the shell as its argument: GLib looks the program up
// before it turns "%%" back into "%".
TEST_F(ShellLinkObject, ReservedCharactersAreQuotedAndNothingBreaksALine) {
  const std::string home = dir_.path();
  std::filesystem::create_directories(home + "/Desktop");
  ASSERT_EQ(SaveLink("/opt/a b/$x \"q\" 100%/run`\\", "/opt/a\nb", Wide(home + "/Desktop/L.lnk")),
            S_OK);
  EXPECT_EQ(
      ReadFile(home + "/Desktop/L.desktop"),
      "[Desktop Entry]\nType=Application\nName=L\n"
      "Exec=/bin/sh -c \"exec \\\\\"\\\\$0\\\\\"\" \"/opt/a b/\\\\$x \\\\\"q\\\\\" 100%%/run\\\\`/\"\n"
      "Path=/opt/a\\nb\nTerminal=false\n");
}

TEST_F(ShellLinkObject, TheDesktopOnlyKeysFollowTheTarget) {
  const std::string home = dir_.path();
  ASSERT_EQ(SaveLink("/opt/m/Playgate.exe", "/opt/m", Wide(home + "/Desktop/M.lnk"),
                     {"\xC6\xF4\xB6\xAF", "/opt/m/Playgate.png", "Game;", "Playgate"}),
            S_OK);
  EXPECT_EQ(ReadFile(home + "/Desktop/M.desktop"),
            "[Desktop Entry]\nType=Application\nName=M\nComment=\xE5\x90\xAF\xE5\x8A\xA8\n"
            "Icon=/opt/m/Playgate.png\nExec=\"/opt/m/Playgate.exe\"\nPath=/opt/m\nTerminal=false\n"
            "Categories=Game;\nStartupWMClass=Playgate\n");
}

// Each character that the Exec key's quoting or a string value treats specially, in the folder
// of the program, the icon's path and the comment: GLib's reader loads the entry, reads its
// texts back as given, and starts the program in its folder.
TEST_F(ShellLinkObject, GlibLoadsAndStartsTheEntryWhateverThePathsHold) {
  const struct {
    const char* label;
    const char* text;  // ANSI; a '\\' in a path is a separator
  } kCases[] = {
      {"percent", "100% %f %%"}, {"double quote", "say \"hi\""},
      {"backquote", "`id`"},     {"dollar", "$HOME ${X}"},
      {"backslash", "a\\b"},     {"blanks", "  lead and trail  "},
      {"tab", "a\tb"},           {"newline", "line\nbreak"},
      {"GBK", "游戏目录"},       {"all at once", " %\"`$\\\t\n游 "},
  };
  const std::string home = dir_.path();
  const std::string recorder = MORVANE_ARGUMENT_RECORDER;
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].label);
    const std::string text = kCases[i].text;
    const std::string folder = home + "/" + std::to_string(i) + text;
    std::string system;
    ASSERT_TRUE(platform::fs::ToSystemPath(folder, &system));
    std::filesystem::create_directories(system);
    std::filesystem::copy_file(recorder, system + "/Playgate.exe");
    WriteFile(system + "/icon.png", "png");
    const std::string name = "Entry" + std::to_string(i);
    ASSERT_EQ(SaveLink((folder + "\\Playgate.exe").c_str(), folder.c_str(),
                       Wide(home + "/Desktop/" + name + ".lnk"),
                       {text.c_str(), (folder + "/icon.png").c_str()}),
              S_OK);

    const std::string entry = home + "/Desktop/" + name + ".desktop";
    platform::fs::FolderHandle desktop;
    std::string target;
    ASSERT_TRUE(desktop.OpenSystemPath(home + "/Desktop"));
    ASSERT_TRUE(platform::ReadShortcutTarget(desktop, name + ".desktop", &target));
    EXPECT_EQ(target, system + "/Playgate.exe");
    const DesktopEntry read = ReadDesktopEntry(entry);
    ASSERT_TRUE(read.loaded) << ReadFile(entry);
    EXPECT_EQ(read.name, name);
    EXPECT_EQ(read.comment, platform::AnsiToUtf8(text));
    EXPECT_EQ(read.iconFile, system + "/icon.png");
    const std::string record = home + "/record" + std::to_string(i);
    ScopedEnv out("RECORDER_OUT", record.c_str());
    std::string failure;
    ASSERT_EQ(RunDesktopEntry(entry, &failure), 0) << failure;
    EXPECT_EQ(ReadFile(record), "args 0\ncwd " + system + "\n");
  }
}

// The program read back is what the entry starts, or none: a link at the entry is not followed,
// a FIFO never waited on, and an entry without a command or with one cut short starts nothing.
TEST_F(ShellLinkObject, TheTargetIsReadFromTheEntryItselfOrNotAtAll) {
  const std::string home = dir_.path();
  const std::string desktop = home + "/Desktop";
  std::filesystem::create_directories(desktop);
  WriteFile(home + "/other.desktop", "[Desktop Entry]\nExec=\"/opt/other\"\n");
  std::filesystem::create_symlink(home + "/other.desktop", desktop + "/link.desktop");
  ASSERT_EQ(::mkfifo((desktop + "/fifo.desktop").c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* bytes;   // null: made above
    const char* target;  // null: none
  } kCases[] = {
      {"plain.desktop", "[Desktop Entry]\nName=P\nExec=/opt/p/run --x\n", "/opt/p/run"},
      {"other-group.desktop", "[Desktop Action a]\nExec=\"/opt/a\"\n", nullptr},
      {"no-exec.desktop", "[Desktop Entry]\nName=N\n", nullptr},
      {"open-quote.desktop", "[Desktop Entry]\nExec=\"/opt/cut\n", nullptr},
      {"link.desktop", nullptr, nullptr},
      {"fifo.desktop", nullptr, nullptr},
      {"missing.desktop", nullptr, nullptr},
  };
  platform::fs::FolderHandle folder;
  ASSERT_TRUE(folder.OpenSystemPath(desktop));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.bytes != nullptr) WriteFile(desktop + "/" + c.name, c.bytes);
    std::string target;
    EXPECT_EQ(platform::ReadShortcutTarget(folder, c.name, &target), c.target != nullptr);
    EXPECT_EQ(target, c.target != nullptr ? c.target : "");
  }
}

// HOME and the XDG folders in any form ("/home/u/", "//", "."): each shortcut folder's link is
// its desktop entry. A ".lnk" name outside them would be a file no desktop reads: refused.
TEST_F(ShellLinkObject, EveryShortcutFolderTakesADesktopEntryWhateverFormHomeHas) {
  const std::string home = dir_.path();
  ScopedEnv slash("HOME", (home + "/").c_str());
  ScopedEnv data("XDG_DATA_HOME", (home + "//.local/./share/").c_str());
  for (const int csidl : {CSIDL_DESKTOPDIRECTORY, CSIDL_PROGRAMS, CSIDL_STARTUP}) {
    const std::string folder = Folder(csidl, TRUE);
    SCOPED_TRACE(folder);
    ASSERT_EQ(folder.find("//"), std::string::npos);
    ASSERT_EQ(SaveLink("/opt/m/Playgate.exe", "/opt/m", Wide(folder + "/Morvane.lnk")), S_OK);
    std::string system;
    ASSERT_TRUE(platform::fs::ToSystemPath(folder, &system));
    EXPECT_TRUE(std::filesystem::is_regular_file(system + "/Morvane.desktop"));
    EXPECT_FALSE(std::filesystem::exists(system + "/Morvane.lnk"));
  }
  EXPECT_EQ(SaveLink("/opt/m/Playgate.exe", "/opt/m", Wide(home + "/Morvane.lnk")), E_FAIL);
  EXPECT_FALSE(std::filesystem::exists(home + "/Morvane.lnk"));
}

// A save killed while it wrote the entry leaves the entry's temporary beside it, which the
// entry's removal takes; what only looks like one stays: another writer's form, another
// entry's, a name of another length, a link or a folder of that name.
TEST_F(ShellLinkObject, TheTemporaryASaveKilledHalfWayLeftGoesWithTheEntry) {
  const std::string desktop = dir_.path() + "/Desktop";
  const std::string entry = desktop + "/Morvane.desktop";
  std::filesystem::create_directories(desktop);
  const pid_t saver = ::fork();
  ASSERT_GE(saver, 0);
  if (saver == 0) {
    platform::fs::SetFileFaultHook([&](platform::fs::FileFault fault, const std::string& path) {
      if (fault == platform::fs::FileFault::Write && path == entry) ::_exit(0);
      return false;
    });
    SaveLink("/opt/m/Playgate.exe", "/opt/m", Wide(desktop + "/Morvane.lnk"));
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(saver, &status, 0), saver);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::vector<std::string> left;
  for (const auto& file : std::filesystem::directory_iterator(desktop))
    left.push_back(file.path().filename());
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(left[0].rfind("Morvane.desktop._tmp_", 0), 0u) << left[0];
  const std::vector<std::string> alike = {"Morvane.desktop.tmp-Ab3dE9", "Other.desktop._tmp_Ab3dE9",
                                          "Morvane.desktop._tmp_Ab3dE",
                                          "Morvane.desktop._tmp_Ab-dE9"};
  for (const std::string& name : alike) WriteFile(desktop + "/" + name, "the user's");
  std::filesystem::create_symlink(dir_.path(), desktop + "/Morvane.desktop._tmp_LnK123");
  std::filesystem::create_directory(desktop + "/Morvane.desktop._tmp_Dir123");

  platform::fs::FolderHandle folder;
  ASSERT_TRUE(folder.OpenSystemPath(desktop));
  errno = EPERM;
  platform::RemoveAbandonedEntryTemporaries(folder, "Morvane.desktop");
  EXPECT_EQ(errno, EPERM);
  std::vector<std::string> stayed = {"Morvane.desktop._tmp_Dir123", "Morvane.desktop._tmp_LnK123"};
  stayed.insert(stayed.end(), alike.begin(), alike.end());
  std::sort(stayed.begin(), stayed.end());
  left.clear();
  for (const auto& file : std::filesystem::directory_iterator(desktop))
    left.push_back(file.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, stayed);
}

TEST_F(ShellLinkObject, OnlyTheShellLinkClassIsKnown) {
  void* object = nullptr;
  EXPECT_EQ(
      CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object),
      REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, nullptr),
      E_POINTER);
  platform::SetShellLinkAvailable(false);
  EXPECT_EQ(SaveLink("/bin/true", nullptr, Wide(dir_.path() + "/x.lnk")), REGDB_E_CLASSNOTREG);
  platform::SetShellLinkAvailable(true);

  IShellLinkA* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  EXPECT_EQ(link->QueryInterface(CLSID_ShellLink, &object), E_NOINTERFACE);
  EXPECT_EQ(link->Release(), 0u);
}

}  // namespace

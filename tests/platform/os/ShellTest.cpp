/*
 * Tests two shell services against a temporary HOME. SHGetSpecialFolderPathA maps CSIDL ids to XDG
 * folders: it uses the XDG variables when they are absolute and user-dirs.dirs for the desktop,
 * and otherwise falls back to the defaults under HOME. Only a create request makes a folder.
 * Saving the shell link object through IPersistFile writes a desktop entry named after the link
 * file instead of the link itself, with its text escaped. The fixture sets HOME and resets both
 * XDG variables, and ShellLinkObject adds a helper that saves one link per call.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/ShellLink.h"
#include "platform/os/ShellFolder.h"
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

  // path starts as "untouched" so a failed call shows whether it wrote to the buffer; failures
  // come back prefixed with FALSE:.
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

TEST_F(Shell, ShellFoldersFollowTheXdgDefaults) {
  const std::string home = dir_.path();
  EXPECT_EQ(Folder(CSIDL_STARTUP), home + "/.config/autostart");
  EXPECT_EQ(Folder(CSIDL_DESKTOP), home + "/Desktop");
  EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), home + "/Desktop");
  EXPECT_EQ(Folder(CSIDL_PROGRAMS), home + "/.local/share/applications");
  EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), home + "/.local/share");
  // An id without a mapping fails and leaves the buffer as it was.
  EXPECT_EQ(Folder(0x26), "FALSE:untouched");
  EXPECT_FALSE(std::filesystem::exists(home + "/.config"));  // resolving makes nothing
}

TEST_F(Shell, ShellFoldersFollowTheXdgVariablesAndUserDirs) {
  const std::string home = dir_.path();
  ScopedEnv config("XDG_CONFIG_HOME", (home + "/cfg").c_str());
  ScopedEnv data("XDG_DATA_HOME", (home + "/data").c_str());
  std::filesystem::create_directories(home + "/cfg");
  // The desktop folder comes from this file, and its UTF-8 name is returned in the ANSI code page.
  WriteFile(home + "/cfg/user-dirs.dirs",
            "# written by xdg-user-dirs-update\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
            "XDG_DESKTOP_DIR=\"$HOME/\xE6\xA1\x8C\xE9\x9D\xA2\"\n");
  EXPECT_EQ(Folder(CSIDL_STARTUP), home + "/cfg/autostart");
  EXPECT_EQ(Folder(CSIDL_PROGRAMS), home + "/data/applications");
  EXPECT_EQ(Folder(CSIDL_LOCAL_APPDATA), home + "/data");
  EXPECT_EQ(Folder(CSIDL_DESKTOPDIRECTORY), home + "/\xD7\xC0\xC3\xE6");  // ANSI text

  ScopedEnv relative("XDG_CONFIG_HOME", "cfg");  // not absolute: ignored
  EXPECT_EQ(Folder(CSIDL_STARTUP), home + "/.config/autostart");
}

TEST_F(Shell, CreateMakesThePrivateFolderAndTooLongPathsAreRefused) {
  EXPECT_EQ(Folder(CSIDL_STARTUP, TRUE), dir_.path() + "/.config/autostart");
  struct stat st {};
  ASSERT_EQ(::stat((dir_.path() + "/.config/autostart").c_str(), &st), 0);
  // A folder made on request is private to the user: mode 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A HOME longer than MAX_PATH makes the result too long, so even a create request fails with the
  // buffer untouched.
  ScopedEnv home("HOME", ("/" + std::string(MAX_PATH, 'h')).c_str());
  EXPECT_EQ(Folder(CSIDL_STARTUP, TRUE), "FALSE:untouched");
}

class ShellLinkObject : public Shell {
 protected:
  // Saves a link with the given target and folder; the HRESULT of the save.
  HRESULT SaveLink(const char* target, const char* folder, const std::u16string& file) {
    IShellLinkA* link = nullptr;
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IShellLinkA, reinterpret_cast<void**>(&link));
    if (FAILED(hr)) return hr;
    IPersistFile* persist = nullptr;
    EXPECT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)), S_OK);
    link->SetPath(target);
    if (folder != nullptr) link->SetWorkingDirectory(folder);
    hr = persist->Save(file.c_str(), TRUE);
    persist->Release();
    link->Release();
    CoUninitialize();
    return hr;
  }

  // Widens byte by byte, which is right only for ASCII text.
  static std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }
};

TEST_F(ShellLinkObject, SavingWritesADesktopEntryBesideTheLinkName) {
  const std::string home = dir_.path();
  // Backslashes in target and folder become slashes, Name is the link file's stem, and the target
  // is quoted in Exec.
  ASSERT_EQ(SaveLink((home + "\\bin\\Playgate").c_str(), (home + "\\bin\\").c_str(),
                     Wide(home + "/.config/autostart/Morvane.lnk")),
            S_OK);
  EXPECT_EQ(ReadFile(home + "/.config/autostart/Morvane.desktop"),
            "[Desktop Entry]\nType=Application\nName=Morvane\nExec=\"" + home +
                "/bin/Playgate\"\nPath=" + home + "/bin/\nTerminal=false\n");
  EXPECT_FALSE(std::filesystem::exists(home + "/.config/autostart/Morvane.lnk"));
}

TEST_F(ShellLinkObject, ReservedCharactersAreQuotedAndNothingBreaksALine) {
  const std::string home = dir_.path();
  std::filesystem::create_directories(home + "/Desktop");
  // Inside the quoted Exec, each dollar sign, double quote and backquote is preceded by two
  // backslashes, the percent sign is doubled and the trailing backslash becomes a slash; the
  // newline in Path is written as backslash-n so the entry stays on one line.
  ASSERT_EQ(SaveLink("/opt/a b/$x \"q\" 100%/run`\\", "/opt/a\nb", Wide(home + "/Desktop/L.lnk")),
            S_OK);
  EXPECT_EQ(ReadFile(home + "/Desktop/L.desktop"),
            "[Desktop Entry]\nType=Application\nName=L\n"
            "Exec=\"/opt/a b/\\\\$x \\\\\"q\\\\\" 100%%/run\\\\`/\"\n"
            "Path=/opt/a\\nb\nTerminal=false\n");
}

TEST_F(ShellLinkObject, OnlyTheShellLinkClassIsKnown) {
  void* object = nullptr;
  // Another class id, here an interface id, gives REGDB_E_CLASSNOTREG and a null result.
  EXPECT_EQ(CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  // A null out pointer is refused with E_POINTER.
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IShellLinkA, nullptr),
            E_POINTER);
  // With the class turned off, creation fails as unregistered; it is turned back on so later links
  // can be made.
  platform::SetShellLinkAvailable(false);
  EXPECT_EQ(SaveLink("/bin/true", nullptr, Wide(dir_.path() + "/x.lnk")), REGDB_E_CLASSNOTREG);
  platform::SetShellLinkAvailable(true);

  IShellLinkA* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  // A class id asked for as an interface is not one the object answers.
  EXPECT_EQ(link->QueryInterface(CLSID_ShellLink, &object), E_NOINTERFACE);
  EXPECT_EQ(link->Release(), 0u);
}

}  // namespace

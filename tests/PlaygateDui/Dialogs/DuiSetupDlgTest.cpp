// The settings window on the headless backend: what it shows on opening, its choices and
// labels, the speed field, OK's refusals and what OK and the defaults write.
#include "PlaygateDui/Dialogs/DuiSetupDlg.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Common/device/CommonDeviceInfo.h"
#include "Common/startup/LaunchHelper.h"
#include "platform/os/text/CodePage.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UICombo.h"
#include "platform/skin/UILabel.h"
#include "platform/skin/UIRichEdit.h"
#include "platform/window/FolderBrowser.h"
#include "tests/Common/device/FakeDeviceProbe.h"
#include "tests/Common/settings/TestRegistry.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/ModalScript.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using launcher_window_test::CentreOf;
using launcher_window_test::ModalScript;
using testing_support::DwordValue;
using testing_support::GetRegValue;
using testing_support::PutRegDword;

// The registry key and value names of the game's display preferences, used as they stand.
constexpr const char* kGameKey = "Software\\Game\\Game";
constexpr const char* kFullMode = "ResolutionFullMode_h1920726235";
constexpr const char* kMaxWindows = "IsMaxWindows_h1962149684";
constexpr const char* kWidth = "ResolutionWith_h2112808937";
constexpr const char* kHeight = "ResolutionHeight_h1843629172";
// The volume's free total counts space reserved to others; the window shows what this user
// can write.
constexpr long long kFreeBytes = 9LL * 1024 * 1024 * 1024;
// 5.5 GiB is the amount the window is expected to show, as "5.5G", rather than the 9 GiB free
// total.
constexpr long long kAvailableBytes = 5LL * 1024 * 1024 * 1024 + 512LL * 1024 * 1024;  // 5.5 GiB

// Maps drive E to the temporary folder, roots the settings at E:\launcher with three resolution
// entries and builds a launch helper on a fake device with one GPU. It starts the download folder
// at E:\downloads and answers each folder browse with picked_, recording the title and start
// folder of each.
class SetupDlgTest : public launcher_window_test::LauncherWindowTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    std::filesystem::create_directories(root_.path() + "/launcher");
    std::filesystem::create_directories(root_.path() + "/downloads");
    opt_ = OptSetFile::GetInstance();
    opt_->SetBaseFolder("E:\\launcher");
    opt_->CreateResourcesDir();
    for (int i = 0; i < 3; ++i)
      opt_->SetWinRatio((const char*[]){"1280*720", "1600", "1920*1080"}[i], i);
    probe_.gpus = {{"NVIDIA GeForce GTX 1060 6GB", 0x10DE, 8ULL << 30}};
    device_ = std::make_unique<CCommonDeviceInfo>(probe_);
    helper_ = std::make_unique<CLaunchHelper>("E:\\launcher\\", device_.get());
    download_.SetDownloadPath("E:\\downloads");
    download_.speedLimitOn = 0;
    download_.speedLimitKBps = 0;
    gameFolder_ = "E:/launcher/Trunk";
    platform::window::SetFolderBrowserAnswer(
        [this](HWND, const std::string& title, const std::string& start) {
          pickerTitles_.push_back(title);
          pickerStarts_.push_back(start);
          return picked_;
        });
  }
  void TearDown() override {
    platform::window::SetFolderBrowserAnswer(nullptr);
    OptSetFile::ReleaseInstance();
    LauncherWindowTest::TearDown();
  }

  DuiSetupDlg::Target Target() {
    // The dialog gets pointers to startup_, download_ and gameFolder_, so OK writes back into
    // them. The 2 is the game index that GetGameLoadPath(2) reads back.
    return DuiSetupDlg::Target{&startup_, &download_, &gameFolder_, "E:/launcher", "Playgate",
                               "Trunk",   2,          helper_.get()};
  }
  // Stored graphics: window mode, resolution entry, level.
  void StoreGear(int mode, int resolution, int level) {
    int m = 0, r = 0, l = 0;
    helper_->LoadGraphicsGear(m, r, l);
    // The triple is stored as window mode, resolution entry and level, the same order Gear
    // returns.
    helper_->SetGraphicsGear(mode, resolution, level);
  }
  std::array<int, 3> Gear() {
    // Starting at −1 makes an output that LoadGraphicsGear never sets show up in the comparison.
    int m = -1, r = -1, l = -1;
    helper_->LoadGraphicsGear(m, r, l);
    return {m, r, l};
  }
  UINT Run(const std::function<void(DuiSetupDlg&)>& actions) {
    DuiSetupDlg dlg(Target());
    return script_.Run<DuiSetupDlg>(dlg, actions);
  }
  template <class T = CControlUI>
  static T* Find(DuiSetupDlg& dlg, const char* name) {
    return dynamic_cast<T*>(dlg.GetPaintManager().FindControl(name));
  }
  static bool Selected(DuiSetupDlg& dlg, const char* name) {
    return Find<COptionUI>(dlg, name)->IsSelected();
  }
  static void Click(DuiSetupDlg& dlg, const char* name) {
    platform::window::RenderWindow(dlg.GetHWND());
    testing_support::ClickAt(dlg.GetHWND(), CentreOf(Find(dlg, name)));
  }
  StartupSettings Stored() {
    StartupSettings s;
    // 7 is the marker: after reading, a musicOn of 7 means no startup record was ever written.
    s.musicOn = 7;
    opt_->GetStartupSettings(s);
    return s;
  }

  testing_support::TempDir root_;
  // Declared after root_, whose path it maps. Drive C maps to "/" and drive E to the temporary
  // folder, with the free and available byte counts.
  testing_support::ScopedDriveTable drives_{
      {{'C', "/"}, {'E', root_.path(), DRIVE_FIXED, kFreeBytes, kAvailableBytes}}};
  testing_support::ScopedEnv config_{"XDG_CONFIG_HOME", (root_.path() + "/config").c_str()};
  OptSetFile* opt_ = nullptr;
  testing_support::FakeDeviceProbe probe_;
  std::unique_ptr<CCommonDeviceInfo> device_;
  std::unique_ptr<CLaunchHelper> helper_;
  StartupSettings startup_;
  DownloadSettings download_;
  AString gameFolder_;
  ModalScript script_;
  std::optional<std::string> picked_;
  std::vector<std::string> pickerTitles_;
  std::vector<std::string> pickerStarts_;  // the folder each browse opened at
};

TEST_F(SetupDlgTest, OpeningShowsTheRecordsAndTheGamesPreferences) {
  // Read as autoStart, closeToTray, hideAfterGameLaunch, musicOn, autoUpdate, enterGameAfterUpdate
  // and reserved, this selects the options checked below.
  startup_ = StartupSettings{1, 0, 0, 1, 0, 1, 0};
  download_.speedLimitOn = 1;
  download_.speedLimitKBps = 300;
  StoreGear(1, 2, 3);  // a stored level 3 reads as 2
  // Both registry flags are 0, so the window mode comes from the stored mode 1 (windowed) and the
  // combo opens on entry 2.
  ASSERT_TRUE(PutRegDword(kGameKey, kFullMode, 0));
  ASSERT_TRUE(PutRegDword(kGameKey, kMaxWindows, 0));
  EXPECT_EQ(Run([this](DuiSetupDlg& d) {
              EXPECT_TRUE(Selected(d, "OptionStart"));
              EXPECT_TRUE(Find(d, "LayoutStart")->IsVisible());
              EXPECT_FALSE(Find(d, "LayoutDown")->IsVisible());
              EXPECT_FALSE(Find(d, "LayoutGame")->IsVisible());
              EXPECT_TRUE(Selected(d, "OptionAutoStart"));
              EXPECT_TRUE(Selected(d, "OptionCloseExit"));
              EXPECT_FALSE(Selected(d, "OptionCloseMin"));
              EXPECT_TRUE(Selected(d, "OptionStartShow"));
              EXPECT_FALSE(Selected(d, "OptionAutoUpdate"));
              EXPECT_TRUE(Selected(d, "OptionUpdateEnterGame"));
              // "E:\downloads" shows as the Linux path it stands for.
              EXPECT_EQ(Find(d, "LabelInstallPath")->GetText(), root_.path() + "/downloads");
              EXPECT_EQ(Find(d, "LabelDriverSize")->GetText(), "可用空间：5.5G");
              EXPECT_TRUE(Selected(d, "OptionDownLimit"));
              EXPECT_TRUE(Find(d, "RichEditDownLimit")->IsEnabled());
              EXPECT_EQ(Find(d, "RichEditDownLimit")->GetText(), "300");
              EXPECT_TRUE(Selected(d, "OptionComputeMiddle"));
              EXPECT_TRUE(Selected(d, "OptionWindowCustom"));
              auto* combo = Find<CComboUI>(d, "ComboResolution");
              EXPECT_TRUE(combo->IsEnabled());
              ASSERT_EQ(combo->GetCount(), 3);
              EXPECT_EQ(combo->GetItemAt(1)->GetText(), "1600");
              EXPECT_EQ(combo->GetItemAt(2)->GetTag(), 2u);
              EXPECT_EQ(combo->GetCurSel(), 2);
              testing_support::PressKey(d.GetHWND(), VK_ESCAPE);
            }),
            1u)
      << "Escape ends the window with 1";
  EXPECT_EQ(Stored().musicOn, 7) << "nothing written";
}

TEST_F(SetupDlgTest, UnknownFreeSpaceAndFlagsPickTheirOptions) {
  // Drive Q is in no table, so the free space cannot be read.
  download_.SetDownloadPath("Q:\\nowhere");  // a drive the table lacks
  // Level 7 matches none of the four level options, so none is selected.
  StoreGear(0, 0, 7);
  ASSERT_TRUE(PutRegDword(kGameKey, kFullMode, 1));
  ASSERT_TRUE(PutRegDword(kGameKey, kMaxWindows, 1));
  Run([](DuiSetupDlg& d) {
    EXPECT_EQ(Find(d, "LabelDriverSize")->GetText(), "未获取到");
    EXPECT_TRUE(Selected(d, "OptionDownUnlimit"));
    EXPECT_FALSE(Find(d, "RichEditDownLimit")->IsEnabled());
    EXPECT_EQ(Find(d, "RichEditDownLimit")->GetText(), "");
    for (const char* level :
         {"OptionComputeHigh", "OptionComputeMiddle", "OptionComputeLow", "OptionComputeVeryLow"})
      EXPECT_FALSE(Selected(d, level)) << level;
    EXPECT_TRUE(Selected(d, "OptionWindowFullScreen")) << "full screen wins over maximised";
    EXPECT_FALSE(Find(d, "ComboResolution")->IsEnabled());
    Click(d, "ButtonCancel");
  });
  EXPECT_FALSE(script_.stayedOpen);
}

// Exclusive pairs stay set when clicked again, while the auto-start label toggles its option. A
// label on a hidden page takes no click. Picking maximised disables the resolution combo and
// picking custom enables it again. Closing ends with 2.
TEST_F(SetupDlgTest, ChoicesStayExclusiveAndLabelsActOnTheirOptions) {
  EXPECT_EQ(Run([](DuiSetupDlg& d) {
              Click(d, "LabelCloseExit");
              EXPECT_TRUE(Selected(d, "OptionCloseExit"));
              EXPECT_FALSE(Selected(d, "OptionCloseMin"));
              Click(d, "OptionCloseExit");  // choosing the chosen one keeps it
              EXPECT_TRUE(Selected(d, "OptionCloseExit"));
              Click(d, "LabelAutoStart");
              EXPECT_TRUE(Selected(d, "OptionAutoStart"));
              Click(d, "LabelAutoStart");
              EXPECT_FALSE(Selected(d, "OptionAutoStart"));
              // The game page's labels are not hit while their page is hidden.
              Click(d, "LabelComputeLow");
              EXPECT_FALSE(Selected(d, "OptionComputeLow"));

              Click(d, "OptionGame");
              EXPECT_TRUE(Find(d, "LayoutGame")->IsVisible());
              EXPECT_FALSE(Find(d, "LayoutStart")->IsVisible());
              EXPECT_FALSE(Selected(d, "OptionStart"));
              Click(d, "LabelComputeLow");
              Click(d, "LabelComputeVeryLow");
              EXPECT_TRUE(Selected(d, "OptionComputeVeryLow"));
              EXPECT_FALSE(Selected(d, "OptionComputeLow"));
              Click(d, "LabelWindowMax");
              EXPECT_FALSE(Find(d, "ComboResolution")->IsEnabled());
              Click(d, "LabelWindowCustom");
              EXPECT_TRUE(Find(d, "ComboResolution")->IsEnabled());
              EXPECT_FALSE(Selected(d, "OptionWindowMax"));

              Click(d, "OptionDown");
              Click(d, "OptionDownLimit");
              EXPECT_TRUE(Find(d, "RichEditDownLimit")->IsEnabled());
              Click(d, "LabelDownUnlimit");
              EXPECT_FALSE(Find(d, "RichEditDownLimit")->IsEnabled());
              EXPECT_FALSE(Selected(d, "OptionDownLimit"));
              Click(d, "ButtonClose");
            }),
            2u);
}

// A user edit keeps only the leading digits and clamps the value to 1…10240, so "12ab" becomes 12
// and "0" becomes 1. A field emptied by a program edit shows 1 once it loses focus. SpeedLimitOf
// clamps negative and oversized text the same way.
TEST_F(SetupDlgTest, TheSpeedFieldHoldsOnlyANumberFrom1To10240) {
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {{"20000", "10240"},       {"0", "1"},    {"12ab", "12"}, {"", "1"},
               {"99999999999", "10240"}, {"512", "512"}};
  Run([&cases](DuiSetupDlg& d) {
    auto* edit = Find<CRichEditUI>(d, "RichEditDownLimit");
    for (const auto& c : cases) {
      edit->SetText("7");
      edit->SetSel(0, -1);
      edit->ReplaceSel(c.typed, true);  // a user edit: "textchanged"
      EXPECT_EQ(edit->GetText(), c.shown) << c.typed;
    }
    Click(d, "OptionDown");
    Click(d, "OptionDownLimit");
    edit->SetText("");
    d.GetPaintManager().SetFocus(edit);
    d.GetPaintManager().SetFocus(nullptr);  // leaving an emptied field
    EXPECT_EQ(edit->GetText(), "1");
    Click(d, "ButtonCancel");
  });
  EXPECT_EQ(DuiSetupDlg::SpeedLimitOf("-5"), 1);
  EXPECT_EQ(DuiSetupDlg::SpeedLimitOf("18446744073709551616"), 10240);
}

TEST_F(SetupDlgTest, OkRefusesAPathThatNamesNothingAndAWindowWithoutResolution) {
  // A drive root, a folder that does not exist, an empty path and a path ending in '\' are each
  // refused by OK with the same box, and the window stays open.
  for (const char* folder : {"E:\\", "E:\\missing", "", "E:\\downloads\\"}) {
    picked_ = std::nullopt;
    script_.boxes.clear();
    download_.SetDownloadPath(folder);
    Run([](DuiSetupDlg& d) { Click(d, "ButtonOk"); });
    EXPECT_TRUE(script_.stayedOpen) << folder;
    EXPECT_EQ(script_.boxes, std::vector<std::string>{"路径不合法，请重新设置|"}) << folder;
  }
  download_.SetDownloadPath("E:\\downloads");
  // Only three entries exist, so entry 3 selects nothing in the combo and OK asks for a
  // resolution.
  StoreGear(1, 3, 2);  // entry 3 has no item: no selection
  script_.boxes.clear();
  Run([](DuiSetupDlg& d) { Click(d, "ButtonOk"); });
  EXPECT_TRUE(script_.stayedOpen);
  EXPECT_EQ(script_.boxes, std::vector<std::string>{"请选择分辨率|"});
  EXPECT_EQ(Stored().musicOn, 7) << "nothing written";
}

// A name with '\\' would become a sub-folder, a name GBK cannot carry another folder: both are
// refused as they are chosen, with why, and the folder stays.
TEST_F(SetupDlgTest, AFolderTheWindowsFormCannotCarryIsRefusedAsItIsChosen) {
  const struct {
    std::string folder;
    const char* why;
  } cases[] = {
      {root_.path() + testing_support::U8(u8"/dl-\u0e01\u0e02"),
       "无效路径，文件夹名称中含有无法使用的字符"},
      {root_.path() + "/a\\b", "无效路径，文件夹名称中不能含有“\\”"},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(c.folder);
    picked_ = c.folder;
    script_.boxes.clear();
    Run([this](DuiSetupDlg& d) {
      Click(d, "OptionDown");
      Click(d, "ButtonBrowser");
      EXPECT_EQ(Find(d, "LabelInstallPath")->GetText(), root_.path() + "/downloads");
      Click(d, "ButtonOk");
    });
    // The box text is the reason, a line break, the folder in the ANSI code page, then '|'.
    EXPECT_EQ(script_.boxes, std::vector<std::string>{std::string(c.why) + "\r\n" +
                                                      platform::Utf8ToAnsi(c.folder) + "|"});
    DownloadSettings stored;
    opt_->GetDownloadSettings(stored);
    // The refused folder is never stored, and the stored path stays at its start value.
    EXPECT_STREQ(stored.GetDownloadPath().c_str(), "E:\\downloads");
  }
  EXPECT_EQ(pickerTitles_[0], testing_support::U8(u8"选择保存文件夹目录"));
}

// "E:\" and two names of 128 bytes are MAX_PATH bytes, one too many for the settings with the
// zero: refused as chosen, with why, not as a failed save after the other settings were written.
TEST_F(SetupDlgTest, AFolderTooLongForTheSettingsIsRefusedAsItIsChosen) {
  const std::string folder =
      root_.path() + "/" + std::string(128, 'o') + "/" + std::string(128, 'i');
  std::filesystem::create_directories(folder);
  picked_ = folder;
  // The long folder is refused while browsing, so OK finds nothing to change and the window ends
  // with 1.
  EXPECT_EQ(Run([this](DuiSetupDlg& d) {
              Click(d, "OptionDown");
              Click(d, "ButtonBrowser");
              EXPECT_EQ(Find(d, "LabelInstallPath")->GetText(), root_.path() + "/downloads");
              Click(d, "ButtonOk");
            }),
            1u);
  EXPECT_EQ(script_.boxes, std::vector<std::string>{"无效路径, 保存路径过长, 请选择较短的路径|"});
  DownloadSettings stored;
  opt_->GetDownloadSettings(stored);
  EXPECT_STREQ(stored.GetDownloadPath().c_str(), "E:\\downloads");
}

// The browsed folder shows as the Linux path and is stored in the Windows form; the game
// folder follows it. "淺" is 0x9C 0x5C in GBK: its trail byte is no separator. Each browse
// opens at the folder shown, or its nearest parent that exists (none on an unknown drive).
TEST_F(SetupDlgTest, ABrowsedFolderShowsAsPickedAndIsStoredInTheWindowsForm) {
  download_.SetDownloadPath("Q:\\nowhere");
  const std::string shallow = root_.path() + testing_support::U8(u8"/水淺");
  std::filesystem::create_directories(shallow);
  EXPECT_EQ(Run([&](DuiSetupDlg& d) {
              Click(d, "OptionDown");
              Click(d, "ButtonBrowser");  // cancelled: nothing changes
              EXPECT_EQ(Find(d, "LabelInstallPath")->GetText(), "Q:\\nowhere");
              EXPECT_EQ(Find(d, "LabelDriverSize")->GetText(), "未获取到");
              picked_ = shallow;
              Click(d, "ButtonBrowser");
              // The label shows the picked folder in the ANSI code page. The free space of drive E
              // follows it, since the folder lies there.
              EXPECT_EQ(Find(d, "LabelInstallPath")->GetText(), platform::Utf8ToAnsi(shallow));
              EXPECT_EQ(Find(d, "LabelDriverSize")->GetText(), "可用空间：5.5G");
              picked_ = std::nullopt;
              Click(d, "ButtonBrowser");
              Click(d, "ButtonOk");
            }),
            1u);
  EXPECT_TRUE(script_.boxes.empty());
  // The first two browses start at "" because Q:\nowhere has no existing parent. The third starts
  // at the folder now shown.
  EXPECT_EQ(pickerStarts_, (std::vector<std::string>{"", "", shallow}));
  DownloadSettings stored;
  opt_->GetDownloadSettings(stored);
  // Stored in the Windows form on E. The game folder follows it because the launcher folder has no
  // Trunk.
  EXPECT_STREQ(stored.GetDownloadPath().c_str(), "E:\\水淺");
  EXPECT_STREQ(gameFolder_.c_str(), "E:/水淺/Trunk");
  EXPECT_STREQ(opt_->GetGameLoadPath(2).c_str(), "E:/水淺/Trunk");
}

// A home GBK cannot carry ("jörg") shows as "~", never as its drive letter.
TEST_F(SetupDlgTest, AFolderInAHomeGbkLacksShowsBelowTilde) {
  const std::string home = root_.path() + "/j\xC3\xB6rg";
  std::filesystem::create_directories(home + "/Spiele");
  testing_support::ScopedEnv homeVariable("HOME", home.c_str());
  // This table replaces the fixture's for the test's scope and adds drive D at the home folder,
  // which is what makes D:\Games show below "~".
  testing_support::ScopedDriveTable drives(
      {{'C', "/"}, {'D', home}, {'E', root_.path(), DRIVE_FIXED, kFreeBytes, kAvailableBytes}});
  download_.SetDownloadPath("D:\\Games");
  picked_ = home + "/Spiele";
  Run([](DuiSetupDlg& d) {
    Click(d, "OptionDown");
    EXPECT_EQ(Find(d, "LabelInstallPath")->GetText(), "~/Games");
    Click(d, "ButtonBrowser");
    EXPECT_EQ(Find(d, "LabelInstallPath")->GetText(), "~/Spiele");
    Click(d, "ButtonOk");
  });
  DownloadSettings stored;
  opt_->GetDownloadSettings(stored);
  EXPECT_STREQ(stored.GetDownloadPath().c_str(), "D:\\Spiele");
}

// Each case picks a window mode and a combo item and then saves. The gear is stored as full screen
// 0, window 1 and maximised 2, with the low level as 1. Width and height are written only for an
// item with '*'. The two registry flags follow the mode.
TEST_F(SetupDlgTest, OkWritesTheRecordsTheShortcutAndTheGamesPreferences) {
  struct Case {
    const char* label;
    const char* mode;  // the window-mode option chosen
    int item;          // combo item chosen, -1 none
    std::array<int, 3> gear;
    std::optional<testing_support::RegValue> width;
  };
  const Case cases[] = {
      {"full screen", "OptionWindowFullScreen", -1, {0, 0, 1}, std::nullopt},
      {"maximised", "OptionWindowMax", 2, {2, 0, 1}, std::nullopt},
      {"window 1920*1080", "OptionWindowCustom", 2, {1, 2, 1}, DwordValue(1920)},
      {"window without *", "OptionWindowCustom", 1, {1, 1, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The width is reset to four zero bytes before each case, so a case that writes no width is
    // seen as leaving it unchanged.
    testing_support::PutRegValue(kGameKey, kWidth, REG_DWORD, std::string(4, '\0'));
    ASSERT_TRUE(PutRegDword(kGameKey, kFullMode, 0));
    ASSERT_TRUE(PutRegDword(kGameKey, kMaxWindows, 0));
    StoreGear(1, 0, 4);
    startup_ = StartupSettings{};
    startup_.musicOn = 0;
    // musicOn and reserved are set up front. The checks below expect OK to keep both, since the
    // dialog shows no control for them.
    startup_.reserved = 9;
    EXPECT_EQ(Run([&c](DuiSetupDlg& d) {
                Click(d, "LabelAutoStart");
                Click(d, "LabelStartShow");
                Click(d, "OptionDown");
                Click(d, "OptionDownLimit");
                auto* edit = Find<CRichEditUI>(d, "RichEditDownLimit");
                edit->SetSel(0, -1);
                edit->ReplaceSel("2048", true);
                Click(d, "OptionGame");
                Click(d, "LabelComputeLow");
                Click(d, c.mode);
                if (c.item >= 0) Find<CComboUI>(d, "ComboResolution")->SelectItem(c.item);
                Click(d, "ButtonOk");
              }),
              1u);
    EXPECT_FALSE(script_.stayedOpen);
    const StartupSettings stored = Stored();
    EXPECT_EQ(stored.autoStart, 1);
    EXPECT_EQ(stored.closeToTray, 1);
    EXPECT_EQ(stored.hideAfterGameLaunch, 0);
    EXPECT_EQ(stored.musicOn, 0) << "kept";
    EXPECT_EQ(stored.reserved, 9) << "kept";
    EXPECT_EQ(startup_.hideAfterGameLaunch, 0) << "the application's record too";
    DownloadSettings d;
    opt_->GetDownloadSettings(d);
    EXPECT_EQ(d.speedLimitOn, 1);
    EXPECT_EQ(d.speedLimitKBps, 2048);
    EXPECT_EQ(download_.speedLimitKBps, 2048);
    EXPECT_TRUE(helper_->HasAutoStartShortcut());
    EXPECT_EQ(Gear(), c.gear);
    if (c.width) {
      EXPECT_EQ(GetRegValue(kGameKey, kWidth), c.width);
      EXPECT_EQ(GetRegValue(kGameKey, kHeight), DwordValue(1080));
    } else {
      EXPECT_EQ(GetRegValue(kGameKey, kWidth),
                (testing_support::RegValue{REG_DWORD, std::string(4, '\0')}));
    }
    int maximised = -1, fullScreen = -1;
    helper_->GetGameWindowMode(maximised, fullScreen);
    EXPECT_EQ(fullScreen, c.gear[0] == 0 ? 1 : 0);
    EXPECT_EQ(maximised, c.gear[0] == 2 ? 1 : 0);
    // Removing the auto-start shortcut means the next case's HasAutoStartShortcut check sees that
    // case's own write.
    helper_->SetAutoStart("Playgate", false);
  }
}

// OK moves the game folder to <download>/Trunk only while E:\launcher\Trunk does not exist. Once
// it exists, a new download path is stored but the game folder stays.
TEST_F(SetupDlgTest, TheGameFolderMovesWithTheDownloadFolderOnlyWhileItIsNotBesideTheLauncher) {
  std::filesystem::create_directories(root_.path() + "/elsewhere");
  download_.SetDownloadPath("E:\\elsewhere");
  Run([](DuiSetupDlg& d) { Click(d, "ButtonOk"); });
  EXPECT_STREQ(gameFolder_.c_str(), "E:/elsewhere/Trunk");
  EXPECT_STREQ(opt_->GetGameLoadPath(2).c_str(), "E:/elsewhere/Trunk");

  std::filesystem::create_directories(root_.path() + "/launcher/Trunk");
  download_.SetDownloadPath("E:\\downloads");
  Run([](DuiSetupDlg& d) { Click(d, "ButtonOk"); });
  EXPECT_STREQ(gameFolder_.c_str(), "E:/elsewhere/Trunk");
  DownloadSettings d;
  opt_->GetDownloadSettings(d);
  EXPECT_STREQ(d.GetDownloadPath().c_str(), "E:\\downloads");
}

TEST_F(SetupDlgTest, DefaultsRewriteTheRecordsButNotTheGamesPreferences) {
  startup_ = StartupSettings{0, 0, 0, 0, 0, 1, 5};
  download_.speedLimitOn = 1;
  download_.speedLimitKBps = 100;
  StoreGear(1, 1, 4);
  // An answer of 2 to the confirm box cancels the reset: nothing is written and the window stays
  // open.
  script_.boxAnswer = 2;  // cancelled: nothing happens
  Run([](DuiSetupDlg& d) { Click(d, "ButtonDefault"); });
  EXPECT_TRUE(script_.stayedOpen);
  EXPECT_EQ(Stored().musicOn, 7);

  // A fresh script brings back its default answer, so this time the reset is confirmed.
  script_ = ModalScript{};
  EXPECT_EQ(Run([](DuiSetupDlg& d) {
              Click(d, "OptionGame");
              Click(d, "LabelComputeLow");
              Click(d, "ButtonDefault");
            }),
            1u);
  EXPECT_EQ(script_.boxes, std::vector<std::string>{"是否确定将启动器设置恢复为默认？|"});
  const StartupSettings s = Stored();
  EXPECT_EQ((std::array<int, 7>{s.autoStart, s.closeToTray, s.hideAfterGameLaunch, s.musicOn,
                                s.autoUpdate, s.enterGameAfterUpdate, s.reserved}),
            (std::array<int, 7>{0, 1, 1, 1, 1, 0, 0}));
  DownloadSettings d;
  opt_->GetDownloadSettings(d);
  EXPECT_EQ(d.speedLimitOn, 0);
  EXPECT_EQ(d.speedLimitKBps, 0);
  // The reset download path is the launcher folder in the forward-slash form given to Target.
  EXPECT_STREQ(d.GetDownloadPath().c_str(), "E:/launcher");
  // The level clicked before the reset is not saved, and the stored gear stays as StoreGear left
  // it.
  EXPECT_EQ(Gear(), (std::array<int, 3>{1, 1, 4})) << "display preferences unchanged";
}

TEST_F(SetupDlgTest, AFailedWriteIsNamedAndShownBeforeTheWindowCloses) {
  testing_support::CapturedLogs logs;
  // A settings file that cannot be read is never rewritten (root reads any file).
  const std::string ini = root_.path() + "/launcher/Resources/OptSet.ini";
  std::filesystem::remove(ini);
  // A folder where the settings file was makes both writes fail. Each is expected to be named in
  // the error log, and the failure box is shown before the window ends with 1.
  std::filesystem::create_directories(ini);
  EXPECT_EQ(Run([](DuiSetupDlg& d) {
              Click(d, "OptionGame");
              Click(d, "OptionWindowFullScreen");  // no resolutions to choose from
              Click(d, "ButtonOk");
            }),
            1u);
  EXPECT_EQ(script_.boxes, std::vector<std::string>{"保存设置失败|"});
  std::string errors;
  for (const std::string& line : logs.errors()) errors += line + "\n";
  EXPECT_NE(errors.find("SetStartupSettings"), std::string::npos) << errors;
  EXPECT_NE(errors.find("SetDownloadSettings"), std::string::npos) << errors;
}

TEST(SetupDefaults, InitStartupSettingsGivesTheDefaultRecord) {
  // Each field starts at 7 so any field InitStartupSettings left unset would show up in the
  // comparison.
  StartupSettings s{7, 7, 7, 7, 7, 7, 7};
  InitStartupSettings(s);
  EXPECT_EQ((std::array<int, 7>{s.autoStart, s.closeToTray, s.hideAfterGameLaunch, s.musicOn,
                                s.autoUpdate, s.enterGameAfterUpdate, s.reserved}),
            (std::array<int, 7>{0, 1, 1, 1, 1, 0, 0}));
}

}  // namespace

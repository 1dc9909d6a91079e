#pragma once
// The installer's windows on its own skin (its SkinZip resource, handed to the toolkit as start-up
// does), with a user of the test's own (HOME and the XDG folders in a temporary folder,
// drives D:, E: and removable F: there), reports to a local server and message boxes that
// note their text and answer with a chosen button.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "DuiKit/DuiMessageDlg.h"
#include "OutfitterDui/DuiInstallProgressDlg.h"
#include "OutfitterDui/DuiInstallSetDlg.h"
#include "OutfitterDui/InstallThread.h"
#include "OutfitterDui/OutfitterDui.h"
#include "OutfitterDui/OutfitterResources.h"
#include "platform/os/process/Module.h"
#include "platform/os/process/Resource.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UILabel.h"
#include "platform/skin/UIManager.h"
#include "platform/window/FolderBrowser.h"
#include "tests/support/DriveTable.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempDir.h"

namespace installer_window_test {

using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;

inline constexpr long long kGiB = 1LL << 30;
inline constexpr std::chrono::milliseconds kBound{60000};

template <class T>
T* Find(CWindowWnd& window, const char* name) {
  auto* base = dynamic_cast<WindowImplBase*>(&window);
  return base != nullptr ? dynamic_cast<T*>(base->GetPaintManager().FindControl(name)) : nullptr;
}

// The middle of a control, in the window's client coordinates.
inline POINT Centre(CWindowWnd& window, const char* name) {
  CControlUI* control = Find<CControlUI>(window, name);
  EXPECT_NE(control, nullptr) << name;
  if (control == nullptr) return POINT{-1, -1};
  const RECT r = control->GetPos();
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Holds the first file write of the process (the install thread's) until released, so that a
// progress window stays at work while a test looks at it.
class FirstWriteGate {
 public:
  FirstWriteGate()
      : released_(release_.get_future().share()),
        hook_([this](platform::fs::FileFault, const std::string&) {
          if (first_.exchange(false)) {
            reached_.set_value();
            released_.wait();
          }
          return false;
        }) {}
  ~FirstWriteGate() { Release(); }
  FirstWriteGate(const FirstWriteGate&) = delete;
  FirstWriteGate& operator=(const FirstWriteGate&) = delete;

  // Whether the write was reached within the bound.
  bool Reached() { return reached_.get_future().wait_for(kBound) == std::future_status::ready; }
  void Release() {
    if (!let_.exchange(true)) release_.set_value();
  }

 private:
  std::promise<void> reached_, release_;
  std::shared_future<void> released_;
  std::atomic<bool> first_{true}, let_{false};
  testing_support::ScopedFileFault hook_;
};

class InstallerWindowFixture : public ::testing::Test {
 protected:
  InstallerWindowFixture()
      : home_("HOME", work_.path().c_str()),
        data_("XDG_DATA_HOME", nullptr),
        config_("XDG_CONFIG_HOME", nullptr),
        drives_({{'C', "/", DRIVE_FIXED, kGiB},
                 {'D', work_.file("d"), DRIVE_FIXED, 30 * kGiB},
                 {'E', work_.file("e"), DRIVE_FIXED, 40 * kGiB},
                 {'F', work_.file("f"), DRIVE_REMOVABLE, 90 * kGiB}}) {
    for (const char* drive : {"d", "e", "f"})
      std::filesystem::create_directories(work_.file(drive));
    app_.m_installSize.needed = kDefaultInstallBytes;
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(outfitter_resources::kSkinZipId),
                                outfitter_resources::kSkinZipType);
    EXPECT_NE(found, nullptr);
    EXPECT_TRUE(CPaintManagerUI::SetResourceZip(LockResource(LoadResource(nullptr, found)),
                                                SizeofResource(nullptr, found)));
    EXPECT_TRUE(server_.Start());
    server_.ServeBytes("/log.htm", "ok");
    CPlaygateActionReport::GetInstance().SetReportAddress(server_.Url("/log.htm").c_str());
    // Message boxes answer with their first button and note their text.
    platform::skin::SetModalRunHook([this](CWindowWnd& window) {
      if (auto* box = dynamic_cast<DuiMessageDlg*>(&window)) {
        CLabelUI* content = Find<CLabelUI>(*box, "LabelContent");
        boxes_.push_back(content != nullptr ? content->GetText() : "?");
        box->Close(boxAnswer_);
      } else if (onModal_) {
        onModal_(window);
      }
    });
  }
  ~InstallerWindowFixture() override {
    platform::skin::SetModalRunHook(nullptr);
    platform::window::SetFolderBrowserAnswer(nullptr);
    CPaintManagerUI::SetResourceZip(nullptr, 0);
    InstallThread::WaitForRun();
    CPlaygateActionReport::GetInstance().WaitForReports(10000);
    platform::SetModuleFilePath("");
  }

  // The event codes reported so far, in the order they arrived.
  std::vector<std::string> ReportedCodes() {
    CPlaygateActionReport::GetInstance().WaitForReports(10000);
    std::vector<std::string> codes;
    for (const auto& request : server_.Requests())
      codes.push_back(testing_support::FormValue(request.body, "ctype"));
    return codes;
  }
  std::string ReportParams(const char* code) {
    CPlaygateActionReport::GetInstance().WaitForReports(10000);
    for (const auto& request : server_.Requests())
      if (testing_support::FormValue(request.body, "ctype") == code)
        return testing_support::FormValue(request.body, "params");
    return "<none>";
  }

  // The installer's file "Outfitter_7788" with two game archives beside it, carrying the
  // BitTorrent module, this launcher, an uninstaller and the archive module.
  std::vector<platform::ScopedResource> PlaceInstaller(std::string launcher) {
    const std::string installer = work_.file("installer");
    std::filesystem::create_directories(installer);
    platform::SetModuleFilePath(installer + "/Outfitter_7788");
    testing_support::WriteFile(installer + "/Morvan_Game_1.zip",
                               testing_support::MakeZip({{"data/one.txt", "first"}}));
    testing_support::WriteFile(installer + "/MORVAN_GAME_2.zip",
                               testing_support::MakeZip({{"data/two.txt", "second"}}));
    std::vector<platform::ScopedResource> carried;
    carried.emplace_back(outfitter_resources::kBtModuleType, outfitter_resources::kBtModuleId,
                         "bittorrent module");
    carried.emplace_back(outfitter_resources::kLauncherType, outfitter_resources::kLauncherId,
                         std::move(launcher));
    carried.emplace_back(outfitter_resources::kUninstallerType, outfitter_resources::kUninstallerId,
                         "uninstaller");
    carried.emplace_back(outfitter_resources::kArchiveModuleType,
                         outfitter_resources::kArchiveModuleId, ReadFile(ARCHIVE_MODULE_PATH));
    return carried;
  }

  // A progress window over "D:\Morvane" whose install thread the gate holds at its first
  // write (the BitTorrent module's); true once it is held there.
  bool OpenHeldProgress(DuiInstallProgressDlg& progress, FirstWriteGate& gate) {
    std::filesystem::create_directories(work_.file("d/Morvane"));
    heldModule_.emplace(outfitter_resources::kBtModuleType, outfitter_resources::kBtModuleId,
                        "bittorrent module");
    progress.m_strInstallFolder = "D:\\Morvane";
    return progress.Create(nullptr, "正在安装启动器", WS_POPUP, 0) != nullptr && gate.Reached();
  }

  // The program's own run from start-up: the options window starts the default installation
  // with the agreement ticked, then afterStart (if any) looks at it; the progress window is
  // pumped until it goes, once whileProgress (if any) has done its part.
  void InstallFromStartUp(const std::function<void(DuiInstallSetDlg&)>& afterStart,
                          const std::function<void(DuiInstallProgressDlg&)>& whileProgress) {
    onModal_ = [&](CWindowWnd& window) {
      if (auto* options = dynamic_cast<DuiInstallSetDlg*>(&window)) {
        // Start-up gave the reports the row's address; the test hears them itself.
        CPlaygateActionReport::GetInstance().SetReportAddress(server_.Url("/log.htm").c_str());
        Find<COptionUI>(*options, "OptionAgree")->Selected(true);
        options->StartInstall();
        if (afterStart) afterStart(*options);
      } else if (auto* progress = dynamic_cast<DuiInstallProgressDlg*>(&window)) {
        const HWND hwnd = window.GetHWND();
        if (whileProgress) whileProgress(*progress);
        EXPECT_TRUE(platform::window::PumpMessages([&] { return !IsWindow(hwnd); }, kBound));
      }
    };
    EXPECT_FALSE(app_.InitInstance());
    app_.ExitInstance();
    onModal_ = nullptr;
  }

  void Answer(std::optional<std::string> folder) {
    platform::window::SetFolderBrowserAnswer(
        [this, folder](HWND, const std::string&, const std::string& start) {
          browsedFrom_.push_back(start);
          return folder;
        });
  }

  TempDir work_;
  ScopedEnv home_, data_, config_;
  testing_support::ScopedDriveTable drives_;
  testing_support::LocalHttpServer server_;
  COutfitterDuiApp app_;
  std::vector<std::string> boxes_;
  std::vector<std::string> browsedFrom_;  // the folder each browse opened at
  int boxAnswer_ = 1;
  std::function<void(CWindowWnd&)> onModal_;
  std::optional<platform::ScopedResource> heldModule_;
};

}  // namespace installer_window_test

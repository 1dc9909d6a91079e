// GTK's folder chooser under a window manager (openbox on the Xvfb fixture that runs it; skipped
// elsewhere), as the options windows open it: at the folder the window shows, sized to sit well
// inside the screen, its "确定" taking that folder at once. A screenshot of the screen with the
// chooser open lands in the screenshot folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/text/CodePage.h"
#include "platform/window/FolderPicker.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/WinUser.h"
#include "tests/support/DriveTable.h"
#include "tests/support/Eventually.h"
#include "tests/support/ManagedDisplay.h"
#include "tests/support/TempDir.h"

namespace {

namespace win = platform::window;

constexpr const char* kShots = MORVANE_SCREENSHOT_DIR "/xvfb-wm";
constexpr long kNormalState = 1;

// Runs the messages (and the display's events) until done() holds, within the shared bound.
bool Until(const std::function<bool()>& done) {
  return win::PumpMessages(done, testing_support::kEventuallyBound);
}

LRESULT PlainProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class FolderChooserWithWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!win::GtkDisplayStarted()) GTEST_SKIP() << "runs on the Xvfb fixture with openbox only";
    x_ = std::make_unique<testing_support::ManagedDisplay>();
    ASSERT_TRUE(x_->open());
    std::filesystem::create_directories(kShots);
  }

  std::unique_ptr<testing_support::ManagedDisplay> x_;
};

// The installer shows "E:\游戏\Morvane", which is not made yet: the chooser opens at "E:\游戏",
// within two thirds of the work area each way, and accepting it at once answers that folder.
TEST_F(FolderChooserWithWindowManager, ItOpensAtTheShownFolderWellInsideTheScreen) {
  testing_support::TempDir drive;
  const std::string games = drive.file(platform::AnsiToUtf8("游戏"));
  std::filesystem::create_directories(games);
  testing_support::ScopedDriveTable drives({{'C', "/"}, {'E', drive.path()}});
  win::WindowCreation creation;
  creation.procedure = &PlainProcedure;
  creation.style = WS_POPUP;
  creation.rect = RECT{300, 200, 1000, 650};
  const HWND owner = win::CreateNativeWindow(creation);
  const std::unique_ptr<HWND__, BOOL (*)(HWND)> ownerGoes(owner, &DestroyWindow);
  ShowWindow(owner, SW_SHOWNORMAL);
  ASSERT_TRUE(Until([&] { return x_->wmState(owner) == kNormalState; }));

  std::optional<RECT> outer;
  win::GtkAcceptNextFolderChooser([&](unsigned long chooser) {
    EXPECT_TRUE(Until([&] { return x_->wmStateOf(chooser) == kNormalState; }));
    // GTK may ask for the chooser's size after it is mapped: a state the window manager does
    // carry out, asked after that, shows once it has handled the requests before.
    x_->askForStateOf(chooser, "_NET_WM_STATE_ABOVE");
    EXPECT_TRUE(Until([&] { return x_->hasNetWmStateOf(chooser, "_NET_WM_STATE_ABOVE"); }));
    // Its frame's rectangle: the window's area with what the window manager's frame adds.
    if (const std::optional<RECT> area = x_->area(chooser)) {
      const RECT frame = x_->frameExtents(chooser);
      outer = RECT{area->left - frame.left, area->top - frame.top, area->right + frame.right,
                   area->bottom + frame.bottom};
    }
    // Painted once its middle is no longer the black of a window without a picture.
    if (outer) {
      const POINT middle{(outer->left + outer->right) / 2, (outer->top + outer->bottom) / 2};
      Until([&] { return x_->pixel(middle) != 0; });
    }
    EXPECT_TRUE(x_->saveScreen(kShots + std::string("/folder_chooser.png")));
  });
  win::ChosenFolder chosen;
  ASSERT_TRUE(win::BrowseForFolder(owner, "", "E:\\游戏\\Morvane", &chosen));
  EXPECT_EQ(chosen.path, "E:\\游戏");
  ASSERT_TRUE(outer.has_value());
  ASSERT_TRUE(x_->workArea().has_value());
  const RECT work = *x_->workArea();
  EXPECT_GE(outer->left, work.left);
  EXPECT_GE(outer->top, work.top);
  EXPECT_LE(outer->right, work.right);
  EXPECT_LE(outer->bottom, work.bottom);
  EXPECT_LE(outer->right - outer->left, (work.right - work.left) * 2 / 3);
  EXPECT_LE(outer->bottom - outer->top, (work.bottom - work.top) * 2 / 3);
}

}  // namespace

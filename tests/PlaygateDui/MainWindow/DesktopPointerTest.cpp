/*
 * Checks that DesktopPointer shows its picture window only when the desktop reports the "Morvane"
 * shortcut icon, places it from that icon's corner, keeps one window across repeated shows, and
 * destroys it on Close. The fixture swaps in an icon finder that counts its queries and clears it
 * before the base teardown.
 */
#include "PlaygateDui/MainWindow/DesktopPointer.h"

#include <string>

#include "PlaygateDui/Dialogs/DuiDesktopDlg.h"
#include "platform/window/DesktopIcon.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"

namespace {

using launcher_window_test::Box;

class DesktopPointerTest : public launcher_window_test::LauncherWindowTest {
 protected:
  void TearDown() override {
    // The finder captures this fixture, so it is cleared before the fixture goes and later tests
    // see no icon.
    platform::window::SetDesktopIconFinder({});
    LauncherWindowTest::TearDown();
  }
  // A desktop that shows the product's shortcut icon there.
  void ShortcutIconAt(RECT icon) {
    platform::window::SetDesktopIconFinder([this, icon](const char* name, RECT* rect) {
      ++asked;
      // Only the product's name gets the icon; any other name finds nothing.
      if (std::string(name) != "Morvane") return false;
      *rect = icon;
      return true;
    });
  }
  int asked = 0;
};

TEST_F(DesktopPointerTest, WithoutTheShortcutsIconNothingIsShown) {
  DesktopPointer pointer;
  pointer.ShowDesktopPointer();
  EXPECT_EQ(pointer.window(), nullptr);
}

// The picture (241 x 109) stands left of and above the icon's corner, counted from the
// virtual screen's corner; it is shown once.
TEST_F(DesktopPointerTest, ThePictureStandsByTheIconOnceUntilClosed) {
  platform::window::SetMonitors(
      {platform::window::Monitor{launcher_window_test::kScreen, launcher_window_test::kWorkArea,
                                 true},
       platform::window::Monitor{RECT{-1280, -200, 0, 824}, RECT{-1280, -200, 0, 824}, false}});
  ShortcutIconAt(RECT{1800, 900, 1848, 948});
  DesktopPointer pointer;
  pointer.ShowDesktopPointer();
  ASSERT_NE(pointer.window(), nullptr);
  const HWND hwnd = pointer.window()->GetHWND();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(FindWindowA(nullptr, "Morvane"), hwnd);
  // Left 1848 - 1280 - 16 = 552 and right 552 + 241 = 793; top 948 - 200 - 109 - 30 = 609 and
  // bottom 609 + 109 = 718.
  EXPECT_EQ(WindowRect(hwnd), (Box{1848 - 1280 - 16, 948 - 200 - 109 - 30, 793, 718}));

  pointer.ShowDesktopPointer();
  EXPECT_EQ(pointer.window()->GetHWND(), hwnd);
  // The second show reuses the window without asking the desktop again.
  EXPECT_EQ(asked, 1);

  pointer.Close();
  EXPECT_EQ(pointer.window(), nullptr);
  EXPECT_FALSE(IsWindow(hwnd));
}

}  // namespace

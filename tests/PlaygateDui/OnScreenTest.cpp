// The launcher's small windows on the X display (the Xvfb fixture's run; skipped without a
// display): a menu's real pointer grab under XTest clicks, the keyboard left where it was by
// the tip and the desktop picture, and screenshots read back from the screen, each held to
// the skin's images at the places the windows compute.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "PlaygateDui/Dialogs/DuiDesktopDlg.h"
#include "PlaygateDui/Dialogs/DuiNotifyDlg.h"
#include "PlaygateDui/Dialogs/DuiSplashDlg.h"
#include "PlaygateDui/Dialogs/DuiTipDlg.h"
#include "PlaygateDui/Dialogs/LauncherMessageBox.h"
#include "PlaygateDui/MainWindow/DuiMainDlg.h"
#include "PlaygateDui/PlaygateDui.h"
#include "PlaygateDui/PlaygateResources.h"
#include "platform/skin/SkinPackage.h"
#include "platform/skin/SkinText.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/WindowInput.h"
#include "tests/PlaygateDui/Code/EngineTestSupport.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/MainWindowTest.h"
#include "tests/PlaygateDui/RecordedMenu.h"
#include "tests/support/GamePublisher.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScreenDriver.h"
#include "tests/support/TempDir.h"

namespace {

using launcher_window_test::Box;
using launcher_window_test::RecordedMenu;
using launcher_window_test::Reply;
using testing_support::PixelAt;
using testing_support::PixelsNear;
using testing_support::ScreenDriver;

// Where the screenshots are kept.
constexpr const char* kShots = MORVANE_SCREENSHOT_DIR "/xvfb";
// Where no test window ever stands: the pointer waits there so that nothing shows hover.
constexpr POINT kAside{4, 1076};

// A plain window that records the keys reaching it.
LRESULT KeyRecorder(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN) {
    auto* keys = reinterpret_cast<std::vector<WPARAM>*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (keys != nullptr) keys->push_back(wParam);
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class OnScreen : public launcher_window_test::LauncherWindowTest {
 protected:
  void SetUp() override {
    if (!platform::window::GtkDisplayStarted()) GTEST_SKIP() << "runs on the Xvfb fixture only";
    LauncherWindowTest::SetUp();
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(playgate_resources::kSkinZipId),
                                playgate_resources::kSkinZipType);
    skin_ = platform::skin::SkinPackage::Open(LockResource(LoadResource(nullptr, found)),
                                              SizeofResource(nullptr, found));
    ASSERT_NE(skin_, nullptr);
    screen->move(kAside);
  }
  void TearDown() override {
    if (!platform::window::GtkDisplayStarted()) return;
    if (DuiNotifyDlg* notice = GetNotifyDlg()) DestroyWindow(notice->GetHWND());
    LauncherWindowTest::TearDown();
  }

  cairo_surface_t* Image(const std::string& name) {
    cairo_surface_t* image = skin_->Image(name);
    EXPECT_NE(image, nullptr) << name;
    return image;
  }
  // The window as the screen shows it, kept under the screenshot folder; the caller releases.
  cairo_surface_t* Shoot(HWND hwnd, const std::string& name) {
    cairo_surface_t* shot = nullptr;
    EXPECT_TRUE(testing_support::CaptureWindow(*screen, hwnd, kShots, name, &shot)) << name;
    return shot;
  }
  // Every opaque pixel of the image (of its columns fromX to toX: beside a caption) is on the
  // screen at the window's point.
  void ExpectImageAt(cairo_surface_t* shot, POINT at, const char* image, int fromX = 0,
                     int toX = INT_MAX) {
    cairo_surface_t* want = Image(image);
    if (want == nullptr) return;
    const testing_support::ImageMatch match =
        testing_support::MatchImage(shot, at, want, fromX, toX);
    EXPECT_GT(match.opaque, 0) << image;
    EXPECT_EQ(match.differing, 0) << image << " at " << at.x << "," << at.y;
  }
  static POINT ScreenPoint(HWND hwnd, POINT client) {
    ClientToScreen(hwnd, &client);
    return client;
  }

  std::unique_ptr<ScreenDriver> screen = testing_support::MakeScreenDriver();

 private:
  std::shared_ptr<platform::skin::SkinPackage> skin_;
};

TEST_F(OnScreen, AnOpenMenuHoldsThePointerSoAClickAnywhereEndsIt) {
  const struct {
    const char* name;
    std::function<void(HWND)> act;  // with the menu open at 600, 300
    std::vector<Reply> replies;
    std::optional<UINT> code;
  } cases[] = {
      {"a click on the second item (the next menu opens under the pointer)",
       [&](HWND menu) {
         screen->click(ScreenPoint(menu, POINT{50, 26 + 13}));
       },
       {{1, 2}},
       2},
      {"a click on the bare desktop",
       [&](HWND) {
         screen->click(POINT{1500, 900});
       },
       {},
       0},
      {"hidden by its owner (the focus goes with it)",
       [](HWND menu) { ShowWindow(menu, SW_HIDE); },
       {},
       0},
      {"destroyed by its owner", [](HWND menu) { DestroyWindow(menu); }, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const size_t earlier = Replies().size();
    std::optional<UINT> closed;
    RecordedMenu* menu =
        RecordedMenu::Open(&closed, {"打开主界面", "设置...", "退出"}, reply.hwnd());
    ASSERT_NE(menu, nullptr);
    menu->ShowAt(POINT{600, 300}, 4);
    const HWND hwnd = menu->GetHWND();
    ASSERT_TRUE(screen->shown(hwnd)) << c.name;
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return screen->pointerHeld(); })) << c.name;
    c.act(hwnd);
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return !IsWindowVisible(hwnd); })) << c.name;
    EXPECT_FALSE(screen->pointerHeld()) << c.name;
    const std::vector<Reply> replies = Replies();
    EXPECT_EQ(std::vector<Reply>(replies.begin() + earlier, replies.end()), c.replies) << c.name;
    EXPECT_EQ(closed, c.code) << c.name;
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
}

TEST_F(OnScreen, TheTipAndTheDesktopPictureLeaveTheKeyboardWhereItWas) {
  std::vector<WPARAM> keys;
  const HWND main = OpenOtherWindow(RECT{100, 100, 500, 400}, KeyRecorder);
  SetWindowLongPtrA(main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&keys));
  ASSERT_TRUE(screen->shown(main));
  ASSERT_EQ(GetFocus(), main);

  DuiTipDlg* tip = GetTipDlg();
  ASSERT_NE(tip, nullptr);
  tip->ShowTip("设置", POINT{800, 500});
  DuiDesktopDlg desktop;
  ASSERT_NE(desktop.Create(nullptr, "Morvane", WS_POPUP, WS_EX_TOOLWINDOW), nullptr);
  SetWindowPos(desktop.GetHWND(), HWND_BOTTOM, 1500, 80, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  desktop.ShowWindow(true, true);  // even asked to, it does not take the focus
  for (const HWND hwnd : {tip->GetHWND(), desktop.GetHWND()}) {
    ASSERT_TRUE(screen->shown(hwnd));
    EXPECT_EQ(testing_support::WindowTakesInput(hwnd), false);
  }
  EXPECT_EQ(testing_support::WindowTakesInput(main), true);

  // Clicked, and with the pointer resting on it, the tip still gets no key: one key press
  // reaches one window, and it is the main window's.
  screen->click(ScreenPoint(desktop.GetHWND(), POINT{120, 54}));
  screen->click(ScreenPoint(tip->GetHWND(), POINT{15, 15}));
  screen->key(VK_ESCAPE);
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return keys == std::vector<WPARAM>{VK_ESCAPE}; }));
  EXPECT_EQ(GetFocus(), main);
  EXPECT_TRUE(IsWindowVisible(tip->GetHWND()));
  ShowWindow(tip->GetHWND(), SW_HIDE);
}

TEST_F(OnScreen, MessageBoxesShowTheirButtonsImagesWhereTheyAreLaidOut) {
  const struct {
    const char* shot;
    const char* content;
    const char* detail;
    int styles[3];
    const char* caption3;
    std::vector<LONG> xs;
  } cases[] = {
      {"message_one_button.png", "游戏文件已损坏，请修复游戏", "", {1, 0, 0}, "", {137}},
      {"message_two_buttons.png", "是否确定将启动器设置恢复为默认？", "", {1, 2, 0}, "", {78, 195}},
      {"message_three_buttons.png",
       "取消后将清除当前下载进度，是否继续？",
       "已下载 1.2 GB，共 3.5 GB",
       {1, 2, 3},
       "稍后提醒",
       {20, 137, 254}},
  };
  const char* const images[] = {"", "common_btn_ok_normal.png", "common_btn_cancel_normal.png",
                                "common_btn_text_normal.png"};
  for (const auto& c : cases) {
    platform::skin::SetModalRunHook([&](CWindowWnd& box) {
      const HWND hwnd = box.GetHWND();
      cairo_surface_t* shot = Shoot(hwnd, c.shot);
      for (size_t i = 0; i < c.xs.size(); ++i) {
        // Left of a centred caption the text button is its picture alone.
        ExpectImageAt(shot, POINT{c.xs[i], 186 + 6}, images[c.styles[i]], 0,
                      c.styles[i] == 3 ? 16 : INT_MAX);
      }
      if (c.styles[2] == 3) {
        EXPECT_GT(PixelsNear(shot, RECT{254 + 16, 192 + 6, 254 + 83, 192 + 26}, 0xE6EDF5), 0)
            << "the caption";
      }
      cairo_surface_destroy(shot);
      // The user picks the last button.
      screen->click(ScreenPoint(hwnd, POINT{c.xs.back() + 49, 186 + 6 + 16}));
      if (ScreenDriver::WaitFor([&] { return !IsWindow(hwnd); })) return;
      ADD_FAILURE() << c.shot << ": the box is still open";
      DestroyWindow(hwnd);
    });
    DuiMessageDlg box(c.content, c.detail, kLauncherBox);
    for (int i = 0; i < 3; ++i) box.SetButton(i, c.styles[i], i == 2 ? c.caption3 : "", "", "");
    EXPECT_EQ(ShowModalCentered(nullptr, box), static_cast<int>(c.xs.size())) << c.shot;
    screen->move(kAside);
  }
}

TEST_F(OnScreen, TheNoticeShowsItsOwnButtonImagesInTheCornerAndAClickHidesIt) {
  DuiNotifyDlg* notice = GetNotifyDlg();
  ASSERT_NE(notice, nullptr);
  notice->SetContent("发现新版本，是否立即更新？");
  notice->SetButton(0, 4, "", "common_btn_update_normal.png", "common_btn_update_hover.png");
  notice->SetButton(1, 4, "", "common_btn_update_delay_normal.png",
                    "common_btn_update_delay_hover.png");
  notice->SetButton(2, 0, "", "", "");
  notice->SetReply(reply.hwnd(), WM_DIALOG_REPLY, 3);
  notice->LayoutButtons();
  notice->ShowWindow(true, true);
  const HWND hwnd = notice->GetHWND();
  EXPECT_EQ(WindowRect(hwnd), (Box{1920 - 329, 1040 - 170, 1920, 1040}));
  cairo_surface_t* shot = Shoot(hwnd, "notify_two_buttons.png");
  ExpectImageAt(shot, POINT{56, 110 + 6}, "common_btn_update_normal.png");
  ExpectImageAt(shot, POINT{173, 110 + 6}, "common_btn_update_delay_normal.png");
  cairo_surface_destroy(shot);
  screen->click(ScreenPoint(hwnd, POINT{173 + 49, 110 + 6 + 16}));
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return !IsWindowVisible(hwnd); }));
  EXPECT_EQ(Replies(), (std::vector<Reply>{{3, 2}}));
  EXPECT_EQ(GetNotifyDlg(), notice);
}

TEST_F(OnScreen, MenusStackTheirItemPicturesAndCloseOnAClickOutside) {
  const std::vector<const char*> items = {"打开主界面", "设置...", "退出"};
  for (size_t count = 1; count <= items.size(); ++count) {
    std::optional<UINT> closed;
    RecordedMenu* menu = RecordedMenu::Open(
        &closed, std::vector<const char*>(items.begin(), items.begin() + count), reply.hwnd());
    ASSERT_NE(menu, nullptr);
    menu->ShowAt(POINT{600, 300}, 4);
    const HWND hwnd = menu->GetHWND();
    const std::string name = "menu_" + std::to_string(count) + "_items.png";
    cairo_surface_t* shot = Shoot(hwnd, name);
    for (size_t i = 0; i < count; ++i) {
      const char* image = i == 0           ? "menu_bk_top.png"
                          : i + 1 == count ? "menu_bk_bottom.png"
                                           : "menu_bk_mid.png";
      // Right of the left-aligned caption the item is its picture alone.
      ExpectImageAt(shot, POINT{0, static_cast<LONG>(26 * i)}, image, 90);
    }
    const SIZE caption =
        platform::skin::MeasureText(menu->GetPaintManager().GetFontInfo(14), items[0]);
    EXPECT_GT(PixelsNear(shot, RECT{10, 0, 10 + caption.cx, 26}, 0x874900), 0) << name;
    cairo_surface_destroy(shot);
    screen->click(POINT{1500, 900});
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return !IsWindow(hwnd); })) << name;
    EXPECT_EQ(closed, 0u) << name;
  }
  EXPECT_TRUE(Replies().empty());
}

TEST_F(OnScreen, ATwoLineTipShowsBothLinesInItsPicture) {
  DuiTipDlg* tip = GetTipDlg();
  ASSERT_NE(tip, nullptr);
  const char* text = "暂停下载\n点击继续";
  tip->ShowTip(text, POINT{960, 500});
  const HWND hwnd = tip->GetHWND();
  const CPaintManagerUI& pm = tip->GetPaintManager();
  const SIZE extent = platform::skin::MeasureText(pm.GetFontInfo(14), text);
  const LONG line = platform::skin::LineHeight(pm.GetFontInfo(14));
  EXPECT_EQ(extent.cy, 2 * line);
  const Box at = WindowRect(hwnd);
  EXPECT_EQ(at, (Box{960 - (extent.cx + 30) / 2, 500 - (extent.cy + 14),
                     960 - (extent.cx + 30) / 2 + extent.cx + 30, 500}));
  cairo_surface_t* shot = Shoot(hwnd, "tip_two_lines.png");
  // Inside the rounded picture, away from the text: the picture's own colour.
  cairo_surface_t* picture = Image("tip_bk.png");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(PixelAt(shot, 4, (at[3] - at[1]) / 2) & 0xFFFFFF, PixelAt(picture, 4, 18) & 0xFFFFFF);
  // Each line shows the text colour in its own half, inside the text padding (10, 5, 5, 10).
  const LONG width = at[2] - at[0];
  const LONG height = at[3] - at[1];
  EXPECT_GT(PixelsNear(shot, RECT{10, 5, width - 5, height / 2}, 0xDEC414), 0);
  EXPECT_GT(PixelsNear(shot, RECT{10, height / 2, width - 5, height - 10}, 0xDEC414), 0);
  cairo_surface_destroy(shot);
  ShowWindow(hwnd, SW_HIDE);
}

TEST_F(OnScreen, TheSplashShowsItsBarAndSlidesToItsSecondPicture) {
  auto* splash = new DuiSplashDlg;  // deletes itself with its window
  ASSERT_NE(splash->Create(nullptr, "Morvane", WS_POPUP, 0), nullptr);
  const HWND hwnd = splash->GetHWND();
  splash->SetReply(reply.hwnd(), WM_SPLASH_REPORT);
  SetWindowPos(hwnd, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  splash->ShowWindow(true, true);
  CPaintManagerUI& pm = splash->GetPaintManager();
  PostMessage(hwnd, WM_SPLASH_REPORT, kSplashFinish, 0);  // a quarter of the bar a second
  // The step timer runs on real time: when it ticks once (2%) before the finish report is
  // handled, the quarters start there (26%).
  ASSERT_TRUE(ScreenDriver::WaitFor([&] {
    const std::string shown = pm.FindControl("LabelProgressValue")->GetText();
    return shown == "25.00%" || shown == "26.00%";
  }));

  // The fill runs to the glow near 107 in the band at y 280; the track shows beyond it.
  const POINT picture{270, 150};
  cairo_surface_t* shot = Shoot(hwnd, "splash_bar.png");
  const auto pixel = [](cairo_surface_t* image, POINT at) {
    return PixelAt(image, at.x, at.y) & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(shot, picture), pixel(Image("splash_bk1.png"), picture));
  EXPECT_EQ(pixel(shot, POINT{44 + 20, 280 + 62 + 5}),
            pixel(Image("splash_progress_fg.png"), POINT{20, 5}));
  EXPECT_EQ(pixel(shot, POINT{300, 280 + 59 + 9}),
            pixel(Image("splash_progress_bk.png"), POINT{270, 9}));
  cairo_surface_destroy(shot);

  // Three seconds in, the second picture slides in from the right over half a second.
  ASSERT_TRUE(
      ScreenDriver::WaitFor([&] { return pm.FindControl("ControlBack2")->GetFixedXY().cx == 0; }));
  shot = Shoot(hwnd, "splash_second_picture.png");
  EXPECT_EQ(pixel(shot, picture), pixel(Image("splash_bk2.png"), picture));
  cairo_surface_destroy(shot);
  DestroyWindow(hwnd);
}

// Without a window manager each focus the server reports used to be asserted back, and two
// windows shown with the focus together took it from each other for ever, drawing nothing.
TEST_F(OnScreen, TwoWindowsShownWithTheFocusTogetherBothDrawAndTheLastKeepsIt) {
  auto* splash = new DuiSplashDlg;  // deletes itself with its window
  ASSERT_NE(splash->Create(nullptr, "Morvane", WS_POPUP, 0), nullptr);
  const HWND first = splash->GetHWND();
  SetWindowPos(first, nullptr, 700, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  const HWND second = OpenOtherWindow(RECT{600, 200, 1400, 800});
  ASSERT_NE(second, nullptr);
  splash->ShowWindow(true, true);
  ShowWindow(second, SW_SHOWNORMAL);
  EXPECT_TRUE(screen->shown(first));
  EXPECT_TRUE(screen->shown(second));
  EXPECT_EQ(GetFocus(), second);
  DestroyWindow(first);
}

// The launcher's main window with its own splash and the real updaters, against a game
// published on the local server: the report server and the settings in the test's folders.
class OnScreenMainWindow : public OnScreen, protected launcher_window_test::MainWindowParts {
 protected:
  void SetUp() override {
    OnScreen::SetUp();
    if (IsSkipped()) return;
    StartMainWindowParts();
    if (HasFatalFailure()) return;
    server.ServeBytes("/res/l/version.txt", launcher_window_test::kOwnVersion);
    // A box would wait for a click that never comes: it closes, and the test sees it.
    platform::skin::SetModalRunHook([this](CWindowWnd& box) {
      boxes.push_back(box.GetHWND());
      DestroyWindow(box.GetHWND());
    });
  }
  void TearDown() override {
    if (IsSkipped()) return;
    StopMainWindow(main);
    OnScreen::TearDown();
  }

  // Whether the main button shows the image, or one frame of the busy images (they turn each
  // second).
  bool OperateShows(cairo_surface_t* shot, const std::string& images, int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      const std::string name = frames == 1 ? images : images + std::to_string(frame) + ".png";
      cairo_surface_t* want = Image(name);
      if (want != nullptr && testing_support::MatchImage(shot, kOperate, want).differing == 0)
        return true;
    }
    return false;
  }
  // The repair button's underlined text in the skin's colour, at its place.
  static int RepairTextPixels(cairo_surface_t* shot, LONG left) {
    return testing_support::PixelsNear(shot, RECT{852 + left, 484 + 56, 852 + left + 60, 484 + 76},
                                       0xE8B04A);
  }

  static constexpr POINT kOperate{852 + 10, 484};
  static constexpr POINT kPause{816, 498};
  static constexpr LONG kPlaceA = 125;
  static constexpr LONG kPlaceB = 80;

  std::unique_ptr<DuiMainDlg> main;
  std::vector<HWND> boxes;
};

// Start-up: the launcher checks itself under its splash (state 1) and a second launcher shows
// the main window; the first download runs, its experience set first (state 3); the game is
// ready (state 8).
TEST_F(OnScreenMainWindow, ShowsEachStatesButtonImagesAndTexts) {
  testing_support::GamePublisher publisher(server);
  publisher.Publish("1.0.5",
                    {{"Try", "1", {{"Data/try.bin", std::string(3000, 't'), "", ""}}, true},
                     {"Base", "1", {{"Data/a.bin", std::string(5000, 'a'), "", ""}}, false}});
  const std::string held[] = {"/res/l/version.txt", publisher.FilePath("1", "Data/try.bin"),
                              publisher.FilePath("1", "Data/a.bin")};
  for (const std::string& path : held) server.Hold(path);
  main = std::make_unique<DuiMainDlg>(app.State(), app.GetBtLibrary(), app.GetTorrentLibrary());
  ASSERT_NE(main->Create(nullptr, "Morvane", 0x96C80000, 0x100), nullptr);
  const HWND hwnd = main->GetHWND();
  ASSERT_NE(main->GetSplashWindow(), nullptr);

  const struct {
    const char* shot;
    int state;
    const char* images;  // the busy frames' common start, or the one image
    int frames;
    const char* repair;  // null: hidden
    LONG place;
    bool pause;
    bool experienceReady;  // its tip on the bar
  } looks[] = {
      {"main_state1_checking.png", ButtonChecking, "main_btn_checking_disable", 4, nullptr, kPlaceB,
       false, false},
      {"main_state3_downloading.png", ButtonDownloading, "main_btn_downloading_disable", 4,
       "取消下载", kPlaceB, true, false},
      {"main_state8_play.png", ButtonPlay, "main_btn_start_normal.png", 1, "点我修复", kPlaceA,
       false, true},
  };
  for (const auto& look : looks) {
    SCOPED_TRACE(look.shot);
    if (look.state == ButtonChecking) {
      PostMessage(hwnd, WM_ACTIVATE_RUNNING, 1, 12);
    } else if (look.state == ButtonDownloading) {
      // The launcher is current: the splash hands over while the experience set downloads.
      server.Release(held[0]);
      ASSERT_TRUE(ScreenDriver::WaitFor([&] { return main->GetSplashWindow() == nullptr; }));
    } else {
      server.Release(held[1]);
      server.Release(held[2]);
    }
    ASSERT_TRUE(ScreenDriver::WaitFor([&] {
      return IsWindowVisible(hwnd) && main->GetButtonState() == look.state;
    })) << main->GetButtonState();
    cairo_surface_t* shot = Shoot(hwnd, look.shot);
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(OperateShows(shot, look.images, look.frames));
    CControlUI* repair = main->GetPaintManager().FindControl("ButtonRepair");
    EXPECT_EQ(repair->GetText(), look.repair != nullptr ? look.repair : "");
    EXPECT_EQ(RepairTextPixels(shot, look.place) > 0, look.repair != nullptr);
    const testing_support::ImageMatch pause =
        testing_support::MatchImage(shot, kPause, Image("main_btn_pause_normal.png"));
    EXPECT_EQ(pause.differing == 0, look.pause);
    const SIZE tipAt = main->GetPaintManager().FindControl("ControlExperienceTip")->GetFixedXY();
    const testing_support::ImageMatch tip = testing_support::MatchImage(
        shot, POINT{tipAt.cx, 482 + tipAt.cy}, Image("main_experience_tip.png"));
    EXPECT_EQ(tip.differing == 0, look.experienceReady);
    cairo_surface_destroy(shot);
  }
  EXPECT_TRUE(boxes.empty());
}
}  // namespace

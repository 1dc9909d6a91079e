// The logo over a starting game, as the screen shows it: on the headless display and once more
// on the X display (the Xvfb fixture's run of the OnScreen suites), where a real click must
// pass through it to the game and a screenshot holds the logo at the centre.
#include "PlaygateDui/Game/GameCoverDlg.h"
#include "PlaygateDui/PlaygateResources.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <string_view>

#include "platform/os/process/Resource.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/HeadlessBackend.h"
#include "platform/window/Picture.h"
#include "platform/window/WindowFrame.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/support/ScreenDriver.h"

namespace launcher_window_test {
namespace {

using testing_support::PixelAt;
using testing_support::ScreenDriver;

constexpr uint32_t kGameRed = 0xC82828;
constexpr DWORD kCoverStyles =
    WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;

// A game's window: red all over, counting the presses that reach it (GWLP_USERDATA: an int).
LRESULT GameWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(hwnd, &paint);
    RECT client;
    GetClientRect(hwnd, &client);
    platform::window::FillFrame(dc, client, 0xFF000000 | kGameRed);
    EndPaint(hwnd, &paint);
    return 0;
  }
  if (message == WM_LBUTTONDOWN) {
    if (auto* presses = reinterpret_cast<int*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))) ++*presses;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The logo the cover draws, decoded from the program's own resource.
cairo_surface_t* Logo() {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(playgate_resources::kGameLogoId),
                              playgate_resources::kGameLogoType);
  if (found == nullptr) return nullptr;
  return platform::window::DecodePng(
      std::string_view(static_cast<const char*>(LockResource(LoadResource(nullptr, found))),
                       SizeofResource(nullptr, found)));
}

// The width x height part of the image from (x, y), as an image of its own.
cairo_surface_t* Crop(cairo_surface_t* image, int x, int y, int width, int height) {
  cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(part);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, image, -x, -y);
  cairo_paint(cr);
  cairo_destroy(cr);
  return part;
}

POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class OnScreenGameCover : public LauncherWindowTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    logo_ = Logo();
    ASSERT_NE(logo_, nullptr);
  }
  void TearDown() override {
    cover.Hide();
    if (logo_ != nullptr) cairo_surface_destroy(logo_);
    platform::window::HeadlessBackend::Instance().setComposited(false);
    LauncherWindowTest::TearDown();
  }

  HWND OpenGame(const RECT& rect) {
    const HWND game = OpenOtherWindow(rect, GameWindow);
    SetWindowLongPtrA(game, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&presses));
    EXPECT_TRUE(screen->shown(game));
    return game;
  }
  // The logo's opaque pixels on the screen, centred in the rectangle (a smaller one shows the
  // logo's centre part), each channel at most one step off for the cover's 254/255 opacity.
  void ExpectLogoCentredIn(const RECT& rect, const std::string& shotName) {
    cairo_surface_t* shot = nullptr;
    const char* shots = platform::window::GtkDisplayStarted() ? MORVANE_SCREENSHOT_DIR "/xvfb"
                                                              : MORVANE_SCREENSHOT_DIR "/headless";
    EXPECT_TRUE(testing_support::CaptureWindow(*screen, cover.GetHWND(), shots, shotName, &shot));
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const int logoWidth = cairo_image_surface_get_width(logo_);
    const int logoHeight = cairo_image_surface_get_height(logo_);
    cairo_surface_t* part =
        Crop(logo_, std::max(0, (logoWidth - width) / 2), std::max(0, (logoHeight - height) / 2),
             std::min(width, logoWidth), std::min(height, logoHeight));
    const POINT at{std::max(0, (width - logoWidth) / 2), std::max(0, (height - logoHeight) / 2)};
    const testing_support::ImageMatch match =
        testing_support::MatchImage(shot, at, part, 0, INT_MAX, 1);
    EXPECT_GT(match.opaque, 1000) << shotName;
    EXPECT_EQ(match.differing, 0) << shotName;
    cairo_surface_destroy(part);
    cairo_surface_destroy(shot);
  }
  uint32_t Pixel(POINT at) { return screen->pixel(at); }

  std::unique_ptr<ScreenDriver> screen = testing_support::MakeScreenDriver();
  GameCoverDlg cover;
  int presses = 0;

 private:
  cairo_surface_t* logo_ = nullptr;
};

TEST_F(OnScreenGameCover, LiesOverTheGameWithTheLogoAndLeavesItTheFocusAndTheClicks) {
  const RECT game{300, 200, 1100, 650};
  const HWND gameWindow = OpenGame(game);
  ASSERT_EQ(GetFocus(), gameWindow);

  ASSERT_TRUE(cover.Show(nullptr, game));
  const HWND hwnd = cover.GetHWND();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(WindowRect(hwnd), BoxOf(game));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(hwnd, GWL_EXSTYLE)) & kCoverStyles, kCoverStyles);
  EXPECT_EQ(GetFocus(), gameWindow);
  if (platform::window::GtkDisplayStarted()) {
    EXPECT_EQ(testing_support::WindowTakesInput(hwnd), false);
  }

  // No compositor: black around the logo, where the game shows red without the cover.
  ExpectLogoCentredIn(game, "game_cover.png");
  EXPECT_EQ(Pixel(POINT{game.left + 3, game.top + 3}), 0u);
  EXPECT_EQ(Pixel(POINT{game.right - 3, game.bottom - 3}), 0u);

  screen->click(Centre(game));
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return presses == 1; }));
  EXPECT_EQ(GetFocus(), gameWindow);
  EXPECT_TRUE(IsWindowVisible(hwnd));
}

TEST_F(OnScreenGameCover, ASecondShowMovesTheSameCoverAndHideTakesItAway) {
  const RECT first{100, 100, 900, 550};
  const RECT moved{400, 300, 1200, 750};
  const RECT smaller{600, 200, 1000, 500};  // narrower and lower than the logo
  ASSERT_TRUE(cover.Show(nullptr, first));
  const HWND hwnd = cover.GetHWND();
  ASSERT_TRUE(cover.Show(nullptr, moved));
  EXPECT_EQ(cover.GetHWND(), hwnd);
  EXPECT_EQ(WindowRect(hwnd), BoxOf(moved));
  ExpectLogoCentredIn(moved, "game_cover_moved.png");
  ASSERT_TRUE(cover.Show(nullptr, smaller));
  EXPECT_EQ(WindowRect(hwnd), BoxOf(smaller));
  ExpectLogoCentredIn(smaller, "game_cover_smaller.png");

  cover.Hide();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(cover.IsShown());
  cover.Hide();  // nothing left to hide
}

TEST_F(OnScreenGameCover, GoesWithItsOwner) {
  const HWND owner = OpenOtherWindow(RECT{0, 0, 200, 100});
  ASSERT_TRUE(cover.Show(owner, RECT{300, 300, 1300, 900}));
  const HWND hwnd = cover.GetHWND();
  DestroyWindow(owner);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(cover.IsShown());
}

TEST_F(OnScreenGameCover, WithoutALogoToShowTheGameStaysUncovered) {
  const struct {
    const char* name;
    platform::ScopedResource logo;
  } cases[] = {
      {"missing", platform::ScopedResource::Hide(playgate_resources::kGameLogoType,
                                                 playgate_resources::kGameLogoId)},
      {"no picture", platform::ScopedResource(playgate_resources::kGameLogoType,
                                              playgate_resources::kGameLogoId, "not a PNG")},
  };
  for (const auto& c : cases) {
    GameCoverDlg uncovered;
    EXPECT_FALSE(uncovered.Show(nullptr, RECT{0, 0, 800, 600})) << c.name;
    EXPECT_FALSE(uncovered.IsShown()) << c.name;
    std::unique_ptr<platform::window::Picture> image;
    EXPECT_EQ(LoadResourceImage(playgate_resources::kGameLogoId, playgate_resources::kGameLogoType,
                                &image),
              0)
        << c.name;
    EXPECT_EQ(image, nullptr) << c.name;
  }
}

// A compositor shows the frame's alpha: around the logo the game itself shows.
TEST_F(OnScreenGameCover, AroundTheLogoTheGameShowsWhereTheScreenComposites) {
  if (platform::window::GtkDisplayStarted()) GTEST_SKIP() << "the Xvfb display composites nothing";
  platform::window::HeadlessBackend::Instance().setComposited(true);
  const RECT game{300, 200, 1100, 650};
  OpenGame(game);
  ASSERT_TRUE(cover.Show(nullptr, game));
  platform::window::RenderWindow(cover.GetHWND());
  cairo_surface_t* frame = platform::window::WindowFrame(cover.GetHWND());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(PixelAt(frame, 3, 3), 0u);  // fully transparent
  cairo_surface_destroy(frame);
  EXPECT_EQ(Pixel(POINT{game.left + 3, game.top + 3}), kGameRed);
  ExpectLogoCentredIn(game, "game_cover_composited.png");
}

}  // namespace
}  // namespace launcher_window_test

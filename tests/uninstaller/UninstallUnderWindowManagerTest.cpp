// The uninstaller's windows under a real window manager (openbox on the Xvfb fixture that runs
// it; skipped elsewhere): what the window manager keeps of them, read back from the X server,
// and the screen as the user sees it, kept under screenshots/xvfb-wm in the build tree.
#include <gtest/gtest.h>

#include <cairo.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/app/Dialog.h"
#include "platform/skin/SkinPackage.h"
#include "platform/skin/UIProgress.h"
#include "platform/window/GtkBackend.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DriveTable.h"
#include "tests/support/ManagedDisplay.h"
#include "tests/support/ScreenDriver.h"
#include "tests/support/SkinFixture.h"
#include "tests/uninstaller/UninstallFixture.h"
#include "uninstaller/MfcDuiDialog.h"
#include "uninstaller/UnInstallApp.h"
#include "uninstaller/UninstallFolder.h"
#include "uninstaller/UninstallMessage.h"
#include "uninstaller/UninstallWnd.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScreenDriver;
using uninstall_test::ClickControl;

constexpr const char* kShots = MORVANE_SCREENSHOT_DIR "/xvfb-wm";
constexpr long kNormalState = 1;
constexpr DWORD kStyle = WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

// The program's icon (its WindowIcon) as decoded pixels; the caller releases it.
cairo_surface_t* CarriedIcon() {
  HICON icon = LoadIconA(nullptr, MAKEINTRESOURCEA(uninstall_resources::kWindowIconId));
  std::string png = platform::window::IconPng(icon);
  DestroyIcon(icon);
  struct Reader {
    std::string bytes;
    size_t at = 0;
  } reader{std::move(png)};
  return cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* out, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(out, r->bytes.data() + r->at, length);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
}

// Pixels of two ARGB images of one size that differ by more than rounding; -1 for sizes apart.
int DifferingPixels(cairo_surface_t* a, cairo_surface_t* b) {
  const int width = cairo_image_surface_get_width(a);
  const int height = cairo_image_surface_get_height(a);
  if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b))
    return -1;
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t pa, pb;
      std::memcpy(
          &pa, cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a) + 4 * x, 4);
      std::memcpy(
          &pb, cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b) + 4 * x, 4);
      for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>(pa >> shift & 0xFF);
        const int cb = static_cast<int>(pb >> shift & 0xFF);
        if (std::abs(ca - cb) > 2) {
          ++differing;
          break;
        }
      }
    }
  }
  return differing;
}

class UninstallUnderWindowManager : public uninstall_test::UninstallFixture {
 protected:
  void SetUp() override {
    if (!platform::window::GtkDisplayStarted())
      GTEST_SKIP() << "runs on the Xvfb fixture with openbox only";
    x_ = std::make_unique<testing_support::ManagedDisplay>();
    ASSERT_TRUE(x_->open());
    screen_ = testing_support::MakeScreenDriver();
    fs::create_directories(kShots);
    Install();
    UseConfigRow();
  }

  // The application's main window while it lives, as the program's run makes it (and not as it
  // goes, which would end the thread's loop).
  struct AsMainWindow {
    AsMainWindow(CWinApp& app, CWnd& window) : app(app) { app.m_pMainWnd = &window; }
    ~AsMainWindow() { app.m_pMainWnd = nullptr; }
    CWinApp& app;
  };

  // The window as the program shows it: centred, shown, and taken on by the window manager.
  bool Show(CUninstallWnd& window) {
    window.SetInstallFolder(kFolder);
    if (!window.Create("uninstall.exe", "Brannoc游戏", kStyle, RECT{0, 0, 0, 0})) return false;
    window.CenterWindow();
    window.ShowWindow(SW_SHOW);
    return ScreenDriver::WaitFor([&] { return x_->wmState(window) == kNormalState; });
  }
  void ShootScreen(const std::string& name) {
    EXPECT_TRUE(x_->saveScreen(kShots + ("/" + name))) << name;
  }

  CUnInstallApp app_;
  std::unique_ptr<testing_support::ManagedDisplay> x_;  // once DISPLAY names the fixture's
  std::unique_ptr<ScreenDriver> screen_;
};

// The box that asks to quit the launcher first is the window's modal transient, out of the task
// bar, as the launcher's boxes are; the window itself has its task bar entry and the program's
// icon, the one it carries.
TEST_F(UninstallUnderWindowManager, TheBoxIsTheWindowsModalTransientAndTheWindowCarriesTheIcon) {
  fs::remove(Installed("Playgate.exe"));
  fs::copy_file(MORVANE_LAUNCHER_STUB, Installed("Playgate.exe"));
  testing_support::ChildProcess launcher;
  ASSERT_TRUE(launcher.Start(Installed("Playgate.exe"), {"wait"}));
  ASSERT_EQ(launcher.ReadLine(), "ready");
  CUninstallWnd window;
  const AsMainWindow main(app_, window);
  ASSERT_TRUE(Show(window));
  EXPECT_FALSE(x_->hasNetWmState(window, "_NET_WM_STATE_SKIP_TASKBAR"));
  cairo_surface_t* shown = x_->icon(window);
  cairo_surface_t* carried = CarriedIcon();
  ASSERT_NE(shown, nullptr) << "no icon";
  ASSERT_EQ(cairo_surface_status(carried), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(DifferingPixels(shown, carried), 0);
  cairo_surface_destroy(shown);
  cairo_surface_destroy(carried);

  int boxes = 0;
  platform::SetDialogRunHook([&](CDialog& box) {
    ++boxes;
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return x_->wmState(box) == kNormalState; }));
    EXPECT_EQ(x_->transientFor(box), platform::window::GtkWindowXid(window));
    EXPECT_TRUE(x_->hasNetWmState(box, "_NET_WM_STATE_MODAL"));
    EXPECT_TRUE(x_->hasNetWmState(box, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(screen_->shown(box));
    ShootScreen("uninstall_box_over_its_window.png");
    ClickControl(dynamic_cast<CMfcDuiDialog&>(box).GetPaintManager(), "ButtonUI1");
  });
  ClickControl(window.GetPaintManager(), "BtnUinstall");
  EXPECT_TRUE(ScreenDriver::WaitFor([&] { return boxes == 1; }));
  EXPECT_FALSE(window.IsRemoving());
  launcher.CloseInput();
  EXPECT_EQ(launcher.ReadLine(), "alive");
}

// A refusal before any window is a box of its own: the task bar's entry names the program and
// shows its icon, as the window's would.
TEST_F(UninstallUnderWindowManager, AStandAloneBoxNamesTheProgramAndCarriesItsIcon) {
  int boxes = 0;
  platform::SetDialogRunHook([&](CDialog& box) {
    ++boxes;
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return x_->wmState(box) == kNormalState; }));
    EXPECT_EQ(x_->transientFor(box), 0u);
    EXPECT_FALSE(x_->hasNetWmState(box, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_EQ(x_->title(box), testing_support::U8(u8"Brannoc游戏"));
    cairo_surface_t* shown = x_->icon(box);
    cairo_surface_t* carried = CarriedIcon();
    EXPECT_NE(shown, nullptr) << "no icon";
    if (shown != nullptr) {
      EXPECT_EQ(DifferingPixels(shown, carried), 0);
      cairo_surface_destroy(shown);
    }
    cairo_surface_destroy(carried);
    EXPECT_TRUE(screen_->shown(box));
    ShootScreen("uninstall_box_alone.png");
    ClickControl(dynamic_cast<CMfcDuiDialog&>(box).GetPaintManager(), "ButtonUI1");
  });
  ShowRefusalBox();
  EXPECT_EQ(boxes, 1);
}

// A box whose text is taller than the screen grows to the work area and stays inside it under
// the window manager, frame and all, over its window: its list ends with how many more.
TEST_F(UninstallUnderWindowManager, ATallBoxStaysInsideTheWorkAreaOverItsWindow) {
  CUninstallWnd window;
  const AsMainWindow main(app_, window);
  ASSERT_TRUE(Show(window));
  const std::optional<RECT> work = x_->workArea();
  ASSERT_TRUE(work.has_value());
  std::string text = "无法删除：";
  for (int i = 1; i <= 200; ++i) text += "\n/home/zs/M" + std::to_string(i);
  int boxes = 0;
  platform::SetDialogRunHook([&](CDialog& box) {
    ++boxes;
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return x_->wmState(box) == kNormalState; }));
    const unsigned long xid = platform::window::GtkWindowXid(box);
    // Expected, not asserted: the box is answered below whatever it shows.
    const std::optional<RECT> framed = x_->framedArea(xid);
    EXPECT_TRUE(framed.has_value());
    if (framed) {
      EXPECT_GT(framed->bottom - framed->top, 249) << "the box did not grow";
      EXPECT_TRUE(framed->left >= work->left && framed->top >= work->top &&
                  framed->right <= work->right && framed->bottom <= work->bottom);
    }
    EXPECT_TRUE(screen_->shown(box));
    ShootScreen("uninstall_box_tall.png");
    ClickControl(dynamic_cast<CMfcDuiDialog&>(box).GetPaintManager(), "ButtonUI1");
  });
  ShowUninstallMessage(text.c_str());
  EXPECT_EQ(boxes, 1);
}

// Done with the user's files kept beside the installation and the uninstall entry another
// installation's: over the done screen a box names the folder and what stays in it, and the
// folder whose entry stays; answered, the done screen shows.
TEST_F(UninstallUnderWindowManager, TheDoneScreenNamesTheUsersFilesThatStay) {
  for (const char* file : {"notes.txt", "Photos/a.jpg"}) {
    fs::create_directories(fs::path(Installed(file)).parent_path());
    testing_support::WriteFile(Installed(file), "the user's");
  }
  fs::create_directories(Home("d/Second"));
  testing_support::WriteFile(Home("d/Second/Playgate.exe"), "another launcher");
  SetInstallLocation(REG_SZ, std::string("D:\\Second") + '\0');
  CUninstallWnd window;
  const AsMainWindow main(app_, window);
  ASSERT_TRUE(Show(window));
  int boxes = 0;
  platform::SetDialogRunHook([&](CDialog& box) {
    ++boxes;
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return x_->wmState(box) == kNormalState; }));
    EXPECT_TRUE(screen_->shown(box));
    ShootScreen("uninstall_done_kept_box.png");
    ClickControl(dynamic_cast<CMfcDuiDialog&>(box).GetPaintManager(), "ButtonUI1");
  });
  ClickControl(window.GetPaintManager(), "BtnUinstall");
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return boxes == 1; }));
  window.WaitForRemoval();
  EXPECT_EQ(window.GetPaintManager().FindControl("VerticalLayoutUI1")->GetBkImage(),
            "v7_qdq_xz_dl3.png");
  EXPECT_EQ(testing_support::ReadFile(Installed("notes.txt")), "the user's");
}

// A removal that stopped short ends on the screen that says so: the box over the window names
// what stayed, and once it is answered the window shows that the uninstall did not complete,
// with the button that closes it centred below.
TEST_F(UninstallUnderWindowManager, ARemovalStoppedShortEndsOnTheUnfinishedScreen) {
  testing_support::ScopedFileFault held([file = Installed("Playgate.exe")](
                                            platform::fs::FileFault kind, const std::string& path) {
    return (kind == platform::fs::FileFault::Delete || kind == platform::fs::FileFault::Rename) &&
           path.rfind(file, 0) == 0;
  });
  CUninstallWnd window;
  const AsMainWindow main(app_, window);
  ASSERT_TRUE(Show(window));
  int boxes = 0;
  unsigned long boxWindow = 0;
  platform::SetDialogRunHook([&](CDialog& box) {
    ++boxes;
    boxWindow = platform::window::GtkWindowXid(box);
    EXPECT_TRUE(ScreenDriver::WaitFor([&] { return x_->wmState(box) == kNormalState; }));
    EXPECT_TRUE(screen_->shown(box));
    ShootScreen("uninstall_unfinished_box.png");
    ClickControl(dynamic_cast<CMfcDuiDialog&>(box).GetPaintManager(), "ButtonUI1");
  });
  CPaintManagerUI& pm = window.GetPaintManager();
  ClickControl(pm, "BtnUinstall");
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return boxes == 1; }));
  // The answered box gone from the screen, the window shows whole.
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return !x_->wmStateOf(boxWindow).has_value(); }));
  window.WaitForRemoval();
  cairo_surface_t* shot = nullptr;
  ASSERT_TRUE(
      testing_support::CaptureWindow(*screen_, window, kShots, "uninstall_unfinished.png", &shot));
  ShootScreen("uninstall_unfinished_screen.png");

  // The unfinished screen's picture above the buttons' row, left of the close button, and the
  // centred button's own.
  const RECT row = pm.FindControl("HorizontalLayoutUI2")->GetPos();
  cairo_surface_t* background = CPaintManagerUI::GetResourcePackage()->Image("v7_qdq_xz_dl4.png");
  ASSERT_NE(background, nullptr);
  cairo_surface_t* above = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 500, row.top);
  cairo_t* cr = cairo_create(above);
  cairo_set_source_surface(cr, background, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  const testing_support::ImageMatch screen = testing_support::MatchImage(shot, POINT{0, 0}, above);
  EXPECT_GT(screen.opaque, 0);
  EXPECT_EQ(screen.differing, 0);
  const RECT at = pm.FindControl("BtnUinstall")->GetPos();
  EXPECT_EQ(at.left, (540 - 176) / 2);
  const testing_support::ImageMatch button = testing_support::MatchImage(
      shot, POINT{at.left, at.top},
      CPaintManagerUI::GetResourcePackage()->Image("v7_qdq_xz_an5.png"));
  EXPECT_GT(button.opaque, 0);
  EXPECT_EQ(button.differing, 0);
  cairo_surface_destroy(above);
  cairo_surface_destroy(shot);
}

// Half-way through the removal the bar shows one glow, where its fill ends: none is left above
// the bar's left end, where the glow's row starts.
TEST_F(UninstallUnderWindowManager, HalfWayTheBarShowsOneGlowWhereItsFillEnds) {
  constexpr int kFiles = 200;
  for (int i = 0; i < kFiles; ++i)
    testing_support::WriteFile(Installed("Trunk/Data/f" + std::to_string(i) + ".pak"), "x");
  // The removal waits at its 100th deletion until the test lets it go on.
  std::promise<void> reached, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> deletions{0};
  testing_support::ScopedFileFault gate([&](platform::fs::FileFault fault, const std::string&) {
    if (fault == platform::fs::FileFault::Delete && ++deletions == kFiles / 2) {
      reached.set_value();
      released.wait();
    }
    return false;
  });
  CUninstallWnd window;
  const AsMainWindow main(app_, window);
  // However the test ends, the removal goes on and ends before the gate goes.
  struct EndRemoval {
    std::promise<void>& release;
    CUninstallWnd& window;
    ~EndRemoval() {
      release.set_value();
      window.WaitForRemoval();
    }
  } endRemoval{release, window};
  ASSERT_TRUE(Show(window));
  CPaintManagerUI& pm = window.GetPaintManager();
  ClickControl(pm, "BtnUinstall");
  ASSERT_TRUE(ScreenDriver::WaitFor([&] { return window.IsRemoving(); }));
  ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  // Once the bar shows what the job has posted so far, what the screen shows.
  CControlUI* glow = pm.FindControl("HotControl");
  auto* bar = dynamic_cast<CProgressUI*>(pm.FindControl("RedProgress"));
  ASSERT_TRUE(ScreenDriver::WaitFor(
      [&] { return glow->IsVisible() && bar->GetValue() == window.GetProgress(); }));
  cairo_surface_t* shot = nullptr;
  ASSERT_TRUE(
      testing_support::CaptureWindow(*screen_, window, kShots, "uninstall_half_way.png", &shot));
  ShootScreen("uninstall_half_way_screen.png");

  // Above the bar's left end the removing screen's own picture shows, untouched.
  const RECT row = pm.FindControl("HorizontalLayoutUI2")->GetPos();
  const RECT barAt = bar->GetPos();
  cairo_surface_t* background = CPaintManagerUI::GetResourcePackage()->Image("v7_qdq_xz_dl2.png");
  ASSERT_NE(background, nullptr);
  const RECT strip{row.left + 4, row.top, row.left + 60, barAt.top};
  cairo_surface_t* want = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, strip.right - strip.left,
                                                     strip.bottom - strip.top);
  cairo_t* cr = cairo_create(want);
  cairo_set_source_surface(cr, background, -strip.left, -strip.top);
  cairo_paint(cr);
  cairo_destroy(cr);
  const testing_support::ImageMatch match =
      testing_support::MatchImage(shot, POINT{strip.left, strip.top}, want);
  EXPECT_GT(match.opaque, 0);
  EXPECT_EQ(match.differing, 0) << "a glow above the bar's left end";
  // The glow itself stands at the fill's end.
  const RECT at = glow->GetPos();
  const int fill = (barAt.right - barAt.left) * window.GetProgress() / 100;
  EXPECT_NEAR(at.right, barAt.left + fill, 15);
  cairo_surface_destroy(want);
  cairo_surface_destroy(shot);
}

}  // namespace

// The uninstall window on the headless window layer, driven through its controls: the skinned
// hosts (drag spots, the quit message, Alt+F4 and a window manager's close, an empty layout,
// the corners), the message box, and the three screens of a removal with a close asked for
// while it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "DuiKit/BoxText.h"
#include "DuiKit/SkinPackage.h"
#include "platform/os/files/FileSystem.h"
#include "platform/os/stores/Registry.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UIContainer.h"
#include "platform/skin/UILabel.h"
#include "platform/skin/UIProgress.h"
#include "platform/window/HeadlessBackend.h"
#include "platform/window/WindowFrame.h"
#include "platform/window/WindowInput.h"
#include "tests/support/DriveTable.h"
#include "tests/support/TempDir.h"
#include "tests/uninstaller/UninstallFixture.h"
#include "uninstaller/MessageBox.h"
#include "uninstaller/UnInstallApp.h"
#include "uninstaller/UninstallWnd.h"

namespace {

using testing_support::PathPresent;
using uninstall_test::ClickControl;

constexpr auto kBound = std::chrono::seconds(30);
constexpr DWORD kStyle = WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;

bool Open(CFrameWnd& window) {
  return window.Create("uninstall.exe", "Brannoc游戏", kStyle, RECT{0, 0, 0, 0}) != FALSE;
}

bool PumpUntil(const std::function<bool()>& done) {
  return platform::window::PumpMessages(done, kBound);
}

// Runs the thread's messages until none waits.
void Drain() {
  PumpUntil([] {
    MSG msg;
    return PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE) == FALSE;
  });
}

// Runs the thread's messages until the loop is asked to end; true when it was.
bool QuitArrives() {
  platform::window::PumpMessages([] { return false; }, kBound);
  MSG msg;
  return PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// Whether a close of the window waits in its queue.
bool CloseQueued(HWND hwnd) {
  MSG msg;
  return PeekMessage(&msg, hwnd, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != FALSE ||
         PeekMessage(&msg, hwnd, WM_UNINSTALL_QUIT, WM_UNINSTALL_QUIT, PM_NOREMOVE) != FALSE;
}

std::string Background(CUninstallWnd& window) {
  return window.GetPaintManager().FindControl("VerticalLayoutUI1")->GetBkImage();
}

// A frame host with another layout.
class PlainFrame : public CMfcDuiFrameWnd {
 public:
  explicit PlainFrame(std::string file) : file_(std::move(file)) {}
  std::string GetSkinFile() override { return file_; }

 private:
  std::string file_;
};

class UninstallWndTest : public uninstall_test::UninstallFixture {
 protected:
  void PassTime(unsigned milliseconds) {
    platform::window::HeadlessBackend::Instance().advanceClock(milliseconds);
  }

  // The installation with its configuration row, and its window shown.
  bool OpenShown(CUninstallWnd& window) {
    Install();
    UseConfigRow();
    window.SetInstallFolder(kFolder);
    if (!Open(window)) return false;
    ShowWindow(window, SW_SHOW);
    return true;
  }

  // Runs the window's messages (the job's reports) until it shows its done screen.
  bool DoneScreenShown(CUninstallWnd& window) {
    return PumpUntil([&] {
      if (Background(window) == "v7_qdq_xz_dl3.png") return true;
      PassTime(30);
      return false;
    });
  }
};

TEST_F(UninstallWndTest, ThePressOnAnythingButAControlThatTakesItDragsTheWindow) {
  CUninstallWnd window;
  ASSERT_TRUE(OpenShown(window));
  window.GetPaintManager().FindControl(POINT{0, 0});  // the layout placed
  const struct {
    POINT at;
    bool caption;
  } points[] = {
      {{270, 100}, true},   // the background picture
      {{155, 305}, false},  // "BtnUinstall"
      {{385, 305}, false},  // "BtnThink"
      {{523, 15}, false},   // "Btn_Close"
      {{10, 340}, true},    // the button row's layout
  };
  for (const auto& p : points) EXPECT_EQ(window.IsCaptionPoint(p.at), p.caption) << p.at.x;
  EXPECT_TRUE(mfc_dui::IsCaptionControl(nullptr));

  RECT before, after;
  GetWindowRect(window, &before);
  platform::window::DeliverMouse(window, WM_LBUTTONDOWN, MK_LBUTTON, POINT{270, 100});
  Drain();
  const POINT moved{before.left + 270 + 40, before.top + 100 + 25};
  platform::window::DeliverMouse(window, WM_MOUSEMOVE, MK_LBUTTON, POINT{0, 0}, &moved);
  platform::window::DeliverMouse(window, WM_LBUTTONUP, 0, POINT{0, 0}, &moved);
  GetWindowRect(window, &after);
  EXPECT_EQ(after.left - before.left, 40);
  EXPECT_EQ(after.top - before.top, 25);

  // A press on a button moves nothing.
  platform::window::DeliverMouse(window, WM_LBUTTONDOWN, MK_LBUTTON, POINT{385, 305});
  Drain();
  const POINT away{after.left + 385 + 40, after.top + 305 + 25};
  platform::window::DeliverMouse(window, WM_MOUSEMOVE, MK_LBUTTON, POINT{0, 0}, &away);
  RECT still;
  GetWindowRect(window, &still);
  EXPECT_EQ(still.left, after.left);
  EXPECT_EQ(still.top, after.top);
  platform::window::DeliverMouse(window, WM_LBUTTONUP, 0, POINT{0, 0}, &away);
}

TEST_F(UninstallWndTest, AltF4AndTheWindowManagersCloseAreSwallowedTheQuitMessageEndsTheLoop) {
  CUninstallWnd window;
  ASSERT_TRUE(OpenShown(window));
  EXPECT_EQ(SendMessage(window, WM_SYSKEYDOWN, VK_F4, KF_ALTDOWN_BIT), 1);
  EXPECT_FALSE(CloseQueued(window));
  platform::window::DeliverCloseRequest(window);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, window, WM_SYSKEYDOWN, WM_SYSKEYDOWN, PM_REMOVE));
  DispatchMessage(&msg);
  EXPECT_FALSE(CloseQueued(window));
  EXPECT_TRUE(IsWindow(window));
  // The double click on the background does not reach the controls either.
  EXPECT_EQ(SendMessage(window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(270, 100)), 0);
  EXPECT_EQ(GetWindowLongPtrA(window, GWL_STYLE) & WS_MAXIMIZE, 0);

  PostMessage(window, WM_UNINSTALL_QUIT, 0, 0);
  EXPECT_TRUE(QuitArrives());
}

TEST_F(UninstallWndTest, TheWindowIsItsLayoutsSizeWithRoundCornersAndNoCaption) {
  Install();
  UseConfigRow();
  CUninstallWnd window;
  window.SetInstallFolder(kFolder);
  ASSERT_TRUE(Open(window));
  RECT rect;
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, 540);
  EXPECT_EQ(rect.bottom - rect.top, 349);
  EXPECT_EQ(window.GetStyle() & WS_CAPTION, 0u);
  EXPECT_EQ(window.GetStyle() & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(GetWindowRgn(window, region), COMPLEXREGION);
  RECT box;
  GetRgnBox(region, &box);
  EXPECT_EQ(box.right, 541);
  EXPECT_EQ(box.bottom, 350);
  EXPECT_TRUE(PtInRegion(region, 270, 170));
  DeleteObject(region);
  // A larger ellipse shows what a corner cuts.
  HRGN round = CreateRoundRectRgn(0, 0, 100, 50, 20, 20);
  const struct {
    int x, y;
    bool inside;
  } points[] = {{0, 0, false},   {10, 0, true},  {0, 10, true},   {50, 25, true},
                {99, 49, false}, {99, 25, true}, {100, 25, false}};
  for (const auto& p : points)
    EXPECT_EQ(PtInRegion(round, p.x, p.y) != FALSE, p.inside) << p.x << "," << p.y;
  DeleteObject(round);

  // A layout without corners leaves the window rectangular; no layout gives an empty one.
  for (const char* file : {"MessageBox.xml", "", "Absent.xml"}) {
    SCOPED_TRACE(file);
    PlainFrame plain(file);
    ASSERT_TRUE(Open(plain));
    HRGN none = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(plain, none), RGN_ERROR);
    DeleteObject(none);
    auto* root = dynamic_cast<CContainerUI*>(plain.GetPaintManager().GetRoot());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetCount() == 0, *file != 'M');
  }
}

TEST_F(UninstallWndTest, EveryButtonOfTheMessageBoxCancelsIt) {
  ASSERT_TRUE(CMfcDuiFrameWnd::LoadSkinZip(kUninstallSkinZip));
  EXPECT_FALSE(CMfcDuiFrameWnd::LoadSkinZip(999));
  // The type is the one asked for: the package's id under another type is no package.
  EXPECT_FALSE(LoadSkinPackage("CSVRES", kUninstallSkinZip));
  for (const char* button : {"ButtonUI1", "ButtonUI2", "ButtonUI3"}) {
    SCOPED_TRACE(button);
    CMessageBox box("一段话");
    std::string caption;
    platform::SetDialogRunHook([&](CDialog& dialog) {
      char text[64] = {};
      GetWindowTextA(dialog, text, sizeof(text));
      caption = text;
      EXPECT_EQ(box.GetPaintManager().FindControl("TextUI1")->GetText(), "一段话");
      ClickControl(box.GetPaintManager(), button);
    });
    EXPECT_EQ(box.DoModal(), IDCANCEL);
    // With no window to stand over, the box is the program's own.
    EXPECT_EQ(caption, "Brannoc游戏");
    EXPECT_FALSE(IsWindow(box));
  }
  // Without a display nobody could answer a box that no hook sees.
  platform::SetDialogRunHook(nullptr);
  CMessageBox unseen;
  EXPECT_EQ(unseen.DoModal(), IDCANCEL);
}

// A text taller than the box's place makes the box taller by as much, its buttons moving down
// with its bottom; one taller than the screen ends with how many lines more.
TEST_F(UninstallWndTest, TheMessageBoxShowsALongTextWhole) {
  ASSERT_TRUE(CMfcDuiFrameWnd::LoadSkinZip(kUninstallSkinZip));
  const std::string leftover =
      "卸载未完成，安装已保留。3项无法删除，如：\n/home/zhangsan/Documents/MyGames/"
      "AFolderWithALongName/Morvane/Trunk/Data/Maps/Northern/Highlands/Textures/Terrain/Rocks/Granite/level01.pak\n"
      "权限不够 (Operation not permitted)";
  std::string list = "无法删除：";
  for (int i = 1; i <= 200; ++i) list += "\n/home/zs/M" + std::to_string(i);
  for (const std::string& text : {leftover, list}) {
    CMessageBox box(text.c_str());
    platform::SetDialogRunHook([&](CDialog& dialog) {
      CPaintManagerUI& pm = box.GetPaintManager();
      auto* label = dynamic_cast<CLabelUI*>(pm.FindControl("TextUI1"));
      ASSERT_NE(label, nullptr);
      RECT window{};
      GetWindowRect(dialog, &window);
      const LONG grow = window.bottom - window.top - 249;
      EXPECT_GT(grow, 0);
      EXPECT_LE(window.bottom - window.top, 1080);
      // As tall as its text set inside its padding, and the buttons below it.
      EXPECT_EQ(label->GetFixedHeight(), 90 + grow);
      EXPECT_EQ(MeasureBoxText(&pm, label->GetFont(), label->GetText(), 305 - 4).cy, 90 + grow);
      EXPECT_EQ(pm.FindControl("ButtonUI1")->GetFixedXY().cy, 192 + grow);
      EXPECT_EQ(pm.FindControl("ButtonUI2")->GetFixedXY().cy, 192 + grow);
      EXPECT_EQ(pm.FindControl("ButtonUI3")->GetFixedXY().cy, 8);  // the close button
      const std::string shot =
          text == leftover ? "uninstall_box_long.png" : "uninstall_box_more.png";
      EXPECT_TRUE(platform::window::SaveWindowScreenshot(
          dialog, (std::filesystem::path(MORVANE_SCREENSHOT_DIR) / shot).string()));
      if (text == leftover) {
        EXPECT_EQ(label->GetText(), text);
      } else {
        EXPECT_EQ(label->GetText().rfind("无法删除：\n/home/zs/M1\n/home/zs/M2\n", 0), 0u);
        EXPECT_NE(label->GetText().find("项未列出"), std::string::npos);
      }
      ClickControl(pm, "ButtonUI1");
    });
    EXPECT_EQ(box.DoModal(), IDCANCEL);
  }
  platform::SetDialogRunHook(nullptr);
}

TEST_F(UninstallWndTest, TheConfirmRemovingAndDoneScreensFollowTheRemoval) {
  CUninstallWnd window;
  ASSERT_TRUE(OpenShown(window));
  CPaintManagerUI& pm = window.GetPaintManager();
  EXPECT_EQ(Background(window), "v7_qdq_xz_dl.png");
  EXPECT_FALSE(pm.FindControl("RedProgress")->IsVisible());
  CControlUI* glow = pm.FindControl("HotControl");
  ASSERT_NE(glow, nullptr);
  EXPECT_FALSE(glow->IsVisible());
  EXPECT_EQ(glow->GetParent(), pm.FindControl("HorizontalLayoutUI2"));

  // The removal waits at its third file until the test lets it go on.
  std::promise<void> reached, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> deletes{0};
  testing_support::ScopedFileFault gate([&](platform::fs::FileFault kind, const std::string&) {
    if (kind == platform::fs::FileFault::Delete && ++deletes == 3) {
      reached.set_value();
      // Bounded: an assertion that ends the case early never releases it, and the window's
      // end waits for the removal.
      released.wait_for(kBound);
    }
    return false;
  });
  ClickControl(pm, "BtnUinstall");
  ASSERT_TRUE(PumpUntil([&] { return window.IsRemoving(); }));
  ASSERT_EQ(reached.get_future().wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(Background(window), "v7_qdq_xz_dl2.png");
  EXPECT_FALSE(pm.FindControl("BtnUinstall")->IsVisible());
  EXPECT_FALSE(pm.FindControl("BtnThink")->IsVisible());
  EXPECT_TRUE(pm.FindControl("RedProgress")->IsVisible());
  EXPECT_FALSE(pm.FindControl("Btn_Close")->IsEnabled());
  // The bar and the glow show what the job has posted so far.
  auto* bar = dynamic_cast<CProgressUI*>(pm.FindControl("RedProgress"));
  ASSERT_GT(window.GetProgress(), 0);
  EXPECT_TRUE(PumpUntil([&] { return bar->GetValue() == window.GetProgress(); }));
  EXPECT_TRUE(glow->IsVisible());
  // It stands where the fill ends, and a layout pass (any control shown or hidden makes one)
  // leaves it there rather than at its row's corner above the bar.
  pm.NeedUpdate();
  pm.FindControl(POINT{0, 0});  // lays the window out
  const RECT at = bar->GetPos();
  const CUninstallWnd::GlowPlacement want = CUninstallWnd::PlaceGlow(
      at.left, at.top, at.right - at.left, at.bottom - at.top, 57, 27, window.GetProgress());
  EXPECT_EQ(glow->GetPos().left, want.left);
  EXPECT_EQ(glow->GetPos().top, want.top);
  EXPECT_EQ(glow->GetPos().bottom, want.bottom);

  // A close meanwhile waits for the removal's end and the done screen.
  PostMessage(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !CloseQueued(window); }));
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  release.set_value();
  window.WaitForRemoval();
  ASSERT_TRUE(DoneScreenShown(window));
  auto* button = dynamic_cast<CButtonUI*>(pm.FindControl("BtnUinstall"));
  EXPECT_TRUE(button->IsVisible());
  EXPECT_EQ(button->GetNormalImage(), "v7_qdq_xz_an4.png");
  EXPECT_EQ(button->GetPos().left, (540 - 176) / 2);
  EXPECT_FALSE(pm.FindControl("RedProgress")->IsVisible());
  EXPECT_FALSE(glow->IsVisible());
  EXPECT_TRUE(pm.FindControl("Btn_Close")->IsEnabled());
  EXPECT_TRUE(QuitArrives());
  EXPECT_EQ(ReportCodes(), (std::vector<std::string>{"17", "18", "19"}));
  EXPECT_FALSE(PathPresent(Installed("Playgate.exe")));
}

// A removal that leaves files of the installation ends without the done screen: the box says
// what went and what stays, and names each entry that stayed with why; the bar goes, the close
// comes back and closes; no finished report.
TEST_F(UninstallWndTest, ARemovalThatLeavesFilesSaysWhatStayedAndShowsNoDoneScreen) {
  CUninstallWnd window;
  ASSERT_TRUE(OpenShown(window));
  CPaintManagerUI& pm = window.GetPaintManager();
  const std::string held = Installed("Trunk/Data/a.pak");
  const std::string module = Installed("DLBT.dll");
  // Every file held, then two, then (the other one gone by then) one.
  for (const int count : {0, 2, 1}) {
    SCOPED_TRACE(count);
    testing_support::ScopedFileFault fault([&](platform::fs::FileFault, const std::string& path) {
      return count == 0 || path == held || (count == 2 && path == module);
    });
    ASSERT_TRUE(window.StartUninstall());
    window.WaitForRemoval();
    const std::size_t boxes = BoxTexts().size() + 1;
    ASSERT_TRUE(PumpUntil([&] { return BoxTexts().size() == boxes; }));
  }
  // Nothing went: the installation stays whole.
  EXPECT_EQ(BoxTexts()[0].rfind("卸载未完成，安装已保留。\n", 0), 0u) << BoxTexts()[0];
  EXPECT_NE(BoxTexts()[0].find("项无法删除：\n"), std::string::npos) << BoxTexts()[0];
  // Some went: how many, and what stays. Which of two comes first is the walk's.
  const std::string finish = "请从菜单运行“卸载Morvane”完成卸载。\n";
  const std::string two = BoxTexts()[1];
  const std::string twoTail =
      "个文件，启动器、快捷方式与卸载信息仍保留。\n" + finish + "2项无法删除：\n";
  EXPECT_EQ(two.rfind("卸载未完成：已删除", 0), 0u) << two;
  const std::string heldLine = held + "（Permission denied）";
  const std::string moduleLine = module + "（Permission denied）";
  EXPECT_TRUE(two.ends_with(twoTail + heldLine + "\n" + moduleLine) ||
              two.ends_with(twoTail + moduleLine + "\n" + heldLine))
      << two;
  EXPECT_EQ(BoxTexts()[2], "卸载未完成：已删除1个文件，启动器、快捷方式与卸载信息仍保留。\n" +
                               finish + "无法删除：\n" + heldLine);
  EXPECT_EQ(Background(window), "v7_qdq_xz_dl4.png");
  EXPECT_FALSE(pm.FindControl("RedProgress")->IsVisible());
  EXPECT_TRUE(pm.FindControl("Btn_Close")->IsEnabled());
  EXPECT_TRUE(PathPresent(Home("Desktop/Morvane.desktop")));
  ClickControl(pm, "Btn_Close");
  EXPECT_TRUE(QuitArrives());
  EXPECT_EQ(ReportCodes(), (std::vector<std::string>{"17", "18", "18", "18"}));
}

// Stopped short anywhere, the window ends on the unfinished screen, whose centred button closes,
// and the box says what is true: once the ways in went, what went, what stayed and why, and that
// the uninstaller's menu entry finishes it.
TEST_F(UninstallWndTest, ARemovalStoppedShortEndsOnTheUnfinishedScreenAndSaysWhatIsTrue) {
  using platform::fs::FileFault;
  const std::string store = platform::RegistryFilePath(HKEY_CURRENT_USER);
  const std::string finish = "\n请从菜单运行“卸载Morvane”完成卸载。\n";
  const struct {
    const char* label;
    std::function<bool(FileFault, const std::string&)> fault;  // null: the folder refused
    std::string text;
  } kCases[] = {
      {"the launcher held fast",
       [&](FileFault kind, const std::string& path) {
         return (kind == FileFault::Delete || kind == FileFault::Rename) &&
                path.rfind(Installed("Playgate.exe"), 0) == 0;
       },
       "卸载未完成：已删除游戏、快捷方式与卸载信息。" + finish + "无法删除：\n" +
           Installed("Playgate.exe") + "（Permission denied）"},
      {"a full disk under the registry store",
       [&](FileFault kind, const std::string& path) {
         return kind == FileFault::Write && path == store;
       },
       "卸载未完成：已删除游戏与快捷方式。卸载信息无法删除。" + finish + "无法删除：\n" + store +
           "（No space left on device）"},
      {"the folder refused on the removal's thread", nullptr, "未找到Morvane安装目录，无法卸载"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(Installed());
    CUninstallWnd window;
    ASSERT_TRUE(OpenShown(window));
    CPaintManagerUI& pm = window.GetPaintManager();
    pm.FindControl(POINT{0, 0});  // laid out, as a painted window is
    const std::size_t boxes = BoxTexts().size() + 1;
    if (c.fault) {
      testing_support::ScopedFileFault fault(c.fault);
      ASSERT_TRUE(window.StartUninstall());
      window.WaitForRemoval();
    } else {
      // The job's last report when its thread found no installation.
      PostMessage(window, WM_UNINSTALL_REPORT, kUninstallRefused, 0);
    }
    ASSERT_TRUE(PumpUntil([&] { return BoxTexts().size() == boxes; }));
    EXPECT_EQ(BoxTexts().back(), c.text);
    EXPECT_EQ(Background(window), "v7_qdq_xz_dl4.png");
    EXPECT_FALSE(pm.FindControl("RedProgress")->IsVisible());
    EXPECT_FALSE(pm.FindControl("HotControl")->IsVisible());
    EXPECT_TRUE(pm.FindControl("Btn_Close")->IsEnabled());
    auto* button = dynamic_cast<CButtonUI*>(pm.FindControl("BtnUinstall"));
    EXPECT_TRUE(button->IsVisible());
    EXPECT_EQ(button->GetNormalImage(), "v7_qdq_xz_an5.png");
    EXPECT_EQ(button->GetPos().left, (540 - 176) / 2);
    ClickControl(pm, "BtnUinstall");
    EXPECT_TRUE(QuitArrives());
    EXPECT_FALSE(window.IsRemoving());
  }
  const std::vector<std::string> reports = ReportCodes();
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "19"), 0);
}

// Done, and what the user should know besides in a box over the done screen: their own files
// kept in the folder (named, the folder with them), a shortcut that stayed (named with why).
// Nothing to tell: no box.
TEST_F(UninstallWndTest, TheDoneScreenSaysWhatStaysBesideTheRemoval) {
  using platform::fs::FileFault;
  const struct {
    const char* label;
    std::vector<std::string> users;    // below the install folder
    bool shortcutHeld;                 // the desktop's
    bool entryElsewhere;               // the entry names another installation
    std::function<std::string()> box;  // empty: none
  } kCases[] = {
      {"nothing else", {}, false, false, nullptr},
      {"the user's files",
       {"notes.txt", "Photos/a.jpg", "a.txt", "b.txt"},
       false,
       false,
       [&] {
         return "Morvane已卸载。\n安装目录中的其他文件已保留：" + Installed() +
                "（Photos、a.txt、b.txt等4项）";
       }},
      {"a shortcut held",
       {},
       true,
       false,
       [&] {
         return "Morvane已卸载，部分快捷方式未能删除。\n无法删除：\n" +
                Home("Desktop/Morvane.desktop") + "（Permission denied）";
       }},
      {"the entry another installation's",
       {},
       false,
       true,
       [&] { return "Morvane已卸载。\n另一处安装的卸载信息已保留：" + Home("d/Second"); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(Installed());
    CUninstallWnd window;
    ASSERT_TRUE(OpenShown(window));
    for (const std::string& user : c.users) {
      std::filesystem::create_directories(std::filesystem::path(Installed(user)).parent_path());
      testing_support::WriteFile(Installed(user), "the user's");
    }
    if (c.entryElsewhere) {
      std::filesystem::create_directories(Home("d/Second"));
      testing_support::WriteFile(Home("d/Second/Playgate.exe"), "another launcher");
      SetInstallLocation(REG_SZ, std::string("D:\\Second") + '\0');
    }
    const std::size_t boxes = BoxTexts().size();
    {
      testing_support::ScopedFileFault fault([&](FileFault kind, const std::string& path) {
        return c.shortcutHeld && (kind == FileFault::Delete || kind == FileFault::Rename) &&
               path.rfind(Home("Desktop/Morvane.desktop"), 0) == 0;
      });
      ASSERT_TRUE(window.StartUninstall());
      window.WaitForRemoval();
      ASSERT_TRUE(DoneScreenShown(window));
      Drain();
    }
    if (c.box) {
      ASSERT_EQ(BoxTexts().size(), boxes + 1);
      EXPECT_EQ(BoxTexts().back(), c.box());
    } else {
      EXPECT_EQ(BoxTexts().size(), boxes);
    }
    for (const std::string& user : c.users)
      EXPECT_EQ(testing_support::ReadFile(Installed(user)), "the user's");
    std::filesystem::remove(Home("Desktop/Morvane.desktop"));
  }
}

// Entries whose paths are longer than the screen is tall: each is shortened in its middle, so
// the box shows the first of them with why at least; what it cannot show it counts in items.
TEST_F(UninstallWndTest, ALongPathIsShortenedInItsMiddleAndTheBoxCountsItems) {
  CUninstallWnd window;
  ASSERT_TRUE(OpenShown(window));
  std::string deep = "Trunk";
  for (int level = 0; level < 30; ++level) deep += "/" + std::string(100, 'a' + level % 26);
  std::filesystem::create_directories(Installed(deep));
  constexpr int kHeld = 30;
  for (int i = 0; i < kHeld; ++i)
    testing_support::WriteFile(Installed(deep + "/held" + std::to_string(i) + ".pak"), "held");
  {
    testing_support::ScopedFileFault fault([&](platform::fs::FileFault, const std::string& path) {
      return path.find("/held") != std::string::npos;
    });
    ASSERT_TRUE(window.StartUninstall());
    window.WaitForRemoval();
    ASSERT_TRUE(PumpUntil([&] { return !BoxTexts().empty(); }));
  }
  const std::string text = BoxTexts().back();
  const std::string head = std::to_string(kHeld) + "项无法删除：\n";
  const std::size_t list = text.find(head);
  ASSERT_NE(list, std::string::npos) << text;
  // The items one a line, each with why; the last line counts the ones not shown.
  std::vector<std::string> lines;
  for (std::size_t at = list + head.size(); at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 2u) << text;
  const std::string more = lines.back();
  lines.pop_back();
  const std::string first = lines.front();
  EXPECT_EQ(first.rfind(Installed().substr(0, 40), 0), 0u) << first;
  EXPECT_NE(first.find("…"), std::string::npos) << first;
  EXPECT_TRUE(first.ends_with(".pak（Permission denied）")) << first;
  EXPECT_LE(first.size(), 200u);
  EXPECT_EQ(more, "另有" + std::to_string(kHeld - lines.size()) + "项未列出");
}

TEST_F(UninstallWndTest, TheDoneScreensButtonAndTheCancelButtonClose) {
  Install();
  UseConfigRow();
  {
    CUninstallWnd window;
    window.SetInstallFolder(kFolder);
    ASSERT_TRUE(Open(window));
    ShowWindow(window, SW_SHOW);
    ClickControl(window.GetPaintManager(), "BtnThink");
    EXPECT_TRUE(QuitArrives());
    EXPECT_TRUE(PathPresent(Installed("Playgate.exe")));
  }
  CUninstallWnd window;
  window.SetInstallFolder(kFolder);
  ASSERT_TRUE(Open(window));
  ShowWindow(window, SW_SHOW);
  ClickControl(window.GetPaintManager(), "BtnUinstall");
  ASSERT_TRUE(PumpUntil([&] { return window.IsRemoving() || window.GetProgress() == 100; }));
  window.WaitForRemoval();
  ASSERT_TRUE(DoneScreenShown(window));
  ClickControl(window.GetPaintManager(), "BtnUinstall");
  EXPECT_TRUE(QuitArrives());
}

}  // namespace

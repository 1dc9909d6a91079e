/*
 * Tests the UI script runner, which reads a file of lines, acts only on the lines that begin with
 * its program name, and drives skinned windows as they appear. Its steps click a named control,
 * wait for a control's text, pick a folder in the browser dialog, or answer a modal window with a
 * result. The fixture writes the script into a temporary directory, starts it, and collects the
 * runner's reports under a mutex, since Reports may read them while the runner is still writing.
 * TearDown stops the script after each test. The tests then open SkinWindow instances and pump
 * messages, checking clicks through the window's notes and progress through UiScriptStepsDone.
 */
#include "platform/skin/UiScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "platform/window/FolderBrowser.h"
#include "tests/platform/skin/SkinWindow.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace {

using skin_test::LayoutPackage;
using skin_test::SkinWindow;
using Lines = std::vector<std::string>;

constexpr const char* kWindow = R"(<Window size="200,100"><Container mouse="false">
  <Button name="go" float="true" pos="10,10,0,0" width="50" height="20"/>
  <Label name="state" float="true" pos="10,40,0,0" width="80" height="20" text="busy"/>
</Container></Window>)";

// The clicks a window was notified of.
Lines Clicks(const SkinWindow& window) {
  Lines clicks;
  for (const std::string& note : window.notes) {
    // rfind with position 0 can only match at the start, so this keeps exactly the notes that
    // begin with "click:".
    if (note.rfind("click:", 0) == 0) clicks.push_back(note);
  }
  return clicks;
}

class UiScript : public ::testing::Test {
 protected:
  // Stops the runner so no script outlives its test and the next Run starts fresh.
  void TearDown() override { platform::skin::StopUiScript(); }

  // Starts the lines as the script of "Outfitter_demo".
  void Run(const std::string& text, std::chrono::milliseconds bound = std::chrono::seconds(60),
           std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
    // The temporary ofstream is flushed and closed at the end of this statement, before
    // StartUiScript opens the file.
    std::ofstream(dir.file("script")) << text;
    platform::skin::UiScriptOptions options;
    options.program = "Outfitter_demo";
    // bound limits how long one step may wait before a time-out is reported and the script ends.
    // pause makes a box or click wait until its window has been shown that long.
    options.bound = bound;
    options.pause = pause;
    options.report = [this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      reports.push_back(line);
    };
    ASSERT_TRUE(platform::skin::StartUiScript(dir.file("script"), std::move(options)));
  }
  Lines Reports() {
    std::lock_guard<std::mutex> lock(mutex);
    return reports;
  }

  testing_support::TempDir dir;
  std::mutex mutex;
  Lines reports;
};

// ... and its window takes input: a window a modal box holds disabled would drop the click.
TEST_F(UiScript, AClickWaitsUntilTheControlIsShownAndEnabled) {
  Run("Outfitter_demo click test.xml go\n");
  SkinWindow window(LayoutPackage(kWindow));
  ASSERT_NE(window.Open(nullptr, WS_POPUP), nullptr);
  // The window starts hidden with a disabled button, and the conditions are then lifted one at a
  // time. The click may land only once the window is shown and enabled and the button is visible
  // and enabled.
  window.Find("go")->SetEnabled(false);
  testing_support::PumpPending();
  ShowWindow(window.GetHWND(), SW_SHOWNORMAL);  // shown, but the button is disabled
  testing_support::PumpPending();
  window.Find("go")->SetVisible(false);
  window.Find("go")->SetEnabled(true);  // enabled, but hidden
  testing_support::PumpPending();
  EXPECT_EQ(Clicks(window), Lines{});
  EnableWindow(window.GetHWND(), FALSE);
  window.Find("go")->SetVisible(true);  // shown and enabled, but its window is disabled
  testing_support::PumpPending();
  EXPECT_EQ(Clicks(window), Lines{});
  // Nothing is counted while the step waits; the count rises only when the click lands.
  EXPECT_EQ(platform::skin::UiScriptStepsDone(), 0u);
  EnableWindow(window.GetHWND(), TRUE);
  testing_support::PumpPending();
  EXPECT_EQ(Clicks(window), Lines{"click:go"});
  EXPECT_EQ(platform::skin::UiScriptStepsDone(), 1u);
  EXPECT_EQ(Reports(), Lines{});
}

TEST_F(UiScript, ASecondClickOnTheSameControlWaitsForWhatTheFirstDid) {
  Run("Outfitter_demo click test.xml go\nOutfitter_demo click test.xml go\n");
  SkinWindow window(LayoutPackage(kWindow));
  // The first click hides the button, as a confirm button gives way to a progress bar.
  window.onNotify = [&](TNotifyUI& msg) {
    // Each click hides the button, so the second line cannot click until the test shows the button
    // again.
    if (msg.sType == "click") window.Find("go")->SetVisible(false);
  };
  ASSERT_NE(window.Open(nullptr, WS_POPUP | WS_VISIBLE), nullptr);
  testing_support::PumpPending();
  EXPECT_EQ(Clicks(window), Lines{"click:go"});
  EXPECT_EQ(platform::skin::UiScriptStepsDone(), 1u);
  window.Find("go")->SetVisible(true);
  testing_support::PumpPending();
  EXPECT_EQ(Clicks(window), (Lines{"click:go", "click:go"}));
}

// A text of several lines is written with escapes, as a line holds none.
TEST_F(UiScript, ATextWaitHoldsTheNextClickAndAnotherLayoutIsIgnored) {
  const char* ready = "version 2\r\nready \\o/";
  Run("Outfitter_demo wait test.xml state text=version 2\\r\\nready \\\\o/\n"
      "Outfitter_demo click test.xml go\n");
  // other uses the same layout under the name other.xml and already shows the awaited text, but
  // the wait names test.xml, so it must not count.
  SkinWindow other(LayoutPackage(kWindow, {{"other.xml", testing_support::Layout(kWindow)}}),
                   "other.xml");
  ASSERT_NE(other.Open(nullptr, WS_POPUP | WS_VISIBLE), nullptr);
  other.Find("state")->SetText(ready);
  SkinWindow window(LayoutPackage(kWindow));
  ASSERT_NE(window.Open(nullptr, WS_POPUP | WS_VISIBLE), nullptr);
  testing_support::PumpPending();
  // Nearly the wanted text, but it ends in backslash-n instead of \o/, so the wait stays unmet and
  // no step is done.
  window.Find("state")->SetText("version 2\r\nready \\n");
  testing_support::PumpPending();
  EXPECT_EQ(platform::skin::UiScriptStepsDone(), 0u);
  window.Find("state")->SetText(ready);
  testing_support::PumpPending();
  EXPECT_EQ(Clicks(window), Lines{"click:go"});
  EXPECT_EQ(Clicks(other), Lines{});
}

TEST_F(UiScript, AStepPastItsBoundWritesALineAndEndsTheScript) {
  // With a 50 ms bound, the click on a control no window has times out. One report names the step,
  // and the script stops before its box line.
  Run("Outfitter_demo click test.xml missing\nOutfitter_demo box 2\n",
      std::chrono::milliseconds(50));
  EXPECT_TRUE(testing_support::Eventually([] { return !platform::skin::UiScriptRunning(); }));
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("time-out"), std::string::npos) << Reports()[0];
  EXPECT_NE(Reports()[0].find("click test.xml missing"), std::string::npos);
  // The box line is not answered any more.
  SkinWindow dialog(LayoutPackage(kWindow));
  ASSERT_NE(dialog.Open(), nullptr);
  // The hook closes the modal window with 7 as soon as it runs, so getting 7 back shows the ended
  // script did not answer 2.
  platform::skin::SetModalRunHook([](CWindowWnd& w) { w.Close(7); });
  EXPECT_EQ(dialog.ShowModal(), 7u);
  platform::skin::SetModalRunHook(nullptr);
}

TEST_F(UiScript, FolderAndBoxAnswerTheNextBrowserAndModalWindowInOrder) {
  // The folder line comes first, so a modal window shown before the folder step is done is not
  // answered by the box line.
  Run("Outfitter_demo folder " + dir.file("Games") + "\nOutfitter_demo box 4\n");
  SkinWindow early(LayoutPackage(kWindow));
  ASSERT_NE(early.Open(), nullptr);
  platform::skin::SetModalRunHook([](CWindowWnd& w) { w.Close(9); });
  EXPECT_EQ(early.ShowModal(), 9u) << "the box waits for its turn";

  char name[MAX_PATH] = {};
  BROWSEINFOA info;
  info.pszDisplayName = name;
  // The script's answer fills the display-name buffer with Games, the last part of the path in the
  // folder line.
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
  ASSERT_NE(chosen, nullptr);
  CoTaskMemFree(chosen);
  EXPECT_STREQ(name, "Games");

  SkinWindow box(LayoutPackage(kWindow));
  ASSERT_NE(box.Open(), nullptr);
  EXPECT_EQ(box.ShowModal(), 4u);
  platform::skin::SetModalRunHook(nullptr);
  EXPECT_EQ(platform::skin::UiScriptStepsDone(), 2u);
  // Past the script, the browser is the test's again: cancelled.
  EXPECT_EQ(SHBrowseForFolderA(&info), nullptr);
}

// A wait met in a modal window hands that window to the box line after it: what a box shows is
// read, then the box answered.
TEST_F(UiScript, ABoxLineAfterAWaitMetInAModalWindowClosesThatWindow) {
  // The wait is met inside the modal window's own label, which reads busy from the layout. The box
  // line then closes that same window with 6.
  Run("Outfitter_demo wait test.xml state text=busy\nOutfitter_demo box 6\n");
  SkinWindow box(LayoutPackage(kWindow));
  ASSERT_NE(box.Open(), nullptr);
  EXPECT_EQ(box.ShowModal(), 6u);
  EXPECT_EQ(platform::skin::UiScriptStepsDone(), 2u);
  EXPECT_EQ(Reports(), Lines{});
}

TEST_F(UiScript, WithAPauseABoxAndAClickHappenOnlyOnceTheirWindowHasShownThatLong) {
  constexpr std::chrono::milliseconds kPause(300);
  Run("Outfitter_demo box 4\nOutfitter_demo click test.xml go\n", std::chrono::seconds(60), kPause);
  using Clock = std::chrono::steady_clock;
  SkinWindow box(LayoutPackage(kWindow));
  ASSERT_NE(box.Open(), nullptr);
  const Clock::time_point boxShown = Clock::now();
  EXPECT_EQ(box.ShowModal(), 4u);
  // Timing starts before ShowModal, so the box must not close within the 300 ms pause.
  EXPECT_GE(Clock::now() - boxShown, kPause);

  SkinWindow window(LayoutPackage(kWindow));
  const Clock::time_point windowShown = Clock::now();
  ASSERT_NE(window.Open(nullptr, WS_POPUP | WS_VISIBLE), nullptr);
  // Nothing else reaches the window: the end of the pause alone brings the click.
  EXPECT_TRUE(testing_support::Eventually([&] {
    testing_support::PumpPending();
    return !Clicks(window).empty();
  }));
  EXPECT_GE(Clock::now() - windowShown, kPause);
  EXPECT_EQ(Clicks(window), Lines{"click:go"});
  EXPECT_EQ(platform::skin::UiScriptStepsDone(), 2u);
  EXPECT_EQ(Reports(), Lines{});
}

TEST_F(UiScript, OtherProgramsLinesAreSkippedAndBadLinesReported) {
  // Comment lines and other programs' lines are skipped silently. press is an unknown verb. The
  // next three lines each lack a field: no control, no text= key, and a result that is no number.
  // That makes four reports, and box 5 still runs.
  Run("# the installer's lines\n"
      "Playgate box 3\n"
      "Outfitter_demo press test.xml go\n"
      "Outfitter_demo click test.xml\n"
      "Outfitter_demo wait test.xml state ready\n"
      "Outfitter_demo box two\n"
      "Outfitter_demo box 5\n");
  // Reports are read right after Run, so bad lines are reported when the script is started.
  const Lines reports = Reports();
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_NE(reports[0].find("unknown verb"), std::string::npos) << reports[0];
  for (size_t i = 1; i < reports.size(); ++i) {
    EXPECT_NE(reports[i].find("missing field"), std::string::npos) << reports[i];
  }
  SkinWindow box(LayoutPackage(kWindow));
  ASSERT_NE(box.Open(), nullptr);
  EXPECT_EQ(box.ShowModal(), 5u);
}

TEST_F(UiScript, WithoutTheVariableNothingIsRead) {
  // With the variable unset, starting from the environment returns false and no runner is left
  // running.
  testing_support::ScopedEnv unset("MORVANE_UI_SCRIPT", nullptr);
  EXPECT_FALSE(platform::skin::StartUiScriptFromEnvironment());
  EXPECT_FALSE(platform::skin::UiScriptRunning());
}

}  // namespace

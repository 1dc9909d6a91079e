// The splash on the headless display and its virtual clock: the bar's steps and display, the
// finish report, the slide, the close button and its exit question (boxes answered by the
// test), the keys, and the usage reports read back from a local report server.
#include "PlaygateDui/Dialogs/DuiSplashDlg.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "Tabrix/core/AutoString.h"
#include "platform/skin/UIWindow.h"
#include "platform/window/HeadlessBackend.h"
#include "tests/PlaygateDui/LauncherWindowTest.h"
#include "tests/PlaygateDui/ModalScript.h"
#include "tests/support/FormFields.h"
#include "tests/support/LocalHttpServer.h"

namespace {

using launcher_window_test::CentreOf;
using launcher_window_test::Reply;
using testing_support::ClickAt;
using testing_support::PressKey;
using testing_support::PumpPending;

constexpr const char* kReportPath = "/log.htm";
constexpr const char* kQuestion = "正在打开《Morvane》启动器\r\n是否确定退出？|";
const Reply kComplete{kSplashClosed, kSplashComplete};
const Reply kQuit{kSplashClosed, kSplashQuit};

ReportDevice NoDevice() { return ReportDevice{}; }

class SplashTest : public launcher_window_test::LauncherWindowTest {
 protected:
  void SetUp() override {
    LauncherWindowTest::SetUp();
    server_.ServeBytes(kReportPath, "ok");
    ASSERT_TRUE(server_.Start());
    CPlaygateActionReport::GetInstance().SetReportAddress(server_.Url(kReportPath).c_str());
    CPlaygateActionReport::GetInstance().SetDeviceReader(&NoDevice);
  }
  void TearDown() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(120000));
    CPlaygateActionReport::GetInstance().SetReportAddress("");
    server_.Stop();
    LauncherWindowTest::TearDown();
  }

  // Made as the main window makes it: no parent, shown with the focus, replying to the test.
  void Open() {
    splash_ = new DuiSplashDlg;
    ASSERT_NE(splash_->Create(nullptr, "Morvane", WS_POPUP, 0), nullptr);
    hwnd_ = splash_->GetHWND();
    splash_->SetReply(reply.hwnd(), WM_SPLASH_REPORT);
    splash_->ShowWindow(true, true);
    PumpPending();
  }
  CControlUI* Control(const char* name) { return splash_->GetPaintManager().FindControl(name); }
  std::string Value() { return Control("LabelProgressValue")->GetText(); }
  int Fill() { return Control("ControlProgressFg")->GetFixedWidth(); }
  // The glow's x in its band and its width.
  std::pair<LONG, int> Glow() {
    CControlUI* glow = Control("ControlProgressLight");
    EXPECT_EQ(glow->GetFixedXY().cy, 54);
    return {glow->GetFixedXY().cx, glow->GetFixedWidth()};
  }
  std::pair<LONG, LONG> Backgrounds() {
    return {Control("ControlBack1")->GetFixedXY().cx, Control("ControlBack2")->GetFixedXY().cx};
  }

  // The virtual clock runs on in the splash's shortest period, the queue pumped each time.
  static void Pass(unsigned milliseconds) {
    for (unsigned passed = 0; passed < milliseconds; passed += 50) {
      platform::window::HeadlessBackend::Instance().advanceClock(50);
      PumpPending();
    }
  }
  void Finish() {
    ::PostMessage(hwnd_, WM_SPLASH_REPORT, kSplashFinish, 0);
    PumpPending();
  }
  std::vector<Reply> SplashReplies() {
    PumpPending();
    std::vector<Reply> replies;
    for (const testing_support::Seen& seen : reply.seen())
      if (seen.message == WM_SPLASH_REPORT) replies.emplace_back(seen.wParam, seen.lParam);
    return replies;
  }

  // The event codes the server has received so far (without waiting: what a synchronous
  // report must already have delivered), or once every report thread has ended.
  std::vector<std::string> CodesNow() const {
    std::vector<std::string> codes;
    for (const auto& request : server_.Requests())
      if (request.path == kReportPath)
        codes.push_back(testing_support::FormValue(request.body, "ctype"));
    return codes;
  }
  std::vector<std::string> Codes() const {
    EXPECT_TRUE(CPlaygateActionReport::GetInstance().WaitForReports(120000));
    return CodesNow();
  }
  // Without the creation reports, which go out on threads of their own and may come late.
  std::vector<std::string> CodesAfterCreation() const {
    std::vector<std::string> codes = Codes();
    codes.erase(std::remove(codes.begin(), codes.end(), "42"), codes.end());
    return codes;
  }

  // Each exit question, while its box is open: the text is noted, report 44 must already be
  // on the server, `during` runs, then the box is answered (1..3, 0 closes it).
  void OnQuestion(int answer, std::function<void()> during = nullptr) {
    platform::skin::SetModalRunHook([this, answer, during](CWindowWnd& w) {
      auto* box = dynamic_cast<DuiMessageDlg*>(&w);
      ASSERT_NE(box, nullptr);
      const HWND hwnd = w.GetHWND();
      platform::window::RenderWindow(hwnd);
      CPaintManagerUI& pm = box->GetPaintManager();
      boxes_.push_back(pm.FindControl("LabelContent")->GetText() + "|" +
                       pm.FindControl("LabelDetail")->GetText());
      const std::vector<std::string> now = CodesNow();
      EXPECT_NE(std::find(now.begin(), now.end(), "44"), now.end()) << "44 is synchronous";
      if (during) during();
      if (IsWindow(hwnd)) {
        if (answer == 0) {
          PressKey(hwnd, VK_ESCAPE);
        } else {
          const std::string button = "Button" + std::to_string(answer);
          ClickAt(hwnd, CentreOf(pm.FindControl(button.c_str())));
        }
      }
      if (IsWindow(hwnd)) {
        ADD_FAILURE() << "the box is still open";
        DestroyWindow(hwnd);
      }
    });
  }
  void ClickClose() {
    platform::window::RenderWindow(hwnd_);
    ClickAt(hwnd_, CentreOf(Control("ButtonClose")));
  }

  testing_support::LocalHttpServer server_;
  DuiSplashDlg* splash_ = nullptr;  // deletes itself with its window
  HWND hwnd_ = nullptr;
  std::vector<std::string> boxes_;
};

TEST_F(SplashTest, CreationShowsTheConnectingTextAnEmptyBarAndReports42) {
  Open();
  EXPECT_EQ(Control("LabelProgressTip")->GetText(), "正在连接资源服务器...");
  EXPECT_EQ(Value(), "0%");
  EXPECT_EQ(Fill(), 0);
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  EXPECT_EQ(GetFocus(), hwnd_);
  EXPECT_FALSE(Control("ButtonMin")->IsVisible());
  EXPECT_EQ(Codes(), std::vector<std::string>{"42"});
  Screenshot(hwnd_, "splash_start.png");
}

TEST_F(SplashTest, WithoutTheFinishReportTheBarTakesFiftyStepsThenAsksEvery200Ms) {
  Open();
  const struct {
    unsigned at;  // ms since creation
    const char* value;
    int fill;
    std::pair<LONG, int> glow;
  } steps[] = {
      {1000, "2.00%", 9, {46, 9}},       {5000, "10.00%", 45, {50, 45}},
      {25000, "50.00%", 226, {220, 57}}, {49000, "98.00%", 442, {436, 57}},
      {50000, "100%", 452, {446, 57}},
  };
  unsigned now = 0;
  for (const auto& s : steps) {
    Pass(s.at - now);
    now = s.at;
    EXPECT_EQ(Value(), s.value) << s.at;
    EXPECT_EQ(Fill(), s.fill) << s.at;
    EXPECT_EQ(Glow(), s.glow) << s.at;
    EXPECT_TRUE(SplashReplies().empty()) << s.at;
  }
  Pass(200);
  EXPECT_EQ(SplashReplies(), std::vector<Reply>{kComplete});
  Pass(600);  // the bar stays full and the report repeats until the window is closed for good
  EXPECT_EQ(SplashReplies(), std::vector<Reply>(4, kComplete));
  EXPECT_EQ(Value(), "100%");
  EXPECT_TRUE(IsWindow(hwnd_));
  PostMessage(hwnd_, WM_CLOSE, kSplashDestroy, 0);
  PumpPending();
  EXPECT_FALSE(IsWindow(hwnd_));
}

TEST_F(SplashTest, TheFinishReportSetsTheStepToAQuarterOfWhatIsLeftButAtLeastOne) {
  const struct {
    unsigned at;                      // ms since creation when the report comes
    std::vector<std::string> values;  // on the ticks after it, up to the full bar
  } cases[] = {
      {0, {"25.00%", "50.00%", "75.00%", "100%"}},
      {10000, {"40.00%", "60.00%", "80.00%", "100%"}},
      {46000, {"94.00%", "96.00%", "98.00%", "100%"}},                      // 8 left: step 2
      {47000, {"95.00%", "96.00%", "97.00%", "98.00%", "99.00%", "100%"}},  // 6 left: 1
  };
  for (const auto& c : cases) {
    const size_t earlier = SplashReplies().size();
    Open();
    Pass(c.at);
    Finish();
    for (const std::string& value : c.values) {
      EXPECT_EQ(SplashReplies().size(), earlier) << c.at << " " << value;
      Pass(1000);
      EXPECT_EQ(Value(), value) << c.at;
    }
    Pass(150);
    EXPECT_EQ(SplashReplies().size(), earlier) << c.at;
    Pass(50);
    EXPECT_EQ(SplashReplies().size(), earlier + 1) << c.at;
    DestroyWindow(hwnd_);
  }
}

TEST_F(SplashTest, StatusTextsShowAndUnknownOrEmptyReportsChangeNothing) {
  Open();
  PostMessage(hwnd_, WM_SPLASH_REPORT, kSplashStatusText,
              reinterpret_cast<LPARAM>(new AString("正在打开Morvane启动器...")));
  PumpPending();
  EXPECT_EQ(Control("LabelProgressTip")->GetText(), "正在打开Morvane启动器...");
  PostMessage(hwnd_, WM_SPLASH_REPORT, kSplashStatusText, 0);
  PostMessage(hwnd_, WM_SPLASH_REPORT, 7, 0);
  PumpPending();
  EXPECT_EQ(Control("LabelProgressTip")->GetText(), "正在打开Morvane启动器...");
  Pass(1000);
  EXPECT_EQ(Value(), "2.00%");
  DestroyWindow(hwnd_);
  // Freed by the window layer once the splash is gone (the leak check would see it).
  EXPECT_FALSE(PostMessage(hwnd_, WM_SPLASH_REPORT, kSplashStatusText,
                           reinterpret_cast<LPARAM>(new AString("late"))));
}

TEST_F(SplashTest, ThePicturesSlideInFromTheRightAfterThreeAndSixSeconds) {
  Open();
  const struct {
    unsigned at;
    std::pair<LONG, LONG> xs;  // of ControlBack1, ControlBack2
  } frames[] = {
      {2950, {0, 540}},   {3050, {-54, 486}},  {3250, {-270, 270}}, {3450, {-486, 54}},
      {3500, {-540, 0}},  {8950, {-540, 0}},   {9050, {486, -54}},  {9500, {0, -540}},
      {11950, {0, -540}}, {12050, {-54, 486}},
  };
  unsigned now = 0;
  for (const auto& f : frames) {
    Pass(f.at - now);
    now = f.at;
    EXPECT_EQ(Backgrounds(), f.xs) << f.at;
    if (f.at == 3250) Screenshot(hwnd_, "splash_sliding.png");
  }
}

TEST_F(SplashTest, TheCloseButtonShowsAfterTenSeconds) {
  Open();
  Pass(9950);
  EXPECT_FALSE(Control("ButtonClose")->IsVisible());
  Pass(50);
  EXPECT_TRUE(Control("ButtonClose")->IsVisible());
  Pass(10000);
  EXPECT_TRUE(Control("ButtonClose")->IsVisible());
}

TEST_F(SplashTest, EnterAndEscapeDoNothingAndAltF4OnlyReports48) {
  Open();
  PressKey(hwnd_, VK_RETURN);
  PressKey(hwnd_, VK_ESCAPE);
  PressKey(hwnd_, VK_F4, true);
  EXPECT_TRUE(IsWindow(hwnd_));
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  EXPECT_TRUE(SplashReplies().empty());
  EXPECT_EQ(CodesAfterCreation(), std::vector<std::string>{"48"});
}

TEST_F(SplashTest, TheExitQuestionReportsEachAnswerAndOnlyYesReportsAQuit) {
  const struct {
    int answer;
    std::vector<std::string> codes;
    std::vector<Reply> replies;
  } cases[] = {
      {1, {"44", "45"}, {kQuit}},
      {2, {"44", "46"}, {}},
      {0, {"44", "47"}, {}},
  };
  for (const auto& c : cases) {
    const size_t earlier = SplashReplies().size();
    const size_t earlierCodes = CodesAfterCreation().size();
    boxes_.clear();
    Open();
    Pass(10000);
    OnQuestion(c.answer);
    ClickClose();
    // The answer's report is out by the time the click is handled.
    const std::vector<std::string> now = CodesNow();
    EXPECT_NE(std::find(now.begin(), now.end(), c.codes.back()), now.end()) << c.answer;
    EXPECT_EQ(boxes_, std::vector<std::string>{kQuestion});
    const std::vector<std::string> codes = CodesAfterCreation();
    EXPECT_EQ(std::vector<std::string>(codes.begin() + earlierCodes, codes.end()), c.codes)
        << c.answer;
    const std::vector<Reply> replies = SplashReplies();
    EXPECT_EQ(std::vector<Reply>(replies.begin() + earlier, replies.end()), c.replies);
    EXPECT_TRUE(IsWindow(hwnd_)) << "only the main window closes the splash for good";
    DestroyWindow(hwnd_);
  }
}

// Completion or the main window's close must not take the box's owner away under it.
TEST_F(SplashTest, WhileTheQuestionIsOpenCompletionWaitsAndACloseForGoodIsHeld) {
  const struct {
    const char* name;
    int answer;
    bool closeForGood;              // the main window closes the splash (code 3) meanwhile
    std::vector<Reply> afterwards;  // posted once the question is answered
    bool stays;
  } cases[] = {
      {"refused, completion resumes", 2, false, {kComplete}, true},
      {"refused, then closed for good", 2, true, {}, false},
      {"confirmed, then closed for good", 1, true, {kQuit}, false},
      {"box closed, then closed for good", 0, true, {}, false},
  };
  for (const auto& c : cases) {
    boxes_.clear();
    Open();
    Finish();
    Pass(10000);  // full bar, close button shown, completion reported every 200 ms
    ASSERT_FALSE(SplashReplies().empty()) << c.name;
    const size_t before = SplashReplies().size();
    bool openDuring = false;
    OnQuestion(c.answer, [&] {
      Pass(1000);
      if (c.closeForGood) {
        PostMessage(hwnd_, WM_CLOSE, kSplashDestroy, 0);
        PumpPending();
      }
      openDuring = IsWindow(hwnd_) != FALSE;
      EXPECT_EQ(SplashReplies().size(), before) << c.name << ": nothing while the box is open";
    });
    ClickClose();
    EXPECT_TRUE(openDuring) << c.name;
    EXPECT_EQ(boxes_.size(), 1u) << c.name;
    PumpPending();
    const std::vector<Reply> replies = SplashReplies();
    std::vector<Reply> after(replies.begin() + before, replies.end());
    if (c.stays) {
      Pass(200);
      after = SplashReplies();
      after.erase(after.begin(), after.begin() + before);
    }
    EXPECT_EQ(after, c.afterwards) << c.name;
    EXPECT_EQ(IsWindow(hwnd_) != FALSE, c.stays) << c.name;
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }
}

}  // namespace

// The start page, the settings window and the feedback window inside the launcher's main window,
// headless with the test web engine: the page the window loads and when it shows it, the page's
// game start reaching the game start with its token, and the menu items opening both windows.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Common/reports/PlaygateActionReport.h"
#include "Common/settings/OptSetFile.h"
#include "PlaygateDui/Dialogs/DuiFeedbackDlg.h"
#include "PlaygateDui/Dialogs/DuiSetupDlg.h"
#include "platform/os/threads/Clock.h"
#include "platform/skin/HeadlessWebEngine.h"
#include "platform/skin/UIButton.h"
#include "platform/skin/UIRichEdit.h"
#include "platform/skin/WebBrowser.h"
#include "platform/window/ShellOpen.h"
#include "tests/PlaygateDui/MainWindowTest.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TestGameRecord.h"

namespace launcher_window_test {
namespace {

using platform::skin::HeadlessWebEngine;
using platform::skin::ScriptArguments;
using platform::skin::ScriptValue;
using testing_support::PumpPending;

constexpr long long kNow = 1700000000;
constexpr const char* kFeedbackPath = "/game_post/";

ScriptValue S(const std::string& text) { return ScriptValue::String(text); }

class MainWindowStartPageTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    startUrl = server.Url("/start/index.html");
    UseRows(MakeRow(server.Url(""), server.Url("/service/chat.html?x=1"), startUrl));
    server.ServeBytes(kFeedbackPath, R"({"status":1})");
    CPlaygateActionReport::GetInstance().SetFeedbackAddress(server.Url(kFeedbackPath).c_str());
    OptSetFile::GetInstance()->SetVerNo(kOwnVersion);
    platform::SetFixedTime(kNow);
    platform::window::SetUrlOpener([this](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    platform::skin::SetModalRunHook([this](CWindowWnd& w) { RunModal(w); });
  }
  void TearDown() override {
    platform::window::SetUrlOpener(nullptr);
    platform::ClearFixedTime();
    CPlaygateActionReport::GetInstance().SetFeedbackAddress("");
    MainWindowTest::TearDown();
  }

  CWebBrowserUI* Browser() { return Find<CWebBrowserUI>("WebBrowser"); }
  HeadlessWebEngine* Engine() { return dynamic_cast<HeadlessWebEngine*>(Browser()->GetEngine()); }
  // window.external.<name>(args) from the start page's own top frame.
  void CallFromPage(const char* name, const ScriptArguments& args) {
    EXPECT_TRUE(
        Engine()->callExternal(CWebBrowserUI::OriginOf(startUrl), true, name, args).has_value())
        << name;
    PumpPending();
  }

  // The settings and feedback windows run the test's actions; message boxes are answered.
  void RunModal(CWindowWnd& w) {
    if (auto* setup = dynamic_cast<DuiSetupDlg*>(&w)) return RunWindow(w, [&] { onSetup(*setup); });
    if (auto* feedback = dynamic_cast<DuiFeedbackDlg*>(&w))
      return RunWindow(w, [&] { onFeedback(*feedback); });
    AnswerBox(w);
  }
  void RunWindow(CWindowWnd& w, const std::function<void()>& actions) {
    const HWND hwnd = w.GetHWND();
    modals.push_back(hwnd);
    owners.push_back(GetWindow(hwnd, GW_OWNER));
    if (PlayModalRun(hwnd, actions)) ADD_FAILURE() << "the window stayed open";
  }
  static void ClickIn(DuiBaseDlg& dlg, const char* name) {
    platform::window::RenderWindow(dlg.GetHWND());
    testing_support::ClickAt(dlg.GetHWND(), CentreOf(dlg.GetPaintManager().FindControl(name)));
  }
  static void TypeIn(DuiBaseDlg& dlg, const char* edit, const char* text) {
    auto* control = dynamic_cast<CRichEditUI*>(dlg.GetPaintManager().FindControl(edit));
    dlg.GetPaintManager().SetFocus(control);
    control->ReplaceSel(text, true);
    dlg.GetPaintManager().SetFocus(nullptr);
  }
  void MenuItem(WPARAM menu, LPARAM item) {
    PostMessage(hwnd(), WM_DIALOG_REPLY, menu, item);
    PumpPending();
  }

  // The login token the test game was started with ("" for none), once a start has run it; each
  // start is waited for and taken.
  std::string StartedToken() {
    const std::string ready = dir.file("record/ready");
    if (!Until([&] { return testing_support::PathPresent(ready); })) return "<no game start>";
    std::filesystem::remove(ready);
    constexpr std::string_view kSwitch = "--LoginToken=";
    for (const std::string& arg : testing_support::RecordedArguments(dir.file("record")))
      if (arg.rfind(kSwitch, 0) == 0) return arg.substr(kSwitch.size());
    return "";
  }

  std::string startUrl;
  std::vector<std::string> opened;
  std::function<void(DuiSetupDlg&)> onSetup = [](DuiSetupDlg&) {};
  std::function<void(DuiFeedbackDlg&)> onFeedback = [](DuiFeedbackDlg&) {};
  std::vector<HWND> modals;
  std::vector<HWND> owners;
};

TEST_F(MainWindowStartPageTest, TheStartPageLoadsWithItsFunctionsAndShowsOnceLoaded) {
  ASSERT_TRUE(OptSetFile::GetInstance()->SetWebValue("Server", "s2"));
  ASSERT_NE(Open(), nullptr);
  CWebBrowserUI* browser = Browser();
  ASSERT_NE(browser, nullptr);
  HeadlessWebEngine* engine = Engine();
  ASSERT_NE(engine, nullptr);

  const std::string query = CPlaygateActionReport::GetInstance().BuildDeviceQuery().c_str();
  EXPECT_EQ(engine->navigations(),
            (std::vector<std::string>{"about:blank",
                                      startUrl + "?" + query + "&_tm=" + std::to_string(kNow)}));
  EXPECT_TRUE(engine->silent());
  EXPECT_EQ(engine->stateAtStart(), R"({"server":"s2"})");
  EXPECT_EQ(engine->bridge().origin, CWebBrowserUI::OriginOf(startUrl));
  std::vector<std::pair<int, std::string>> functions;
  for (const auto& entry : browser->GetScriptFunctions())
    functions.emplace_back(entry.id, entry.name);
  EXPECT_EQ(functions,
            (std::vector<std::pair<int, std::string>>{
                {500, "JsSetConfigValue"}, {501, "JsGetConfigValue"}, {502, "JsStartGame"}}));

  // Hidden until the start page has loaded; a failing load hides it again, a good one shows it.
  EXPECT_FALSE(browser->IsVisible());
  engine->finishLoad();
  EXPECT_TRUE(browser->IsVisible());
  EXPECT_TRUE(engine->visible());
  browser->Navigate(startUrl.c_str());
  engine->failLoad(404);
  EXPECT_FALSE(browser->IsVisible());
  EXPECT_FALSE(engine->visible());
  browser->Navigate(startUrl.c_str());
  engine->finishLoad();
  EXPECT_TRUE(browser->IsVisible());
}

// The page starts the game itself (JsStartGame), or answers the token the launcher asks for before
// a start (GetPlaygateParam; "async" leaves the start to the page). A token that is too long or
// holds control characters starts the game without one, with an error line; no token is logged.
TEST_F(MainWindowStartPageTest, ThePagesTokenReachesTheGameStart) {
  InstallGame();
  ASSERT_NE(Open(), nullptr);
  Engine()->finishLoad();
  const std::string longToken = "tok-" + std::string(4100, 'x');
  long long now = kNow;
  // Past the six seconds within which a second start is refused.
  const auto later = [&now] { platform::SetFixedTime(now += 10); };

  const struct {
    std::string token;
    const char* started;
  } fromPage[] = {{"tok-page", "tok-page"}, {longToken, ""}, {"tok-line\nbreak", ""}};
  for (const auto& c : fromPage) {
    later();
    CallFromPage("JsStartGame", {S(c.token)});
    EXPECT_EQ(StartedToken(), c.started) << c.token.substr(0, 12);
  }
  EXPECT_EQ(LogCount("login token of", Logs::kErrors), 2);

  std::string answer = "async";
  Engine()->setPageFunction("GetPlaygateParam", [&answer](const std::vector<std::string>& args) {
    EXPECT_TRUE(args.empty());
    return std::optional<std::string>(answer);
  });
  // "async": the page starts the game itself (a start of the launcher's own would refuse the
  // page's as too soon).
  later();
  Click("ButtonExperience");
  CallFromPage("JsStartGame", {S("tok-async")});
  EXPECT_EQ(StartedToken(), "tok-async");
  for (const auto& [token, started] :
       {std::pair<std::string, const char*>{"tok-asked", "tok-asked"},
        {"tok-\x01" + longToken, ""}}) {
    answer = token;
    later();
    Click("ButtonExperience");
    EXPECT_EQ(StartedToken(), started) << token.substr(0, 12);
  }
  EXPECT_EQ(LogCount("login token of", Logs::kErrors), 3);
  EXPECT_TRUE(boxes.empty());
  for (const char* token : {"tok-page", "xxxx", "tok-line", "tok-async", "tok-asked"})
    EXPECT_EQ(LogCount(token, Logs::kBoth), 0) << token;
}

// The page is asked for the token only while the top document is of the start page's origin: a
// page of another one (here localhost against 127.0.0.1) that has the function chooses nothing.
TEST_F(MainWindowStartPageTest, APageOfAnotherOriginChoosesNoTokenForPlay) {
  InstallGame();
  ASSERT_NE(Open(), nullptr);
  Engine()->finishLoad();
  Engine()->setPageFunction("GetPlaygateParam", [](const std::vector<std::string>&) {
    return std::optional<std::string>("tok-elsewhere");
  });
  const std::string elsewhere = "http://localhost:" + std::to_string(server.port()) + "/x.html";
  Browser()->Navigate(elsewhere.c_str());
  Engine()->finishLoad();
  testing_support::SkinErrors errors;
  Click("ButtonExperience");
  EXPECT_EQ(StartedToken(), "");
  EXPECT_EQ(errors.lines(),
            std::vector<std::string>{
                "WebEngine::callPageFunction: page function GetPlaygateParam not called: the top "
                "document is of http://localhost:" +
                std::to_string(server.port()) + ", not of " + CWebBrowserUI::OriginOf(startUrl)});
  EXPECT_EQ(LogCount("tok-elsewhere", Logs::kBoth), 0);

  // Back on the start page, its answer counts again.
  platform::SetFixedTime(kNow + 10);
  Browser()->Navigate(startUrl.c_str());
  Engine()->finishLoad();
  Click("ButtonExperience");
  EXPECT_EQ(StartedToken(), "tok-elsewhere");
}

// Both menus open the settings window over the main window; what it applies the main window
// uses at once (here the close button's close-to-tray setting).
TEST_F(MainWindowStartPageTest, TheSettingsItemsOpenTheSettingsWhoseChoicesTheWindowUses) {
  app.State().downloadSettings.SetDownloadPath(dir.path().c_str());
  ASSERT_EQ(app.State().startupSettings.closeToTray, 0);
  ASSERT_NE(Open(), nullptr);
  FinishSplash();
  ASSERT_TRUE(IsWindowVisible(hwnd()));

  const char* choice = "OptionCloseMin";
  onSetup = [&](DuiSetupDlg& d) {
    const Box at = WindowRect(d.GetHWND()), over = WindowRect(hwnd());
    EXPECT_LE(std::abs((at[0] + at[2]) - (over[0] + over[2])), 1) << "centred over the main window";
    dynamic_cast<COptionUI*>(d.GetPaintManager().FindControl(choice))->Selected(true, true);
    // A full-screen game needs no resolution.
    dynamic_cast<COptionUI*>(d.GetPaintManager().FindControl("OptionWindowFullScreen"))
        ->Selected(true, true);
    ClickIn(d, "ButtonOk");
  };
  MenuItem(ReplyTrayMenu, 2);
  EXPECT_EQ(app.State().startupSettings.closeToTray, 1);
  Click("ButtonClose");
  EXPECT_FALSE(main->IsClosing());
  EXPECT_FALSE(IsWindowVisible(hwnd()));

  main->ShowMainWindow();
  choice = "OptionCloseExit";
  MenuItem(ReplyMainMenu, 1);
  EXPECT_EQ(app.State().startupSettings.closeToTray, 0);
  Click("ButtonClose");
  PumpPending();
  EXPECT_TRUE(main->IsClosing());

  EXPECT_EQ(owners, (std::vector<HWND>{hwnd(), hwnd()}));
  for (HWND modal : modals) EXPECT_FALSE(IsWindow(modal));
  EXPECT_TRUE(boxes.empty());
}

// The tray menu still answers while the settings window runs: asking for the settings again
// brings that window forward instead of opening a second one over it.
TEST_F(MainWindowStartPageTest, TheSettingsOpenOnceWhileTheTrayAsksAgain) {
  ASSERT_NE(Open(), nullptr);
  FinishSplash();
  onSetup = [&](DuiSetupDlg& d) {
    if (modals.size() > 1) return;  // a second window would run here, inside the first
    ::SetFocus(nullptr);
    MenuItem(ReplyTrayMenu, 2);
    EXPECT_EQ(GetFocus(), d.GetHWND());
    ClickIn(d, "ButtonCancel");
  };
  MenuItem(ReplyTrayMenu, 2);
  EXPECT_EQ(modals.size(), 1u);
  // Closed, it opens again.
  onSetup = [&](DuiSetupDlg& d) { ClickIn(d, "ButtonCancel"); };
  MenuItem(ReplyMainMenu, 1);
  EXPECT_EQ(modals.size(), 2u);
  EXPECT_TRUE(boxes.empty());
}

// Restoring the defaults switches the music on again: the main window's button and music follow.
TEST_F(MainWindowStartPageTest, RestoringTheDefaultsTurnsTheMusicOnInTheMainWindow) {
  app.State().startupSettings.musicOn = 0;
  FetchMusic();
  ASSERT_NE(Open(), nullptr);
  FinishSplash();
  ASSERT_TRUE(Find("LayoutMusicTip")->IsVisible());
  ASSERT_FALSE(MusicPlaying());
  onSetup = [](DuiSetupDlg& d) { ClickIn(d, "ButtonDefault"); };
  MenuItem(ReplyMainMenu, 1);
  EXPECT_EQ(boxes, std::vector<std::string>{"是否确定将启动器设置恢复为默认？"});
  EXPECT_EQ(app.State().startupSettings.musicOn, 1);
  EXPECT_EQ(Find<CButtonUI>("ButtonMusic")->GetNormalImage(), "main_btn_muisc_normal.png");
  EXPECT_FALSE(Find("LayoutMusicTip")->IsVisible());
  EXPECT_TRUE(MusicPlaying());
  // The button now switches it off.
  Click("ButtonMusic");
  EXPECT_EQ(app.State().startupSettings.musicOn, 0);
  EXPECT_FALSE(MusicPlaying());
}

// The feedback item opens the feedback window for the configuration row in use: its platform id
// goes with the feedback and its customer-service address makes the contact page.
TEST_F(MainWindowStartPageTest, TheFeedbackItemOpensTheFeedbackWindowForTheRow) {
  ASSERT_NE(Open(), nullptr);
  onFeedback = [](DuiFeedbackDlg& d) {
    ClickIn(d, "ButtonContact");
    TypeIn(d, "RichEditContent", "the map is too dark");
    TypeIn(d, "RichEditPhone", "13800138000");
    ClickIn(d, "ButtonSubmit");
    ClickIn(d, "ButtonClose");
  };
  MenuItem(ReplyMainMenu, 2);
  ASSERT_EQ(modals.size(), 1u);
  EXPECT_EQ(owners.front(), hwnd());
  EXPECT_FALSE(IsWindow(modals.front()));
  EXPECT_EQ(opened, std::vector<std::string>{server.Url("/svchat/")});
  EXPECT_EQ(boxes, std::vector<std::string>{"反馈成功！"});
  std::vector<Json::Value> posts;
  for (const auto& request : server.Requests()) {
    if (request.path != kFeedbackPath) continue;
    Json::Value json;
    Json::Reader().parse(request.body, json);
    posts.push_back(json);
  }
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["plat"].asInt(), 3);
  EXPECT_EQ(posts[0]["version"].asString(), kOwnVersion);
  EXPECT_EQ(posts[0]["type"].asInt(), 0);
}

}  // namespace
}  // namespace launcher_window_test

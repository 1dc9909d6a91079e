// The start page's bridge on the headless engine: the handler's showing and hiding, new
// windows, and the three native functions against a real "OptSet.ini".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/settings/OptSetFile.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/MainWindow/CustomWebEventHandler.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/system/PlatformError.h"
#include "platform/skin/HeadlessWebEngine.h"
#include "platform/skin/UIManager.h"
#include "platform/window/ShellOpen.h"
#include "tests/platform/window/WindowRecorder.h"
#include "tests/support/CaptureLog.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempDir.h"

namespace {

using platform::skin::HeadlessWebEngine;
using platform::skin::ScriptArguments;
using platform::skin::ScriptValue;

constexpr const char* kStartUrl = "http://127.0.0.1:8123/start/index.html";
constexpr const char* kOrigin = "http://127.0.0.1:8123";

ScriptValue S(const char* text) { return ScriptValue::String(text); }
ScriptValue N(double n) { return ScriptValue::Number(n); }

class StartPageTest : public testing::Test {
 protected:
  void SetUp() override {
    opt_ = OptSetFile::GetInstance();
    opt_->SetBaseFolder(dir_.path().c_str());
    opt_->CreateResourcesDir();
    platform::window::SetUrlOpener([this](const std::string& url) {
      opened_.push_back(url);
      return true;
    });
    pm_.Init(window_.hwnd());
    browser_ = new CWebBrowserUI;
    browser_->SetName("WebBrowser");
    browser_->SetVisible(false);
    ASSERT_TRUE(pm_.AttachDialog(browser_));
    engine_ = dynamic_cast<HeadlessWebEngine*>(browser_->GetEngine());
    ASSERT_NE(engine_, nullptr);
    handler_ = std::make_unique<CCustomWebEventHandler>(browser_);
    handler_->SetStartUrl(kStartUrl);
    browser_->SetWebBrowserEventHandler(handler_.get());
    RegisterStartPageFunctions(browser_, kStartUrl);
  }
  void TearDown() override {
    platform::window::SetUrlOpener(nullptr);
    OptSetFile::ReleaseInstance();
  }

  // A call from the start page's own top frame.
  ScriptValue Call(const char* name, const ScriptArguments& args) {
    const std::optional<ScriptValue> answer = engine_->callExternal(kOrigin, true, name, args);
    EXPECT_TRUE(answer.has_value()) << name;
    return answer.value_or(ScriptValue());
  }
  std::string Ini() const { return testing_support::ReadFile(dir_.file("Resources/OptSet.ini")); }

  // The WM_JS_START_GAME posts so far: the token, or "<none>" for lParam 0.
  std::vector<std::string> StartGamePosts() {
    testing_support::PumpPending();
    std::vector<std::string> posts;
    for (const testing_support::Seen& seen : window_.seen()) {
      if (seen.message != WM_JS_START_GAME) continue;
      EXPECT_EQ(seen.wParam, 0u);
      auto* text = reinterpret_cast<std::string*>(seen.lParam);
      posts.push_back(text != nullptr ? *text : "<none>");
      delete text;
    }
    return posts;
  }

  testing_support::TempDir dir_;
  OptSetFile* opt_ = nullptr;
  testing_support::WindowRecorder window_;
  CPaintManagerUI pm_;
  CWebBrowserUI* browser_ = nullptr;  // owned by pm_
  HeadlessWebEngine* engine_ = nullptr;
  std::unique_ptr<CCustomWebEventHandler> handler_;
  std::vector<std::string> opened_;
};

TEST_F(StartPageTest, FunctionsAreRegisteredInOrderForTheStartPagesOrigin) {
  const auto& functions = browser_->GetScriptFunctions();
  ASSERT_EQ(functions.size(), 3u);
  EXPECT_EQ(functions[0].name, "JsSetConfigValue");
  EXPECT_EQ(functions[0].id, 500);
  EXPECT_EQ(functions[1].name, "JsGetConfigValue");
  EXPECT_EQ(functions[1].id, 501);
  EXPECT_EQ(functions[2].name, "JsStartGame");
  EXPECT_EQ(functions[2].id, 502);
  EXPECT_EQ(engine_->bridge().origin, kOrigin);
  ASSERT_EQ(engine_->bridge().functions.size(), 3u);
  EXPECT_FALSE(engine_->bridge().functions[0].pageCode.empty());
  EXPECT_FALSE(engine_->bridge().functions[1].pageCode.empty());
  EXPECT_TRUE(engine_->bridge().functions[2].pageCode.empty());
}

TEST_F(StartPageTest, SetThenGetRoundTripsThroughTheWebSection) {
  EXPECT_EQ(Call("JsSetConfigValue", {S("server"), S("艾泽拉斯 1")}).number, 0);
  EXPECT_NE(Ini().find("[Web]"), std::string::npos);
  EXPECT_NE(Ini().find("server=艾泽拉斯 1"), std::string::npos);
  const ScriptValue got = Call("JsGetConfigValue", {S("SERVER")});
  ASSERT_TRUE(got.IsString());
  EXPECT_EQ(got.text, "艾泽拉斯 1");
  // The page-side snapshot of the next navigation holds it, keyed in lower case.
  browser_->Navigate(kStartUrl);
  EXPECT_EQ(engine_->stateAtStart(), testing_support::U8(u8R"({"server":"艾泽拉斯 1"})"));
}

TEST_F(StartPageTest, SetAnswersItsCodesAndStoresNothingOnRefusal) {
  const std::string longValue(1024, 'v');
  const struct {
    const char* label;
    ScriptArguments args;
    int code;
  } cases[] = {
      {"no arguments", {}, 1},
      {"one argument", {S("k")}, 1},
      {"number value", {S("k"), N(5)}, 2},
      {"null key", {ScriptValue::Null(), S("v")}, 2},
      {"object value", {S("k"), ScriptValue::Object()}, 2},
      {"line break in value", {S("k"), S("a\r\n[Web]\r\nx=y")}, 3},
      {"section in key", {S("[Startup"), S("v")}, 3},
      {"equals in key", {S("a=b"), S("v")}, 3},
      {"line break in key", {S("a\nb"), S("v")}, 3},
      {"value too long to read back", {S("k"), S(longValue.c_str())}, 3},
  };
  testing_support::CapturedLogs logs;
  for (const auto& c : cases) {
    EXPECT_EQ(Call("JsSetConfigValue", c.args).number, c.code) << c.label;
  }
  EXPECT_EQ(Ini().find("[Web]"), std::string::npos) << Ini();
  EXPECT_EQ(logs.errors().size(), 5u);
  // Extra arguments are ignored; 1023 bytes still read back whole.
  EXPECT_EQ(Call("JsSetConfigValue", {S("k"), S(longValue.substr(1).c_str()), N(1)}).number, 0);
  EXPECT_EQ(Call("JsGetConfigValue", {S("k")}).text, longValue.substr(1));
}

TEST_F(StartPageTest, GetAnswersEmptyForAnUnsetKeyOrWrongArguments) {
  ASSERT_EQ(Call("JsSetConfigValue", {S("k"), S("v")}).number, 0);
  for (const ScriptArguments& args :
       {ScriptArguments{S("never")}, ScriptArguments{}, ScriptArguments{N(1)},
        ScriptArguments{ScriptValue::Null()}}) {
    const ScriptValue got = Call("JsGetConfigValue", args);
    EXPECT_TRUE(got.IsString());
    EXPECT_EQ(got.text, "");
  }
}

// Any string token is passed on whole (the game start checks it); anything else posts none.
TEST_F(StartPageTest, StartGamePostsAHeapCopyOfAStringToken) {
  testing_support::CapturedLogs logs;
  const std::string longToken = "tok-" + std::string(4100, 'x');
  const std::string withNul("a\0b", 3);
  Call("JsStartGame", {S("abc123"), N(1)});
  Call("JsStartGame", {});
  Call("JsStartGame", {N(42)});
  Call("JsStartGame", {ScriptValue::Null()});
  Call("JsStartGame", {S("")});
  Call("JsStartGame", {ScriptValue::String(longToken)});
  Call("JsStartGame", {ScriptValue::String(withNul)});
  EXPECT_EQ(StartGamePosts(), (std::vector<std::string>{"abc123", "<none>", "<none>", "<none>", "",
                                                        longToken, withNul}));
  EXPECT_TRUE(logs.errors().empty());
}

TEST_F(StartPageTest, AStartGameToAWindowThatIsGoneFreesItsToken) {
  window_.destroy();
  Call("JsStartGame", {S("abc")});  // the leak check would catch a lost token
  EXPECT_TRUE(StartGamePosts().empty());
}

TEST_F(StartPageTest, OtherOriginsAndInnerFramesHaveNoExternalFunctions) {
  testing_support::SkinErrors errors;
  const struct {
    const char* origin;
    bool top;
  } callers[] = {{"http://127.0.0.1:8124", true},  {"http://localhost:8123", true},
                 {"https://127.0.0.1:8123", true}, {kOrigin, false},
                 {"file:///tmp/page.html", true},  {"http://127.0.0.1:8123@evil.example", true}};
  for (const auto& c : callers) {
    EXPECT_FALSE(engine_->callExternal(c.origin, c.top, "JsSetConfigValue", {S("k"), S("v")}))
        << c.origin;
    EXPECT_FALSE(engine_->callExternal(c.origin, c.top, "JsStartGame", {S("t")})) << c.origin;
  }
  EXPECT_EQ(errors.lines().size(), 12u);
  EXPECT_EQ(Ini().find("[Web]"), std::string::npos);
  EXPECT_TRUE(StartGamePosts().empty());
  // The same origin written with its default port is the start page's.
  EXPECT_TRUE(
      engine_->callExternal("http://127.0.0.1:8123/other", true, "JsGetConfigValue", {S("k")}));
}

TEST_F(StartPageTest, AnUnregisteredNameIsNoFunction) {
  EXPECT_FALSE(engine_->callExternal(kOrigin, true, "JsStartgame", {}));
  EXPECT_FALSE(engine_->callExternal(kOrigin, true, "Unknown", {}));
}

TEST_F(StartPageTest, TheControlShowsAfterAGoodLoadAndHidesOnAnError) {
  browser_->Navigate("about:blank");
  browser_->Navigate(kStartUrl);
  engine_->finishLoad();  // the blank page's finish may never come; the start page's does
  EXPECT_TRUE(browser_->IsVisible());
  EXPECT_TRUE(engine_->visible());

  for (int status : {0, 404, 500}) {
    browser_->Navigate(kStartUrl);
    engine_->failLoad(status);
    EXPECT_FALSE(browser_->IsVisible()) << status;
    engine_->finishLoad();  // an error page finishing keeps it hidden
    EXPECT_FALSE(browser_->IsVisible()) << status;
    browser_->Navigate(kStartUrl);
    engine_->finishLoad();
    EXPECT_TRUE(browser_->IsVisible()) << status;
  }
  EXPECT_EQ(engine_->navigations().size(), 8u);
}

TEST_F(StartPageTest, TheBlankPageAloneNeverShowsTheControl) {
  browser_->Navigate("about:blank");
  engine_->finishLoad();
  EXPECT_FALSE(browser_->IsVisible());
}

TEST_F(StartPageTest, NewWindowsAreRefusedAndOnlyOutsideWebAddressesOpen) {
  for (const char* url :
       {"https://news.example.com/a?b=1", "about:blank", kStartUrl, "file:///etc/passwd",
        "steam://run/1", "javascript:alert(1)", "HTTP://Example.com/", "http://", ""}) {
    engine_->requestNewWindow(url);
  }
  EXPECT_EQ(opened_,
            (std::vector<std::string>{"https://news.example.com/a?b=1", "HTTP://Example.com/"}));
}

TEST_F(StartPageTest, PlaygateParamAnswersOnlyStringsFromTheCurrentDocument) {
  EXPECT_EQ(InvokePageFunction(browser_->GetHtmlWindow(), "GetPlaygateParam", {}), "")
      << "no document yet";
  browser_->Navigate(kStartUrl);
  engine_->finishLoad();
  engine_->setPageFunction("GetPlaygateParam", [](const std::vector<std::string>& args) {
    return std::optional<std::string>(args.empty() ? "token-1" : args[0] + "|" + args[1]);
  });
  engine_->setPageFunction(
      "Throws", [](const std::vector<std::string>&) { return std::optional<std::string>(); });
  platform::skin::WebEngine* window = browser_->GetHtmlWindow();
  EXPECT_EQ(InvokePageFunction(window, "GetPlaygateParam", {}), "token-1");
  EXPECT_EQ(InvokePageFunction(window, "GetPlaygateParam", {"first", "second"}), "second|first");
  EXPECT_EQ(InvokePageFunction(window, "Throws", {}), "");
  EXPECT_EQ(InvokePageFunction(window, "Missing", {}), "");
  EXPECT_EQ(InvokePageFunction(nullptr, "GetPlaygateParam", {}), "");
}

}  // namespace

// The start page in WebKitGTK on the X display (the Xvfb fixture), against pages served on
// 127.0.0.1: the bridge both ways, other origins and frames, new windows, failing loads, and
// cookies. Without a display the suite is skipped.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cairo.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Common/settings/OptSetFile.h"
#include "Common/threads/WindowMessages.h"
#include "PlaygateDui/MainWindow/CustomWebEventHandler.h"
#include "Tabrix/core/AutoString.h"
#include "platform/os/shell/ShellFolder.h"
#include "platform/os/stores/InternetCookie.h"
#include "platform/os/stores/Profile.h"
#include "platform/os/text/CodePage.h"
#include "platform/skin/WebKitEngine.h"
#include "platform/window/GtkBackend.h"
#include "platform/window/ShellOpen.h"
#include "tests/platform/skin/SkinWindow.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/ScreenDriver.h"
#include "tests/support/SkinFixture.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::HttpRoute;
using testing_support::LocalHttpServer;

HttpRoute Html(std::string body, int status = 200) {
  HttpRoute route;
  route.body = std::move(body);
  route.contentType = "text/html; charset=utf-8";
  route.status = status;
  return route;
}

std::string Ansi(const char8_t* utf8) { return platform::Utf8ToAnsi(testing_support::U8(utf8)); }

// What a document that must not reach the bridge reports, and its forged post.
std::string Outsider(const std::string& resultsPath) {
  return "<!doctype html><html><body><script>\n"
         "var r = {external: typeof window.external};\n"
         "try {\n"
         "  window.webkit.messageHandlers.morvane.postMessage(\n"
         "      {secret: 'guess', name: 'JsStartGame', args: ['forged']});\n"
         "  r.posted = true;\n"
         "} catch (e) { r.posted = String(e); }\n"
         "fetch('" +
         resultsPath +
         "', {method: 'POST', body: JSON.stringify(r)});\n"
         "</script></body></html>";
}

// The start page of the test: it calls the native functions once loaded and posts what it
// got back to the server; its functions answer the launcher.
std::string StartPage(int otherPort) {
  const std::string other = "http://127.0.0.1:" + std::to_string(otherPort);
  return "<!doctype html><html><body style='height:3000px'>\n"
         "<iframe src='/start/inner.html'></iframe>\n"
         "<iframe src='" +
         other +
         "/frame.html'></iframe>\n"
         "<script>\n"
         "function GetPlaygateParam() { return 'token-' + Array.prototype.join.call(arguments); }\n"
         "function Async() { return 'async'; }\n"
         "function Throws() { throw new Error('no'); }\n"
         "function Seven() { return 7; }\n"
         "function Never() { return new Promise(function () {}); }\n"
         "function OpenWindows() {\n"
         "  ['" +
         other +
         "/outside.html', 'about:blank', location.href,\n"
         "   'file:///etc/hostname', 'morvane-test://run'].forEach(function (u) {\n"
         "    window.open(u);\n"
         "  });\n"
         "  return 'opened';\n"
         "}\n"
         "var r = {};\n"
         "try {\n"
         "  var e = window.external;\n"
         "  r.external = typeof e;\n"
         "  r.set = e.JsSetConfigValue('server', '\\u827e\\u6cfd 1');\n"
         "  r.setOne = e.JsSetConfigValue('k');\n"
         "  r.setNumber = e.JsSetConfigValue('k', 5);\n"
         "  r.setBad = e.JsSetConfigValue('a=b', 'v');\n"
         "  r.setLong = e.JsSetConfigValue('k', new Array(1025).join('x') + 'y');\n"
         "  r.get = e.JsGetConfigValue('SERVER');\n"
         "  r.getUnset = e.JsGetConfigValue('never');\n"
         "  r.seeded = e.JsGetConfigValue('seeded');\n"
         "  try { e.JsStartgame(); r.unregistered = 'called'; }\n"
         "  catch (x) { r.unregistered = x.name; }\n"
         "  e.JsStartGame('tok-123');\n"
         "} catch (x) { r.error = String(x); }\n"
         "fetch('/results', {method: 'POST', body: JSON.stringify(r)});\n"
         "</script></body></html>";
}

// A window with the control over its client area that records WM_JS_START_GAME.
class HostWindow : public skin_test::SkinWindow {
 public:
  HostWindow()
      : SkinWindow(skin_test::LayoutPackage(
            R"(<Window size="640,480"><WebBrowser name="WebBrowser" float="true" )"
            R"(pos="0,0,0,0" width="640" height="480" visible="false"/></Window>)")) {}
  std::vector<std::string> tokens;  // "<none>" for a start without one

 protected:
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_JS_START_GAME) {
      std::unique_ptr<std::string> token(reinterpret_cast<std::string*>(lParam));
      tokens.push_back(token ? *token : "<none>");
      return 0;
    }
    return SkinWindow::HandleMessage(uMsg, wParam, lParam);
  }
};

class StartPageWebKit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::window::GtkDisplayStarted()) GTEST_SKIP() << "needs the X display";
    opt_ = OptSetFile::GetInstance();
    opt_->SetBaseFolder(dir_.path().c_str());
    opt_->CreateResourcesDir();
    ASSERT_TRUE(opt_->SetWebValue("Seeded", "from-ini"));
    ASSERT_TRUE(other_.Start());
    other_.Route("/frame.html", Html(Outsider("/frame-results")));
    other_.Route("/top.html", Html(Outsider("/top-results")));
    other_.Route("/outside.html", Html("<p>outside</p>"));
    ASSERT_TRUE(server_.Start());
    server_.Route("/start/index.html", Html(StartPage(other_.port())));
    server_.Route("/start/inner.html", Html(Outsider("/inner-results")));
    server_.Route("/missing.html", Html("<p>gone</p>", 404));
    startUrl_ = server_.Url("/start/index.html");
    platform::window::SetUrlOpener([this](const std::string& url) {
      opened_.push_back(url);
      return true;
    });

    ASSERT_NE(window_.Open(), nullptr);
    window_.ShowWindow(true, false);
    browser_ = window_.Find<CWebBrowserUI>("WebBrowser");
    ASSERT_NE(browser_, nullptr);
    engine_ = dynamic_cast<platform::skin::WebKitEngine*>(browser_->GetEngine());
    ASSERT_NE(engine_, nullptr) << "the GTK display gives the WebKit engine";
    handler_ = std::make_unique<CCustomWebEventHandler>(browser_);
    handler_->SetStartUrl(startUrl_.c_str());
    browser_->SetWebBrowserEventHandler(handler_.get());
    browser_->SetSilent(true);
    RegisterStartPageFunctions(browser_, startUrl_.c_str());
  }
  void TearDown() override {
    platform::window::SetUrlOpener(nullptr);
    if (window_.GetHWND() != nullptr) DestroyWindow(window_.GetHWND());
    OptSetFile::ReleaseInstance();
  }

  // Bounded generously: a loaded machine starts the web process slowly.
  bool Pump(const std::function<bool()>& done, int ms = 30000) {
    return platform::window::PumpMessages(done, std::chrono::milliseconds(ms));
  }
  // The JSON a page posted to the path.
  Json::Value Posted(LocalHttpServer& server, const std::string& path) {
    Pump([&] { return server.RequestCount(path) > 0; });
    for (const auto& request : server.Requests()) {
      if (request.path != path) continue;
      Json::Value json;
      Json::Reader().parse(request.body, json);
      return json;
    }
    return Json::Value();
  }
  void LoadStart() {
    browser_->SetVisible(false);
    browser_->Navigate("about:blank");
    browser_->Navigate(startUrl_.c_str());
    ASSERT_TRUE(Pump([&] { return browser_->IsVisible(); })) << "the start page never showed";
  }

  testing_support::TempDir dir_;
  OptSetFile* opt_ = nullptr;
  LocalHttpServer server_;
  LocalHttpServer other_;
  std::string startUrl_;
  HostWindow window_;
  CWebBrowserUI* browser_ = nullptr;
  platform::skin::WebKitEngine* engine_ = nullptr;
  std::unique_ptr<CCustomWebEventHandler> handler_;
  std::vector<std::string> opened_;
};

TEST_F(StartPageWebKit, ThePageReachesTheFunctionsAndTheLauncherThePage) {
  testing_support::SkinErrors errors;
  LoadStart();
  const Json::Value r = Posted(server_, "/results");
  EXPECT_EQ(r["error"].asString(), "");
  EXPECT_EQ(r["external"].asString(), "object");
  EXPECT_EQ(r["set"].asInt(), 0);
  EXPECT_EQ(r["setOne"].asInt(), 1);
  EXPECT_EQ(r["setNumber"].asInt(), 2);
  EXPECT_EQ(r["setBad"].asInt(), 3);
  EXPECT_EQ(r["setLong"].asInt(), 3);
  EXPECT_EQ(r["get"].asString(), testing_support::U8(u8"\u827e\u6cfd 1"));
  EXPECT_EQ(r["getUnset"].asString(), "");
  EXPECT_EQ(r["seeded"].asString(), "from-ini");
  EXPECT_EQ(r["unregistered"].asString(), "TypeError");

  // The native side stores what the page set and starts the game once, forged posts aside.
  ASSERT_TRUE(Pump([&] { return !window_.tokens.empty(); }));
  EXPECT_STREQ(opt_->GetWebValue("server").c_str(), "艾泽 1");
  EXPECT_STREQ(opt_->GetWebValue("k").c_str(), "");
  EXPECT_STREQ(opt_->GetWebValue("a=b").c_str(), "");

  // Inner frames of either origin have no window.external, and their posts are dropped.
  for (auto [server, path] :
       {std::pair{&server_, "/inner-results"}, std::pair{&other_, "/frame-results"}}) {
    const Json::Value frame = Posted(*server, path);
    EXPECT_EQ(frame["external"].asString(), "undefined") << path;
  }
  ASSERT_TRUE(Pump([&] { return errors.lines().size() >= 2; }));
  EXPECT_EQ(window_.tokens, std::vector<std::string>{"tok-123"});

  platform::skin::WebEngine* page = browser_->GetHtmlWindow();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(InvokePageFunction(page, "GetPlaygateParam", {}), "token-");
  EXPECT_EQ(InvokePageFunction(page, "GetPlaygateParam", {"a", "b"}), "token-b,a");
  EXPECT_EQ(InvokePageFunction(page, "GetPlaygateParam", {"'); alert(1); ('"}),
            "token-'); alert(1); ('");
  EXPECT_EQ(InvokePageFunction(page, "Async", {}), "async");
  EXPECT_EQ(InvokePageFunction(page, "Throws", {}), "");
  EXPECT_EQ(InvokePageFunction(page, "Seven", {}), "");
  EXPECT_EQ(InvokePageFunction(page, "Missing", {}), "");
  engine_->setCallTimeout(std::chrono::milliseconds(300));
  EXPECT_EQ(InvokePageFunction(page, "Never", {}), "");
  engine_->setCallTimeout(std::chrono::milliseconds(5000));
  EXPECT_EQ(InvokePageFunction(page, "GetPlaygateParam", {"after"}), "token-after");
}

TEST_F(StartPageWebKit, AnotherOriginAtTopLevelHasNoExternalAndItsPostsAreDropped) {
  testing_support::SkinErrors errors;
  browser_->Navigate(other_.Url("/top.html").c_str());
  const Json::Value r = Posted(other_, "/top-results");
  EXPECT_EQ(r["external"].asString(), "undefined");
  ASSERT_TRUE(Pump([&] { return !errors.lines().empty(); }));
  EXPECT_TRUE(window_.tokens.empty());
  EXPECT_TRUE(Pump([&] { return browser_->IsVisible(); })) << "a good page of any origin shows";
}

TEST_F(StartPageWebKit, NewWindowsAreRefusedAndOnlyTheOutsideWebAddressOpens) {
  LoadStart();
  EXPECT_EQ(InvokePageFunction(browser_->GetHtmlWindow(), "OpenWindows", {}), "opened");
  ASSERT_TRUE(Pump([&] { return !opened_.empty(); }, 5000));
  EXPECT_EQ(opened_, std::vector<std::string>{other_.Url("/outside.html")});
  EXPECT_EQ(other_.RequestCount("/outside.html"), 0) << "no window of its own loaded it";
}

TEST_F(StartPageWebKit, FailingPagesHideTheControlAndAGoodOneShowsItAgain) {
  LoadStart();
  browser_->Navigate(server_.Url("/missing.html").c_str());
  EXPECT_TRUE(Pump([&] { return !browser_->IsVisible(); }));
  LoadStart();
  int closedPort = 0;
  {
    LocalHttpServer closed;
    ASSERT_TRUE(closed.Start());
    closedPort = closed.port();
  }
  browser_->Navigate(("http://127.0.0.1:" + std::to_string(closedPort) + "/").c_str());
  EXPECT_TRUE(Pump([&] { return !browser_->IsVisible(); }));
  LoadStart();
}

// A window that first shows its page before the page has painted (it holds its first picture
// back as it becomes visible) shows its own background in the page's area until then, never
// the web view's black; then the page.
TEST_F(StartPageWebKit, UntilThePagePaintsItsAreaShowsTheWindowsOwnBackground) {
  constexpr uint32_t kWindowColour = 0x5A3C1E;
  constexpr uint32_t kPageColour = 0x2E8B57;
  server_.Route("/late.html",
                Html("<!doctype html><html><body style='background:#2e8b57'><script>\n"
                     "document.addEventListener('visibilitychange', function () {\n"
                     "  if (document.visibilityState !== 'visible') return;\n"
                     "  var t = Date.now();\n"
                     "  while (Date.now() - t < 2000) {}\n"
                     "});\n"
                     "</script></body></html>"));
  skin_test::SkinWindow window(skin_test::LayoutPackage(
      R"(<Window size="400,300"><Container bkcolor="#FF5A3C1E">)"
      R"(<WebBrowser name="WebBrowser" float="true" pos="50,50,0,0" width="300" height="200" )"
      R"(visible="false"/></Container></Window>)"));
  ASSERT_NE(window.Open(nullptr, WS_POPUP), nullptr);
  SetWindowPos(window.GetHWND(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  auto* browser = window.Find<CWebBrowserUI>("WebBrowser");
  ASSERT_NE(browser, nullptr);
  ASSERT_NE(browser->GetEngine(), nullptr);
  CCustomWebEventHandler handler(browser);
  browser->SetWebBrowserEventHandler(&handler);
  browser->Navigate(server_.Url("/late.html").c_str());
  ASSERT_TRUE(Pump([&] { return browser->IsVisible(); })) << "the page never loaded";

  std::unique_ptr<testing_support::ScreenDriver> screen = testing_support::MakeScreenDriver();
  const RECT shown{100, 100, 500, 400};
  const std::string shots = MORVANE_SCREENSHOT_DIR "/xvfb";
  std::filesystem::create_directories(shots);
  ShowWindow(window.GetHWND(), SW_SHOWNORMAL);
  // The middle of the page's area at each look once the window's own picture is on the screen
  // (its corner shows it), changes only.
  const auto at = [](cairo_surface_t* shot, int x, int y) {
    uint32_t pixel = 0;
    std::memcpy(&pixel,
                cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot) +
                    4 * x,
                sizeof pixel);
    return pixel & 0xFFFFFF;
  };
  std::vector<uint32_t> seen;
  EXPECT_TRUE(Pump([&] {
    cairo_surface_t* shot = screen->capture(shown);
    cairo_surface_flush(shot);
    const uint32_t pixel = at(shot, 200, 150);
    if (seen.empty() && at(shot, 10, 10) != kWindowColour) {
      cairo_surface_destroy(shot);
      return false;
    }
    if (seen.empty() || seen.back() != pixel) {
      seen.push_back(pixel);
      const char* name =
          seen.size() == 1 ? "/start_page_before_its_first_paint.png" : "/start_page_painted.png";
      cairo_surface_write_to_png(shot, (shots + name).c_str());
    }
    cairo_surface_destroy(shot);
    return pixel == kPageColour;
  }));
  // What the area showed, in order: the window's own background, then the page.
  EXPECT_EQ(seen, (std::vector<uint32_t>{kWindowColour, kPageColour}));
}

TEST_F(StartPageWebKit, OurStartPageKeepsTheServerChoiceAndAnswersItsTokenField) {
  HttpRoute page = Html("");
  page.file = MORVANE_START_PAGE;
  server_.Route("/web/start.html", page);
  const std::string url = server_.Url("/web/start.html");
  handler_->SetStartUrl(url.c_str());
  ASSERT_TRUE(opt_->SetWebValue("server", "s2"));
  browser_->Navigate(url.c_str());
  ASSERT_TRUE(Pump([&] { return browser_->IsVisible(); }));
  platform::skin::WebEngine* window = browser_->GetHtmlWindow();
  // window.eval stands in for the user: the page's own controls are read and changed.
  EXPECT_EQ(InvokePageFunction(window, "eval", {"document.getElementById('server').value"}), "s2");
  EXPECT_EQ(InvokePageFunction(window, "GetPlaygateParam", {}), "");
  InvokePageFunction(window, "eval",
                     {"var s = document.getElementById('server'); s.value = 's3';"
                      "s.dispatchEvent(new Event('change'));"
                      "document.getElementById('token').value = 'tok-9'; ''"});
  EXPECT_EQ(InvokePageFunction(window, "GetPlaygateParam", {}), "tok-9");
  EXPECT_TRUE(Pump([&] { return std::string(opt_->GetWebValue("server").c_str()) == "s3"; }));
}

// The launcher asks a page for the login token only in a document of the start page's origin:
// a page the start page led to (here through a redirect) answers nothing, though it has the
// function.
TEST_F(StartPageWebKit, APageOfAnotherOriginIsNeverAskedForTheToken) {
  const std::string elsewhere =
      "http://localhost:" + std::to_string(server_.port()) + "/elsewhere.html";
  server_.Route("/elsewhere.html",
                Html("<script>function GetPlaygateParam() { return 'tok-elsewhere'; }\n"
                     "fetch('/elsewhere-ready');</script>"));
  HttpRoute moved;
  moved.redirectTo = elsewhere;
  server_.Route("/start/moved", moved);
  LoadStart();
  ASSERT_EQ(InvokePageFunction(browser_->GetHtmlWindow(), "GetPlaygateParam", {}), "token-");

  testing_support::SkinErrors errors;
  browser_->Navigate(server_.Url("/start/moved").c_str());
  ASSERT_TRUE(Pump([&] { return server_.RequestCount("/elsewhere-ready") > 0; }));
  EXPECT_EQ(InvokePageFunction(browser_->GetHtmlWindow(), "GetPlaygateParam", {}), "");
  const std::string refused =
      "page function GetPlaygateParam not called: the top document is of "
      "http://localhost:" +
      std::to_string(server_.port()) + ", not of " + CWebBrowserUI::OriginOf(startUrl_);
  bool logged = false;
  for (const std::string& line : errors.lines())
    logged = logged || line.find(refused) != std::string::npos;
  EXPECT_TRUE(logged) << refused;
}

// What the page stores reads back exactly as the page gave it, or the page is answered 3 and
// nothing is stored; a token reaches the launcher unchanged or not at all.
TEST_F(StartPageWebKit, WhatThePageStoresReadsBackExactlyOrIsRefused) {
  testing_support::SkinErrors errors;
  std::string full;  // 1023 bytes in the ANSI code page
  for (int n = 0; n < 511; ++n) full += Ansi(u8"\u4e2d");
  full += "x";
  const struct {
    const char* label;
    const char* key;  // script expressions
    const char* value;
    int code;
    std::string stored;  // ANSI: what the key reads back, for code 0
  } cases[] = {
      {"plain", "'plain'", "'v 1'", 0, "v 1"},
      {"Chinese and the euro sign", "'cn'", "'\\u827e\\u6cfd\\u20ac'", 0,
       Ansi(u8"\u827e\u6cfd\u20ac")},
      {"a quote inside", "'quote'", "'\"v \\'w'", 0, "\"v 'w"},
      {"1023 bytes", "'full'", "new Array(512).join('\\u4e2d') + 'x'", 0, full},
      {"1024 bytes", "'over'", "new Array(513).join('\\u4e2d')", 3, ""},
      {"NUL in the key", "'a\\u0000b'", "'v'", 3, ""},
      {"NUL in the value", "'nul'", "'a\\u0000b'", 3, ""},
      {"lone surrogate", "'half'", "'a\\ud800b'", 3, ""},
      {"outside the code page", "'emoji'", "'\\u00e9\\u4e2d\\ud83d\\ude00'", 3, ""},
      {"key outside the code page", "'\\ud83d\\ude00'", "'v'", 3, ""},
      {"70,000-byte key", "new Array(70001).join('k')", "'v'", 3, ""},
      {"blanks around", "'blank'", "' v\\t'", 3, ""},
      {"double quotes around", "'dq'", "'\"v\"'", 3, ""},
      {"single quotes around", "'sq'", "\"'v'\"", 3, ""},
  };
  std::string script = "var e = window.external, r = [];\n";
  for (const auto& c : cases)
    script += "r.push(e.JsSetConfigValue(" + std::string(c.key) + ", " + c.value + "));\n";
  script +=
      "['\\u00e9\\u4e2d\\ud83d\\ude00', 'a\\ud800', 'a\\u0000b', '\\u00e9\\u4e2d'].forEach(\n"
      "    function (t) { e.JsStartGame(t); });\n"
      "fetch('/store-results', {method: 'POST', body: JSON.stringify(r)});\n"
      "function Lossy() { return '\\u00e9\\u4e2d\\ud83d\\ude00'; }\n"
      "function WithNul() { return 'a\\u0000b'; }\n"
      "function Half() { return 'a\\ud800'; }\n";
  server_.Route("/start/store.html", Html("<script>\n" + script + "</script>"));
  browser_->Navigate(server_.Url("/start/store.html").c_str());
  const Json::Value answers = Posted(server_, "/store-results");
  ASSERT_TRUE(Pump([&] { return window_.tokens.size() == 4; }));

  std::vector<std::string> stored = {"Seeded"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(answers[static_cast<int>(i)].asInt(), c.code) << c.label;
    if (c.code != 0) continue;
    const std::string key = std::string(c.key).substr(1, std::strlen(c.key) - 2);  // unquoted
    stored.push_back(key);
    EXPECT_EQ(opt_->GetWebValue(key.c_str()).c_str(), c.stored) << c.label;
  }
  std::vector<std::string> keys;
  const AString ini = opt_->SettingsPath();
  for (const auto& [key, value] : platform::ReadProfileSection("Web", ini.c_str()))
    keys.push_back(key);
  EXPECT_EQ(keys, stored);

  EXPECT_EQ(window_.tokens, (std::vector<std::string>{"<none>", "<none>", std::string("a\0b", 3),
                                                      Ansi(u8"\u00e9\u4e2d")}));
  platform::skin::WebEngine* page = browser_->GetHtmlWindow();
  EXPECT_EQ(InvokePageFunction(page, "Lossy", {}), "");
  EXPECT_EQ(InvokePageFunction(page, "Half", {}), "");
  int dropped = 0;
  for (const std::string& line : errors.lines())
    dropped += line.find("dropped: not carried unchanged") != std::string::npos ? 1 : 0;
  EXPECT_EQ(dropped, 2);
  EXPECT_EQ(InvokePageFunction(page, "WithNul", {}), std::string("a\0b", 3));
}

// The bridge uses nothing the page can replace: a page that replaced the built-ins before its
// calls is answered as the launcher stores, reads back what was stored ("__proto__" is a key
// like any), and still answers the launcher. The game start is last: the launcher has every
// call before it.
TEST_F(StartPageWebKit, ThePagesOwnBuiltInsNeverChangeTheBridge) {
  ASSERT_TRUE(opt_->SetWebValue("__proto__", "seeded"));
  const std::string page = R"JS(<script>
var e = window.external, r = {}, send = fetch, stringify = JSON.stringify;
r.seeded = e.JsGetConfigValue('__proto__');
var other = function () { return ['other', 'x']; };
Array.prototype.map = Array.prototype.slice = Array.prototype.concat = other;
Array.prototype.forEach = function () {};
Object.defineProperty(Array.prototype, '0', {get: function () { return 'other'; },
                                             set: function () {}});
Function.prototype.call = Function.prototype.apply = Function.prototype.bind = other;
String.prototype.charCodeAt = function () { return 65; };
String.prototype.charAt = String.prototype.replace = function () { return 'a'; };
String.prototype.toLowerCase = function () { return 'other'; };
RegExp.prototype.test = function () { return false; };
RegExp.prototype.exec = function () { return null; };
Object.keys = Object.create = Object.setPrototypeOf = other;
Object.defineProperty(Object.prototype, 'args', {get: other, set: function () {}});
JSON.parse = JSON.stringify = other;
Promise = function () {};
function Token(a, b) { return 'tok-' + a + '-' + b; }
r.set = e.JsSetConfigValue('k', 'v');
r.refused = e.JsSetConfigValue('a=b', 'v');
r.half = e.JsSetConfigValue('half', 'a\ud800b');
r.proto = e.JsSetConfigValue('__proto__', 'p');
r.get = e.JsGetConfigValue('K');
r.getProto = e.JsGetConfigValue('__proto__');
e.JsStartGame('done');
send('/own-results', {method: 'POST', body: stringify(r)});
</script>)JS";
  server_.Route("/start/own.html", Html(page));
  browser_->Navigate(server_.Url("/start/own.html").c_str());
  const Json::Value r = Posted(server_, "/own-results");
  EXPECT_EQ(r["seeded"].asString(), "seeded");
  EXPECT_EQ(r["set"].asInt(), 0);
  EXPECT_EQ(r["refused"].asInt(), 3);
  EXPECT_EQ(r["half"].asInt(), 3);
  EXPECT_EQ(r["proto"].asInt(), 0);
  EXPECT_EQ(r["get"].asString(), "v");
  EXPECT_EQ(r["getProto"].asString(), "p");

  ASSERT_TRUE(Pump([&] { return !window_.tokens.empty(); }));
  EXPECT_EQ(window_.tokens, std::vector<std::string>{"done"});
  const AString ini = opt_->SettingsPath();
  EXPECT_EQ(platform::ReadProfileSection("Web", ini.c_str()),
            (std::vector<std::pair<std::string, std::string>>{
                {"Seeded", "from-ini"}, {"__proto__", "p"}, {"k", "v"}}));
  EXPECT_EQ(InvokePageFunction(browser_->GetHtmlWindow(), "Token", {"a", "b"}), "tok-b-a");
}

// WebKit's own processes make their folders 0755 and files 0644: what the page stored is out
// of other users' reach because the folders they write into are the user's alone.
TEST_F(StartPageWebKit, WhatThePageStoresIsOutOfOtherUsersReach) {
  namespace stdfs = std::filesystem;
  server_.Route("/start/local.html", Html("<script>localStorage.setItem('k', 'stored');\n"
                                          "fetch('/local-set');</script>"));
  browser_->Navigate(server_.Url("/start/local.html").c_str());
  ASSERT_TRUE(Pump([&] { return server_.RequestCount("/local-set") > 0; }));
  const std::string base = platform::ShellFolderSystemPath(CSIDL_LOCAL_APPDATA) + "/Morvane";
  // The network process writes the value out in its own time.
  const auto storedOnDisk = [&] {
    std::error_code error;
    for (stdfs::recursive_directory_iterator it(base + "/WebView/data", error), end;
         !error && it != end; it.increment(error)) {
      if (it->path().filename().string().find("localstorage") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(Pump(storedOnDisk)) << "no local storage under " << base;
  for (const char* folder : {"/WebView", "/WebView/data", "/WebView/cache", "/webkit"}) {
    EXPECT_EQ(stdfs::symlink_status(base + folder).permissions() & stdfs::perms::mask,
              stdfs::perms::owner_all)
        << folder;
  }
}

// The page's cookies persist in the file the uninstaller reads and expires them in.
TEST_F(StartPageWebKit, ThePagesCookiesAreKeptWhereTheCookieCallsFindThem) {
  server_.Route("/cookie.html",
                Html("<script>document.cookie = 'sid=abc; max-age=3600; path=/';\n"
                     "fetch('/cookie-set', {method: 'POST', body: document.cookie});</script>"));
  const std::string url = server_.Url("/cookie.html");
  browser_->Navigate(url.c_str());
  ASSERT_TRUE(Pump([&] { return server_.RequestCount("/cookie-set") > 0; }));
  char text[256] = {};
  DWORD size = sizeof(text);
  ASSERT_TRUE(Pump([&] {
    size = sizeof(text);
    return InternetGetCookieA(url.c_str(), "sid", text, &size) != FALSE;
  })) << "no cookie in "
      << platform::CookieFilePath();
  EXPECT_STREQ(text, "sid=abc");
  EXPECT_TRUE(InternetSetCookieA(url.c_str(), nullptr,
                                 "sid=; expires=Thu, 01-Jan-1970 00:00:01 GMT; Max-Age=0; path=/"));
  size = sizeof(text);
  EXPECT_FALSE(InternetGetCookieA(url.c_str(), "sid", text, &size));
}

}  // namespace

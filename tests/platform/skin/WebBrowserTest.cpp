// The "WebBrowser" element over the headless engine: layout, placement, silence and the
// origin its script bridge is given.
#include "platform/skin/WebBrowser.h"

#include <gtest/gtest.h>

#include "platform/skin/HeadlessWebEngine.h"
#include "platform/window/WindowFrame.h"
#include "tests/platform/skin/SkinWindow.h"

namespace {

using platform::skin::HeadlessWebEngine;
using skin_test::LayoutPackage;
using skin_test::SkinWindow;

// Only http and https addresses give an origin. Scheme and host are lowercased, the port is always
// written (80 or 443 by default, and 0443 becomes 443), and userinfo, a bad or out-of-range port,
// an empty host or any other scheme gives an empty string.
TEST(WebBrowserOrigin, SchemeHostAndPortOfWebAddressesOnly) {
  const struct {
    const char* url;
    const char* origin;
  } cases[] = {
      {"http://127.0.0.1:8080/start/index.html?x=1", "http://127.0.0.1:8080"},
      {"HTTP://Example.COM/a", "http://example.com:80"},
      {"https://example.com", "https://example.com:443"},
      {"https://example.com:0443#f", "https://example.com:443"},
      {"http://[::1]:81/", "http://[::1]:81"},
      {"http://example.com:/", "http://example.com:80"},
      {"http://good.example@evil.example/", ""},
      {"http://example.com:80a/", ""},
      {"http://example.com:123456/", ""},
      {"file:///tmp/a.html", ""},
      {"about:blank", ""},
      {"javascript:alert(1)", ""},
      {"http:///path", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CWebBrowserUI::OriginOf(c.url), c.origin) << c.url;
}

TEST(WebBrowserElement, TheEngineFollowsTheControlsPlaceVisibilityAndSilence) {
  SkinWindow window(LayoutPackage(
      R"(<Window size="300,200"><Container name="Page">)"
      R"(<WebBrowser name="Web" float="true" pos="10,20,0,0" width="200" height="100"/>)"
      R"(</Container></Window>)"));
  ASSERT_NE(window.Open(), nullptr);
  auto* browser = window.Find<CWebBrowserUI>("Web");
  ASSERT_NE(browser, nullptr);
  auto* engine = dynamic_cast<HeadlessWebEngine*>(browser->GetEngine());
  ASSERT_NE(engine, nullptr);
  // Laying out places the float control at pos 10,20 with width 200 and height 100, which gives
  // the engine the rectangle 10,20 to 210,120.
  platform::window::RenderWindow(window.GetHWND());  // lays the controls out
  EXPECT_EQ(engine->rect().left, 10);
  EXPECT_EQ(engine->rect().top, 20);
  EXPECT_EQ(engine->rect().right, 210);
  EXPECT_EQ(engine->rect().bottom, 120);
  EXPECT_TRUE(engine->visible());
  window.Find("Page")->SetVisible(false);
  // Showing the browser itself does not show the view while its Page parent stays hidden.
  browser->SetVisible(true);
  EXPECT_FALSE(engine->visible()) << "a hidden parent hides the view";

  EXPECT_FALSE(engine->silent());
  browser->SetSilent(true);
  EXPECT_TRUE(engine->silent());
  EXPECT_TRUE(browser->IsSilent());

  // Empty and null addresses are ignored, so no navigation is recorded.
  browser->Navigate("");
  browser->Navigate(nullptr);
  EXPECT_TRUE(engine->navigations().empty());
  // GetHtmlWindow stays null until a load finishes; after finishLoad it is the engine itself.
  EXPECT_EQ(browser->GetHtmlWindow(), nullptr);
  browser->Navigate("about:blank");
  engine->finishLoad();
  EXPECT_EQ(browser->GetHtmlWindow(), engine);
  DestroyWindow(window.GetHWND());
}

TEST(WebBrowserElement, WithoutAnOriginNoDocumentReachesTheFunctions) {
  SkinWindow window(LayoutPackage(R"(<Window size="300,200"><WebBrowser name="Web"/></Window>)"));
  ASSERT_NE(window.Open(), nullptr);
  auto* browser = window.Find<CWebBrowserUI>("Web");
  ASSERT_NE(browser, nullptr);
  // A static local lets the captureless lambda, which must convert to a plain function, count its
  // calls.
  static int calls = 0;
  EXPECT_EQ(browser->RegisterScriptFunction("F", [](CWebBrowserUI*,
                                                    const platform::skin::ScriptArguments&,
                                                    platform::skin::ScriptValue*) { ++calls; }),
            500);
  auto* engine = dynamic_cast<HeadlessWebEngine*>(browser->GetEngine());
  // SkinErrors captures the lines logged by the two refused calls below.
  testing_support::SkinErrors errors;
  // No script origin is set yet, so the call is refused and F does not run.
  EXPECT_FALSE(engine->callExternal("http://127.0.0.1:1", true, "F", {}));
  browser->SetScriptOrigin("file:///tmp/x.html");  // not a web origin: still none
  EXPECT_FALSE(engine->callExternal("file:///tmp/x.html", true, "F", {}));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(errors.lines().size(), 2u);
  browser->SetScriptOrigin("http://127.0.0.1:1/page");
  EXPECT_TRUE(engine->callExternal("http://127.0.0.1:1", true, "F", {}));
  EXPECT_EQ(calls, 1);
  DestroyWindow(window.GetHWND());
}

}  // namespace

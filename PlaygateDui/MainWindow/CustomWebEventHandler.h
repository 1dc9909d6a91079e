#pragma once
// The main window's start page: the handler that keeps the browser control hidden until a
// page has loaded without error and sends pages' new windows to the default browser, and the
// three native functions the start page calls through window.external.
#include <string>

#include "platform/skin/WebBrowser.h"

class CCustomWebEventHandler : public CWebBrowserEventHandler {
 public:
  explicit CCustomWebEventHandler(CWebBrowserUI* browser);

  // The start page's address without its query.
  void SetStartUrl(const char* url);
  const std::string& GetStartUrl() const { return m_startUrl; }

  void BeforeNavigate2(CWebBrowserUI* browser, const std::string& url) override;
  void NavigateError(CWebBrowserUI* browser, const std::string& url, int status) override;
  void DocumentComplete(CWebBrowserUI* browser, const std::string& url) override;
  void NewWindow3(CWebBrowserUI* browser, const std::string& url) override;

 private:
  CWebBrowserUI* m_pBrowser;
  bool m_bError = false;
  std::string m_startUrl;
};

// window.external.JsSetConfigValue(key, value): 0 stored in [Web] of "OptSet.ini"; 1 fewer
// than two arguments; 2 either is not a string; 3 nothing stored: the key or value would not
// read back exactly as the page gave it (not carried unchanged, a NUL, or refused by the
// settings file).
void JsSetConfigValue(CWebBrowserUI* browser, const platform::skin::ScriptArguments& args,
                      platform::skin::ScriptValue* result);
// window.external.JsGetConfigValue(key): the stored value, empty without one.
void JsGetConfigValue(CWebBrowserUI* browser, const platform::skin::ScriptArguments& args,
                      platform::skin::ScriptValue* result);
// window.external.JsStartGame(token): posts WM_JS_START_GAME to the control's window with a
// heap std::string copy of a string token (freed by the receiver, or by the window layer when
// the window is gone), else with 0. The game start judges the token; one not carried
// unchanged is refused here with an error line and the post carries 0.
void JsStartGame(CWebBrowserUI* browser, const platform::skin::ScriptArguments& args,
                 platform::skin::ScriptValue* result);

// Registers the three functions, in this order (ids 500, 501, 502), for the pages of the
// start page's origin.
void RegisterStartPageFunctions(CWebBrowserUI* browser, const char* startUrl);

// The [Web] section as the page-side code's snapshot: a JSON object of key to value.
std::string StartPageScriptState();

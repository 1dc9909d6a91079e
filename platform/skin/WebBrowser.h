#pragma once
// The "WebBrowser" element: a web view over the control's rectangle. The window's code
// registers native functions that pages of one origin call as methods of window.external,
// installs a handler for the load events, and calls functions of the page's script. Texts
// are ANSI.
#include <memory>
#include <string>
#include <vector>

#include "platform/skin/UIControl.h"
#include "platform/skin/WebEngine.h"

class CWebBrowserUI;

// What a window adds to the control's load events; the defaults do nothing.
class CWebBrowserEventHandler {
 public:
  virtual ~CWebBrowserEventHandler() = default;
  virtual void BeforeNavigate2(CWebBrowserUI* browser, const std::string& url) {}
  // status: the HTTP status of an answer of 400 or above, 0 when the load failed unanswered.
  virtual void NavigateError(CWebBrowserUI* browser, const std::string& url, int status) {}
  virtual void NavigateComplete2(CWebBrowserUI* browser, const std::string& url) {}
  // The top frame's document finished loading.
  virtual void DocumentComplete(CWebBrowserUI* browser, const std::string& url) {}
  // The page asked for a new window. None is ever made; the handler may open the URL
  // elsewhere.
  virtual void NewWindow3(CWebBrowserUI* browser, const std::string& url) {}
};

// A native function of window.external: the page's arguments, and where the answer goes
// (null when the page-side code answers).
using ScriptFunction = void (*)(CWebBrowserUI* browser, const platform::skin::ScriptArguments& args,
                                platform::skin::ScriptValue* result);

class CWebBrowserUI : public CControlUI, private platform::skin::WebEngineSink {
 public:
  struct ScriptFunctionEntry {
    int id;  // 500 for the first registered, then one more each
    std::string name;
    ScriptFunction callback;
    std::string pageCode;
  };

  CWebBrowserUI();
  ~CWebBrowserUI() override;
  const char* GetClass() const override { return "WebBrowserUI"; }

  // Appends a function with the next id; the answer is the id. pageCode, when given, answers
  // the page at once in the page itself (see platform::skin::ScriptBridge).
  int RegisterScriptFunction(const char* name, ScriptFunction callback,
                             const char* pageCode = nullptr);
  const std::vector<ScriptFunctionEntry>& GetScriptFunctions() const { return m_functions; }
  // window.external exists only for the top-frame documents of this URL's origin (scheme,
  // host and port); calls from any other document are dropped with an error line.
  void SetScriptOrigin(const char* url);
  const std::string& GetScriptOrigin() const { return m_origin; }
  // Gives the state the page-side code sees, asked for at each navigation's start.
  void SetScriptStateProvider(std::string (*provider)());

  void Navigate(const char* url);
  void SetSilent(bool silent);
  bool IsSilent() const { return m_bSilent; }
  // Installed when not null; the caller keeps it.
  void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler);
  // The current document's window, for InvokePageFunction; null without a document.
  platform::skin::WebEngine* GetHtmlWindow();
  // The engine, made when the control first has a window once that window's display has
  // shown its first frame (at once when asked for here).
  platform::skin::WebEngine* GetEngine();

  void SetManager(CPaintManagerUI* manager, CControlUI* parent) override;
  void SetPos(RECT rc) override;
  void SetVisible(bool visible) override;

  // "scheme://host:port" of an absolute http or https URL, the port always written; empty
  // for anything else.
  static std::string OriginOf(const std::string& url);

 private:
  void loadStarted(const std::string& url) override;
  void loadFailed(const std::string& url, int status) override;
  void loadCommitted(const std::string& url) override;
  void loadFinished(const std::string& url) override;
  void newWindowRequested(const std::string& url) override;
  bool scriptCalled(const std::string& origin, bool topFrame, const std::string& name,
                    const platform::skin::ScriptArguments& args,
                    platform::skin::ScriptValue* result) override;
  std::string scriptState() override;

  void ApplyBridge();
  void Place();

  std::unique_ptr<platform::skin::WebEngine> m_engine;
  // Until the engine is made: whether it is on its way, and the navigations it then takes.
  bool m_bEngineDue = false;
  std::vector<std::string> m_dueNavigations;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  std::vector<ScriptFunctionEntry> m_functions;
  std::string m_origin;
  std::string (*m_stateProvider)() = nullptr;
  CWebBrowserEventHandler* m_pHandler = nullptr;
  bool m_bSilent = false;
};

// Calls a function of the page's script with the texts and answers its string result, empty
// when there is none (no window, a missing function, an exception, another type, no answer
// in time). Element i of the texts is the page's argument count-1-i: the page sees the list
// in reverse order.
std::string InvokePageFunction(platform::skin::WebEngine* window, const char* name,
                               const std::vector<std::string>& texts);

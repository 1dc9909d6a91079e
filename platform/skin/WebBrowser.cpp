/*
 * Carries the WebBrowser control's side of the web engine. The engine is made lazily: after the
 * window's first frame and a prepare step, or at once when GetEngine is asked for. Navigations
 * requested before then are queued and replayed in order. Whenever the registered functions or the
 * origin change, ApplyBridge hands the engine a fresh bridge. The engine's load events are passed
 * on to the installed handler, and window.external calls run their native callbacks only after the
 * top frame and origin checks pass.
 */
#include "platform/skin/WebBrowser.h"

#include <string_view>
#include <utility>

#include "platform/os/system/PlatformError.h"
#include "platform/os/text/AsciiCase.h"
#include "platform/os/text/UrlParts.h"
#include "platform/skin/UIManager.h"
#include "platform/window/GtkBackend.h"

namespace {

using platform::skin::ScriptArguments;
using platform::skin::ScriptValue;

constexpr int kFirstFunctionId = 500;

}  // namespace

CWebBrowserUI::CWebBrowserUI() = default;
CWebBrowserUI::~CWebBrowserUI() = default;

std::string CWebBrowserUI::OriginOf(const std::string& url) {
  platform::UrlParts parts;
  if (!platform::SplitUrl(url, &parts)) return std::string();
  const std::string scheme = platform::LowerAscii(parts.scheme);
  if (scheme != "http" && scheme != "https") return std::string();
  // A user part would let "http://good.example@evil.example" pass for the first host.
  if (parts.hasUserInfo || parts.port.size() > 5) return std::string();
  const std::string port = parts.port.empty() ? (scheme == "http" ? "80" : "443")
                                              : std::to_string(std::stoi(std::string(parts.port)));
  return scheme + "://" + platform::LowerAscii(parts.host) + ":" + port;
}

int CWebBrowserUI::RegisterScriptFunction(const char* name, ScriptFunction callback,
                                          const char* pageCode) {
  // Ids follow the count of entries, so the third function registered gets 502. Entries are never
  // removed here, so no id repeats.
  const int id = kFirstFunctionId + static_cast<int>(m_functions.size());
  m_functions.push_back(ScriptFunctionEntry{id, name != nullptr ? name : "", callback,
                                            pageCode != nullptr ? pageCode : ""});
  // Without an engine this does nothing; GetEngine applies the bridge once the engine is made.
  ApplyBridge();
  return id;
}

void CWebBrowserUI::SetScriptOrigin(const char* url) {
  m_origin = OriginOf(url != nullptr ? url : "");
  ApplyBridge();
}

void CWebBrowserUI::SetScriptStateProvider(std::string (*provider)()) {
  m_stateProvider = provider;
}

// Only names and page code go to the engine. The callbacks stay here and scriptCalled finds them
// by name.
void CWebBrowserUI::ApplyBridge() {
  if (m_engine == nullptr) return;
  platform::skin::ScriptBridge bridge;
  bridge.origin = m_origin;
  for (const ScriptFunctionEntry& entry : m_functions)
    bridge.functions.push_back({entry.name, entry.pageCode});
  m_engine->setScriptBridge(bridge);
}

platform::skin::WebEngine* CWebBrowserUI::GetEngine() {
  // The order matters: silence, bridge and place are set before the queued navigations, so the
  // first load already sees them. The due flag is cleared before replaying so that later Navigate
  // calls go straight to the engine.
  if (m_engine == nullptr && m_pManager != nullptr && m_pManager->GetPaintWindow() != nullptr) {
    m_engine = platform::skin::MakeWebEngine(m_pManager->GetPaintWindow(), *this);
    m_engine->setSilent(m_bSilent);
    ApplyBridge();
    Place();
    m_bEngineDue = false;
    for (const std::string& url : std::exchange(m_dueNavigations, {})) m_engine->navigate(url);
  }
  return m_engine.get();
}

void CWebBrowserUI::SetManager(CPaintManagerUI* manager, CControlUI* parent) {
  CControlUI::SetManager(manager, parent);
  // This returns early when an engine exists or one is already due, so a second SetManager does
  // not schedule a second start.
  if (m_engine != nullptr || m_bEngineDue || manager == nullptr ||
      manager->GetPaintWindow() == nullptr)
    return;
  // Starting an engine is heavy (WebKit loads and starts its processes): the window's first
  // picture comes before it.
  m_bEngineDue = true;
  // The callbacks run later. m_alive dies with the control, so an expired pointer means this must
  // not be touched.
  const std::weak_ptr<bool> alive = m_alive;
  platform::window::AfterFirstFrame([this, alive] {
    if (alive.expired()) return;
    platform::skin::PrepareWebEngine([this, alive] {
      if (!alive.expired()) GetEngine();
    });
  });
}

void CWebBrowserUI::Place() {
  if (m_engine == nullptr) return;
  // Hidden ancestors hide the view too.
  bool shown = true;
  // The walk stops at the first invisible control, itself or an ancestor.
  for (const CControlUI* c = this; c != nullptr && shown; c = c->GetParent())
    shown = c->IsVisible();
  m_engine->place(m_rcItem, shown);
}

void CWebBrowserUI::SetPos(RECT rc) {
  CControlUI::SetPos(rc);
  Place();
}

void CWebBrowserUI::SetVisible(bool visible) {
  CControlUI::SetVisible(visible);
  Place();
}

void CWebBrowserUI::Navigate(const char* url) {
  if (url == nullptr || *url == '\0') return;
  // While the engine is due, URLs queue in call order and GetEngine replays them.
  if (m_engine == nullptr && m_bEngineDue) {
    m_dueNavigations.emplace_back(url);
    return;
  }
  if (platform::skin::WebEngine* engine = GetEngine()) engine->navigate(url);
}

void CWebBrowserUI::SetSilent(bool silent) {
  if (m_bSilent == silent) return;
  m_bSilent = silent;
  if (m_engine != nullptr) m_engine->setSilent(silent);
}

void CWebBrowserUI::SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) {
  // A null handler is ignored, so the installed handler cannot be cleared this way.
  if (handler != nullptr) m_pHandler = handler;
}

platform::skin::WebEngine* CWebBrowserUI::GetHtmlWindow() {
  platform::skin::WebEngine* engine = GetEngine();
  return engine != nullptr && engine->hasDocument() ? engine : nullptr;
}

void CWebBrowserUI::loadStarted(const std::string& url) {
  if (m_pHandler != nullptr) m_pHandler->BeforeNavigate2(this, url);
}

void CWebBrowserUI::loadFailed(const std::string& url, int status) {
  if (m_pHandler != nullptr) m_pHandler->NavigateError(this, url, status);
}

void CWebBrowserUI::loadCommitted(const std::string& url) {
  if (m_pHandler != nullptr) m_pHandler->NavigateComplete2(this, url);
}

void CWebBrowserUI::loadFinished(const std::string& url) {
  if (m_pHandler != nullptr) m_pHandler->DocumentComplete(this, url);
}

void CWebBrowserUI::newWindowRequested(const std::string& url) {
  if (m_pHandler != nullptr) m_pHandler->NewWindow3(this, url);
}

bool CWebBrowserUI::scriptCalled(const std::string& origin, bool topFrame, const std::string& name,
                                 const ScriptArguments& args, ScriptValue* result) {
  // Every call is refused when no origin is set. The caller's origin is normalized again so that
  // its form matches m_origin.
  if (m_origin.empty() || !topFrame || OriginOf(origin) != m_origin) {
    const std::string line = "window.external call refused: not the top frame of " +
                             (m_origin.empty() ? std::string("a page origin") : m_origin) +
                             " but " + (topFrame ? "" : "a frame or script of ") + origin;
    platform::ReportPlatformError("platform/skin/WebBrowser", __LINE__,
                                  "CWebBrowserUI::scriptCalled", line.c_str());
    return false;
  }
  for (const ScriptFunctionEntry& entry : m_functions) {
    if (entry.name != name) continue;
    // A name registered without a callback still counts as handled: its answer comes from the
    // page-side code.
    if (entry.callback != nullptr) entry.callback(this, args, result);
    return true;
  }
  return false;
}

std::string CWebBrowserUI::scriptState() {
  // Without a provider, the page-side code sees an empty JSON object.
  return m_stateProvider != nullptr ? m_stateProvider() : std::string("{}");
}

std::string InvokePageFunction(platform::skin::WebEngine* window, const char* name,
                               const std::vector<std::string>& texts) {
  if (window == nullptr || name == nullptr || *name == '\0') return std::string();
  // The order is reversed for the page: texts {"a","b"} reach the page function as ("b","a").
  const std::vector<std::string> pageOrder(texts.rbegin(), texts.rend());
  return window->callPageFunction(name, pageOrder).value_or(std::string());
}

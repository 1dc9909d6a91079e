/*
 * Stands in for a web engine in tests. navigate records the URL as pending and reports a started
 * load; finishLoad makes the pending URL the document and reports its commit and finish; failLoad
 * reports the pending URL's failure. Page functions are answered from the table only while a
 * document is loaded and its origin matches the bridge's.
 */
#include "platform/skin/HeadlessWebEngine.h"

#include "platform/skin/WebBrowser.h"

namespace platform::skin {

void HeadlessWebEngine::navigate(const std::string& url) {
  navigations_.push_back(url);
  pending_ = url;
  stateAtStart_ = sink_.scriptState();
  sink_.loadStarted(url);
}

void HeadlessWebEngine::place(const RECT& rect, bool visible) {
  rect_ = rect;
  visible_ = visible;
}

std::optional<std::string> HeadlessWebEngine::callPageFunction(
    const std::string& name, const std::vector<std::string>& args) {
  // Each call is recorded before any check, so refused calls and calls answered empty still show
  // in pageCalls().
  pageCalls_.push_back(args);
  if (document_.empty()) return std::nullopt;
  const std::string origin = CWebBrowserUI::OriginOf(document_);
  // An empty bridge origin refuses every call, even from a document whose origin is also empty.
  if (bridge_.origin.empty() || origin != bridge_.origin) {
    ReportPageCallRefused(name, origin, bridge_.origin);
    return std::nullopt;
  }
  const auto found = pageFunctions_.find(name);
  if (found == pageFunctions_.end()) return std::nullopt;
  return found->second(args);
}

void HeadlessWebEngine::finishLoad() {
  document_ = pending_;
  sink_.loadCommitted(document_);
  sink_.loadFinished(document_);
}

void HeadlessWebEngine::failLoad(int status) { sink_.loadFailed(pending_, status); }

void HeadlessWebEngine::requestNewWindow(const std::string& url) { sink_.newWindowRequested(url); }

std::optional<ScriptValue> HeadlessWebEngine::callExternal(const std::string& origin, bool topFrame,
                                                           const std::string& name,
                                                           const ScriptArguments& args) {
  ScriptValue result;
  if (!sink_.scriptCalled(origin, topFrame, name, args, &result)) return std::nullopt;
  return result;
}

void HeadlessWebEngine::setPageFunction(const std::string& name, PageFunction function) {
  pageFunctions_[name] = std::move(function);
}

}  // namespace platform::skin

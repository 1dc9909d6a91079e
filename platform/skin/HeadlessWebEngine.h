#pragma once
// The web engine without a display: it loads nothing and runs no script. It records what the
// control asked of it, and the test plays the pages: it finishes or fails loads, asks for new
// windows, calls window.external from a document of some origin and frame, and answers page
// functions from a table while the document is of the bridge's origin.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/skin/WebEngine.h"

namespace platform::skin {

class HeadlessWebEngine final : public WebEngine {
 public:
  // A page function's answer to its arguments; empty as for a missing one (an exception, a
  // non-string answer, a time-out).
  using PageFunction = std::function<std::optional<std::string>(const std::vector<std::string>&)>;

  explicit HeadlessWebEngine(WebEngineSink& sink) : sink_(sink) {}

  void navigate(const std::string& url) override;
  void setSilent(bool silent) override { silent_ = silent; }
  void place(const RECT& rect, bool visible) override;
  void setScriptBridge(const ScriptBridge& bridge) override { bridge_ = bridge; }
  bool hasDocument() const override { return !document_.empty(); }
  std::optional<std::string> callPageFunction(const std::string& name,
                                              const std::vector<std::string>& args) override;

  // The page's side.
  // The navigation under way commits and finishes (the top frame's document is complete).
  void finishLoad();
  // The navigation under way fails with an HTTP status (0: no answer).
  void failLoad(int status);
  void requestNewWindow(const std::string& url);
  // A call of window.external.<name> from a document of the origin; empty when the name is
  // not a function there.
  std::optional<ScriptValue> callExternal(const std::string& origin, bool topFrame,
                                          const std::string& name, const ScriptArguments& args);
  void setPageFunction(const std::string& name, PageFunction function);

  // What the control asked for.
  const std::vector<std::string>& navigations() const { return navigations_; }
  const std::string& document() const { return document_; }
  bool silent() const { return silent_; }
  const RECT& rect() const { return rect_; }
  bool visible() const { return visible_; }
  const ScriptBridge& bridge() const { return bridge_; }
  // The state the latest navigation's page-side code saw.
  const std::string& stateAtStart() const { return stateAtStart_; }
  // Arguments of each page-function call, as the page saw them.
  const std::vector<std::vector<std::string>>& pageCalls() const { return pageCalls_; }

 private:
  WebEngineSink& sink_;
  std::vector<std::string> navigations_;
  std::string pending_;
  std::string document_;
  bool silent_ = false;
  RECT rect_ = {0, 0, 0, 0};
  bool visible_ = false;
  ScriptBridge bridge_;
  std::string stateAtStart_;
  std::map<std::string, PageFunction> pageFunctions_;
  std::vector<std::vector<std::string>> pageCalls_;
};

}  // namespace platform::skin

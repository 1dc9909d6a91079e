#pragma once
// The web engine on the GTK display: a WebKitWebView in the window's child layer. window.external
// is a user script injected at document start into top frames of the bridge's origin; it
// answers the page from its page-side code and posts each call to the script message handler
// "morvane" with a secret of the navigation, so posts from other documents are told apart.
// Page functions are called with their texts as values, waiting in a nested loop; the document
// that runs the call checks its own origin first, so a page the view moved to in the meantime
// is never called.
#include <chrono>
#include <string>

#include "platform/skin/WebEngine.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _GtkWidget GtkWidget;

namespace platform::skin {

class WebKitEngine final : public WebEngine {
 public:
  WebKitEngine(GtkWidget* layer, WebEngineSink& sink);
  ~WebKitEngine() override;
  WebKitEngine(const WebKitEngine&) = delete;
  WebKitEngine& operator=(const WebKitEngine&) = delete;

  void navigate(const std::string& url) override;
  void setSilent(bool silent) override { silent_ = silent; }
  void place(const RECT& rect, bool visible) override;
  void setScriptBridge(const ScriptBridge& bridge) override;
  bool hasDocument() const override { return hasDocument_; }
  std::optional<std::string> callPageFunction(const std::string& name,
                                              const std::vector<std::string>& args) override;

  // How long callPageFunction waits for the page (5 s unless a test shortens it).
  void setCallTimeout(std::chrono::milliseconds timeout) { callTimeout_ = timeout; }
  WebKitWebView* view() const { return view_; }

 private:
  struct Signals;  // the view's signal handlers

  // A new navigation: a new secret and a new state snapshot in the user script.
  void renewScript();
  // The script that tells when the view first has a page's picture on the screen, until then.
  void addPaintScript();
  std::string currentUrl() const;

  WebEngineSink& sink_;
  GtkWidget* layer_;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  ScriptBridge bridge_;
  std::string secret_;
  bool silent_ = false;
  bool hasDocument_ = false;
  bool painted_ = false;  // the view had a page's picture on the screen: it is drawn
  std::chrono::milliseconds callTimeout_{5000};
};

// Where the start page's cookies persist: the text file the WinINet cookie calls work on.
std::string WebCookieStorePath();

}  // namespace platform::skin

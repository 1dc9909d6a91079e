#pragma once
// What the "WebBrowser" element asks of a web engine, and what an engine reports back: the
// engine shows pages over the control's rectangle, raises load events, never opens a window of
// its own, and lets pages of one origin call native functions as methods of window.external.
// Texts crossing this interface are ANSI, URLs included.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/window/WinUser.h"

namespace platform::skin {

// A value passed between page script and native code.
struct ScriptValue {
  enum class Kind { Undefined, Null, Boolean, Number, String, Object };
  Kind kind = Kind::Undefined;
  bool boolean = false;
  double number = 0;
  std::string text;
  // A string the ANSI text does not carry unchanged (a character outside the code page, an
  // ill-formed string): text holds '?' in its place.
  bool lossy = false;

  static ScriptValue Null() { return Of(Kind::Null); }
  static ScriptValue Boolean(bool value) {
    ScriptValue v = Of(Kind::Boolean);
    v.boolean = value;
    return v;
  }
  static ScriptValue Number(double value) {
    ScriptValue v = Of(Kind::Number);
    v.number = value;
    return v;
  }
  static ScriptValue String(std::string value) {
    ScriptValue v = Of(Kind::String);
    v.text = std::move(value);
    return v;
  }
  static ScriptValue Object() { return Of(Kind::Object); }
  static ScriptValue Of(Kind kind) {
    ScriptValue v;
    v.kind = kind;
    return v;
  }
  bool IsString() const { return kind == Kind::String; }
};

// Arguments of one call, in the page's order.
using ScriptArguments = std::vector<ScriptValue>;

// window.external for the pages of one origin ("scheme://host:port"), top frame only.
struct ScriptBridge {
  struct Function {
    std::string name;
    // Script run in the page to answer the call at once: a function body that sees `args`
    // (an array), `state` (the sink's script state, as an object without a prototype),
    // `ansiLength(text)` (the bytes the text takes in the ANSI code page, -1 when its string
    // would arrive lossy), `lower(text)` (ASCII letters in lower case) and `test(regexp,
    // text)` (whether the pattern matches) and returns the answer. The page may have replaced
    // any built-in by then: the code calls no method of its own. Empty: undefined.
    std::string pageCode;
  };
  std::string origin;
  std::vector<Function> functions;
};

class WebEngineSink {
 public:
  virtual ~WebEngineSink() = default;
  virtual void loadStarted(const std::string& url) = 0;
  // status: the HTTP status of a main resource answered with 400 or above, 0 for a load
  // that failed without an answer.
  virtual void loadFailed(const std::string& url, int status) = 0;
  virtual void loadCommitted(const std::string& url) = 0;
  // The top frame's document finished loading.
  virtual void loadFinished(const std::string& url) = 0;
  // The page asked for a new window; the engine never makes one.
  virtual void newWindowRequested(const std::string& url) = 0;
  // A page called window.external.<name>: from a document of the origin, in the top frame
  // or not. False when no such function is registered. result is null when the page's
  // answer comes from the page-side code.
  virtual bool scriptCalled(const std::string& origin, bool topFrame, const std::string& name,
                            const ScriptArguments& args, ScriptValue* result) = 0;
  // JSON text (UTF-8) that a navigation's page-side code sees as `state`, asked for as the
  // navigation starts.
  virtual std::string scriptState() = 0;
};

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  virtual void navigate(const std::string& url) = 0;
  // No script dialogs, no context menu, no scrollbars.
  virtual void setSilent(bool silent) = 0;
  // The view's place in the window's client area.
  virtual void place(const RECT& rect, bool visible) = 0;
  virtual void setScriptBridge(const ScriptBridge& bridge) = 0;
  virtual bool hasDocument() const = 0;
  // Calls a function of the page's script with texts, in the page's argument order, only in
  // a top document of the bridge's origin (else an error line). Empty for a document of
  // another origin, a missing function, an exception, an answer that is not a string or that
  // the ANSI text does not carry unchanged, or no answer within the engine's time bound.
  virtual std::optional<std::string> callPageFunction(const std::string& name,
                                                      const std::vector<std::string>& args) = 0;
};

// The error line of a page function not called in a document of another origin than the
// bridge's.
void ReportPageCallRefused(const std::string& name, const std::string& documentOrigin,
                           const std::string& bridgeOrigin);

// The engine of the window's display: WebKitGTK on the GTK display, else the headless engine.
std::unique_ptr<WebEngine> MakeWebEngine(HWND hwnd, WebEngineSink& sink);

// Loads what MakeWebEngine needs off the calling thread (WebKitGTK on the GTK display), then
// calls ready on the display's thread; at once when there is nothing to load.
void PrepareWebEngine(std::function<void()> ready);

}  // namespace platform::skin

#include "platform/skin/WebKitEngine.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/os/files/FileSystem.h"
#include "platform/os/stores/InternetCookie.h"
#include "platform/os/stores/WebViewStore.h"
#include "platform/os/system/PlatformError.h"
#include "platform/os/system/Random.h"
#include "platform/os/text/CodePage.h"
#include "platform/skin/WebBrowser.h"

namespace platform::skin {

namespace {

constexpr const char* kSource = "platform/skin/WebKitEngine";
constexpr const char* kHandler = "morvane";

// The view draws black while it has no picture of its page (shown before the page has
// painted): it is drawn only once it has one, and the window's own background shows there
// until then. A script in a world of its own (no page reaches it) says so: two frames made
// while the view shows mean the first is on the screen.
constexpr const char* kPaintWorld = "morvane-paint";
constexpr const char* kPaintHandler = "painted";
constexpr const char* kPaintScript =
    "(function () {\n"
    "  var post = function () { window.webkit.messageHandlers.painted.postMessage(0); };\n"
    "  var shown = function () {\n"
    "    if (document.visibilityState !== 'visible') {\n"
    "      document.addEventListener('visibilitychange', shown, {once: true});\n"
    "      return;\n"
    "    }\n"
    "    requestAnimationFrame(function () { requestAnimationFrame(post); });\n"
    "  };\n"
    "  shown();\n"
    "})();\n";

// The host flags of the control: never a scrollbar.
constexpr const char* kNoScrollbars = "::-webkit-scrollbar { display: none !important; }";

// The origin ("scheme://host:port") of the document the script runs in. The page cannot
// change what location tells.
constexpr const char* kDocumentOrigin =
    "(function (l) {\n"
    "  var port = l.port || (l.protocol === 'https:' ? '443' : '80');\n"
    "  return l.protocol + '//' + l.hostname + ':' + port;\n"
    "})(window.location)";

// A string as it can cross to the launcher: the engine's UTF-8 drops a lone surrogate without
// a trace, so each becomes U+FFFD, which the ANSI code page has not (the call arrives lossy).
// It runs among the page's own script, so it calls no method: a string's units are read by
// index and compared as one-unit strings.
constexpr const char* kWellFormed =
    "function (v) {\n"
    "  var out = '';\n"
    "  for (var i = 0; i < v.length; ++i) {\n"
    "    var c = v[i], d = i + 1 < v.length ? v[i + 1] : '';\n"
    "    if (c >= '\\ud800' && c < '\\udc00' && d >= '\\udc00' && d < '\\ue000') {\n"
    "      out += c + d;\n"
    "      ++i;\n"
    "    } else {\n"
    "      out += c >= '\\ud800' && c < '\\ue000' ? '\\ufffd' : c;\n"
    "    }\n"
    "  }\n"
    "  return out;\n"
    "}";

// What the call answers when the document is not of the bridge's origin: the function is not
// called. A page of the origin returning the same only refuses its own answer.
constexpr const char* kRefusedKey = "morvaneRefusedOrigin";

// Calls a page function with its name and texts as values, never as script text. The texts
// come as a dictionary of their positions (the call takes no arrays). The origin is checked in
// the document that runs the call: the view may already show another one than its last
// committed load says. The body runs as an async function among the page's script at the
// time of the call, so it names no built-in the page could have replaced: the call is written
// out for its number of texts.
std::string CallBody(std::size_t count) {
  std::string call = "window[name](";
  for (std::size_t i = 0; i < count; ++i)
    call += (i == 0 ? "args['" : ", args['") + std::to_string(i) + "']";
  call += ")";
  return std::string("var here = ") + kDocumentOrigin + ";\n" + "if (here !== origin) return {" +
         kRefusedKey + ": here};\n" + "var wellFormed = " + kWellFormed + ";\n" + "var v = await " +
         call + ";\n" + "return typeof v === 'string' ? wellFormed(v) : v;\n";
}

void Refuse(const std::string& what) {
  ReportPlatformError(kSource, __LINE__, "WebKitEngine", what.c_str());
}

// The profile every view shares: its data, cache and cookies persist in the user's folder,
// so the start page keeps its sign-in as the system's browser control would.
WebKitWebContext* SharedContext() {
  static WebKitWebContext* context = [] {
    const std::string base = webview::StorePath();
    // The text form the cookie calls read and expire (the uninstaller's cookie step). The
    // cookie jar writes into the folder but never makes it.
    const std::string cookieFile = platform::CookieFilePath();
    gchar* cookieFolder = g_path_get_dirname(cookieFile.c_str());
    // WebKit's processes make their folders and files readable by all (umask 022): the
    // folders they write into are the user's alone before they start.
    for (const std::string& folder :
         {base, base + "/" + webview::kDataFolder, base + "/" + webview::kCacheFolder,
          std::string(cookieFolder)}) {
      if (!fs::MakePrivateSystemDirectory(folder))
        Refuse("web data folder not made private: " + fs::FromSystemPath(folder));
    }
    g_free(cookieFolder);
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", (base + "/" + webview::kDataFolder).c_str(), "base-cache-directory",
        (base + "/" + webview::kCacheFolder).c_str(), nullptr);
    WebKitCookieManager* cookies = webkit_website_data_manager_get_cookie_manager(data);
    webkit_cookie_manager_set_persistent_storage(cookies, cookieFile.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_TEXT);
    WebKitWebContext* made = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    return made;  // lives as long as the process
  }();
  return context;
}

// A script string literal of UTF-8 text.
std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else if (utf8.compare(i, 2, "\xE2\x80") == 0 && i + 2 < utf8.size() &&
               (utf8[i + 2] == '\xA8' || utf8[i + 2] == '\xA9')) {
      // Line and paragraph separators end a line in older script engines.
      out += utf8[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// UTF-16 ranges as a script string literal: the first and last unit of each, in order.
std::string RangeString(const std::vector<AnsiRange>& ranges, int bytes) {
  std::string out = "\"";
  for (const AnsiRange& r : ranges) {
    if (r.bytes != bytes) continue;
    char escaped[16];
    std::snprintf(escaped, sizeof escaped, "\\u%04x\\u%04x", static_cast<unsigned>(r.first),
                  static_cast<unsigned>(r.last));
    out += escaped;
  }
  return out + "\"";
}

// ansiLength(text) for the page-side code: the bytes the text takes in the ANSI code page, -1
// when the code page cannot carry it unchanged (the native side then sees it as lossy).
// charCodeAt is the bridge's own, taken before the page's script ran.
const std::string& AnsiLengthScript() {
  static const std::string script = [] {
    const std::vector<AnsiRange>& ranges = AnsiRepertoire();
    return "var ansiLength = (function (one, two) {\n"
           "  function within(ranges, c) {\n"
           "    var lo = 0, hi = ranges.length / 2;\n"
           "    while (lo < hi) {\n"
           "      var mid = (lo + hi) >> 1;\n"
           "      if (c > charCodeAt(ranges, 2 * mid + 1)) lo = mid + 1; else hi = mid;\n"
           "    }\n"
           "    return lo < ranges.length / 2 && c >= charCodeAt(ranges, 2 * lo);\n"
           "  }\n"
           "  return function (text) {\n"
           "    var n = 0;\n"
           "    for (var i = 0; i < text.length; ++i) {\n"
           "      var c = charCodeAt(text, i);\n"
           "      if (c < 0x80 || within(one, c)) n += 1;\n"
           "      else if (within(two, c)) n += 2;\n"
           "      else return -1;\n"
           "    }\n"
           "    return n;\n"
           "  };\n"
           "})(" +
           RangeString(ranges, 1) + ", " + RangeString(ranges, 2) + ");\n";
  }();
  return script;
}

std::string NewSecret() {
  std::string secret;
  for (int i = 0; i < 4; ++i) {
    unsigned int value = 0;
    rand_s(&value);
    char part[9];
    std::snprintf(part, sizeof part, "%08x", value);
    secret += part;
  }
  return secret;
}

// The user script: window.external for the top frame of the origin, answering from the
// page-side code and posting every call with the navigation's secret. It runs before any
// script of the page, which may then replace any built-in: what the calls use is taken here,
// they look up nothing the page can reach (each message and its arguments are objects without
// a prototype), and a call posts before it answers, so an answer never stands for a call that
// did not go out as the page made it.
std::string BridgeScript(const ScriptBridge& bridge, const std::string& secret,
                         const std::string& stateJson) {
  std::string functions = "{";
  for (const ScriptBridge::Function& f : bridge.functions) {
    if (functions.size() > 1) functions += ",";
    const std::string name = AnsiToUtf8(f.name);
    functions += JsonString(name) + ":function(args,state,ansiLength,lower,test){" +
                 AnsiToUtf8(f.pageCode) + "\n}";
  }
  functions += "}";
  return "(function () {\n"
         "'use strict';\n"
         "if (window.top !== window) return;\n"
         "if (" +
         std::string(kDocumentOrigin) + " !== " + JsonString(bridge.origin) +
         ") return;\n"
         "var channel = window.webkit && window.webkit.messageHandlers &&\n"
         "              window.webkit.messageHandlers." +
         kHandler +
         ";\n"
         "if (!channel) return;\n"
         // uncurry(f)(self, a, b) is f.call(self, a, b), through no property of anything.
         "var uncurry = Function.prototype.bind.bind(Function.prototype.call);\n"
         "var post = uncurry(channel.postMessage);\n"
         "var slice = uncurry(Array.prototype.slice);\n"
         "var exec = uncurry(RegExp.prototype.exec);\n"
         "var charCodeAt = uncurry(String.prototype.charCodeAt);\n"
         "var fromCharCode = String.fromCharCode;\n"
         "var create = Object.create, setPrototypeOf = Object.setPrototypeOf;\n"
         "var secret = " +
         JsonString(secret) +
         ";\n"
         // A map without a prototype: every key, "__proto__" too, is a key like any.
         "var state = create(null);\n"
         "(function (stored) {\n"
         "  Object.keys(stored).forEach(function (key) { state[key] = stored[key]; });\n"
         "})(JSON.parse(" +
         JsonString(stateJson) + "));\n" + AnsiLengthScript() +
         "function lower(text) {\n"
         "  var out = '';\n"
         "  for (var i = 0; i < text.length; ++i) {\n"
         "    var c = text[i];\n"
         "    out += c >= 'A' && c <= 'Z' ? fromCharCode(charCodeAt(c, 0) + 32) : c;\n"
         "  }\n"
         "  return out;\n"
         "}\n"
         "function test(pattern, text) { return exec(pattern, text) !== null; }\n"
         "var code = " +
         functions +
         ";\n"
         "var wellFormed = " +
         kWellFormed + ";\n" +
         "function plain(v) {\n"
         "  if (typeof v === 'string') return wellFormed(v);\n"
         "  return v !== null && (typeof v === 'object' || typeof v === 'function' ||\n"
         "                        typeof v === 'symbol') ? create(null) : v;\n"
         "}\n"
         "function bridged(name, answer) {\n"
         "  return function () {\n"
         // Copies of a function's arguments (never of an array: that would ask the page's
         // Array.prototype.constructor), changed only in their own elements and then cut off
         // from the page's Array.prototype.
         "    var args = slice(arguments), posted = slice(arguments);\n"
         "    for (var i = 0; i < posted.length; ++i) posted[i] = plain(posted[i]);\n"
         "    setPrototypeOf(args, null);\n"
         "    setPrototypeOf(posted, null);\n"
         "    var message = create(null);\n"
         "    message.secret = secret;\n"
         "    message.name = name;\n"
         "    message.args = posted;\n"
         "    post(channel, message);\n"
         "    return answer(args, state, ansiLength, lower, test);\n"
         "  };\n"
         "}\n"
         "var external = {};\n"
         "Object.keys(code).forEach(function (name) { external[name] = bridged(name, code[name]); "
         "});\n"
         "Object.freeze(external);\n"
         "try {\n"
         "  Object.defineProperty(window, 'external', {value: external, configurable: false,\n"
         "                                             writable: false});\n"
         "} catch (e) {\n"
         "  window.external = external;\n"
         "}\n"
         "})();\n";
}

std::string TakeString(JSCValue* value) {
  gchar* text = jsc_value_to_string(value);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// A string's UTF-8 bytes whole: a NUL inside stays.
std::string TakeBytes(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (bytes == nullptr) return std::string();
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data != nullptr ? data : "", data != nullptr ? size : 0);
  g_bytes_unref(bytes);
  return out;
}

ScriptValue AnsiString(const std::string& utf8) {
  const std::optional<std::string> exact = Utf8ToAnsiExact(utf8);
  ScriptValue value = ScriptValue::String(exact ? *exact : Utf8ToAnsi(utf8));
  value.lossy = !exact;
  return value;
}

JSCValue* Property(JSCValue* object, const char* name) {
  return jsc_value_object_get_property(object, name);
}

ScriptValue ValueOf(JSCValue* value) {
  if (jsc_value_is_string(value)) return AnsiString(TakeBytes(value));
  if (jsc_value_is_number(value)) return ScriptValue::Number(jsc_value_to_double(value));
  if (jsc_value_is_boolean(value)) return ScriptValue::Boolean(jsc_value_to_boolean(value));
  if (jsc_value_is_null(value)) return ScriptValue::Null();
  if (jsc_value_is_undefined(value)) return ScriptValue();
  return ScriptValue::Object();
}

// One page-function call: the waiter and the engine's callback each hold it.
struct PendingCall {
  int holders = 2;
  bool done = false;
  bool timedOut = false;
  std::optional<std::string> result;  // UTF-8
  std::string refusedOrigin;          // the document's, when it was not the bridge's
  void release() {
    if (--holders == 0) delete this;
  }
};

}  // namespace

struct WebKitEngine::Signals {
  static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, WebKitEngine* self) {
    const std::string url = self->currentUrl();
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        self->renewScript();
        self->sink_.loadStarted(url);
        break;
      case WEBKIT_LOAD_COMMITTED: {
        self->hasDocument_ = true;
        WebKitWebResource* resource = webkit_web_view_get_main_resource(self->view_);
        WebKitURIResponse* response =
            resource != nullptr ? webkit_web_resource_get_response(resource) : nullptr;
        const guint status =
            response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
        if (status >= 400) self->sink_.loadFailed(url, static_cast<int>(status));
        self->sink_.loadCommitted(url);
        break;
      }
      case WEBKIT_LOAD_FINISHED:
        self->sink_.loadFinished(url);
        break;
      default:
        break;
    }
  }

  static void Painted(WebKitUserContentManager*, WebKitJavascriptResult*, WebKitEngine* self) {
    if (self->painted_) return;
    self->painted_ = true;
    gtk_widget_set_opacity(GTK_WIDGET(self->view_), 1.0);
  }

  static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                             WebKitEngine* self) {
    // A load given up for the next one is no failure.
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return FALSE;
    self->sink_.loadFailed(Utf8ToAnsi(uri != nullptr ? uri : ""), 0);
    return TRUE;  // no error page: the control hides instead
  }

  static GtkWidget* Create(WebKitWebView*, WebKitNavigationAction* action, WebKitEngine* self) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    self->sink_.newWindowRequested(Utf8ToAnsi(uri != nullptr ? uri : ""));
    return nullptr;  // no window is ever made
  }

  static gboolean ScriptDialog(WebKitWebView*, WebKitScriptDialog*, WebKitEngine* self) {
    return self->silent_ ? TRUE : FALSE;
  }

  static gboolean ContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                              WebKitEngine* self) {
    return self->silent_ ? TRUE : FALSE;
  }

  static void ScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            WebKitEngine* self) {
    JSCValue* message = webkit_javascript_result_get_js_value(result);
    const std::string origin = CWebBrowserUI::OriginOf(self->currentUrl());
    if (!jsc_value_is_object(message)) {
      Refuse("script message that is no call dropped: " + origin);
      return;
    }
    JSCValue* secret = Property(message, "secret");
    JSCValue* name = Property(message, "name");
    JSCValue* args = Property(message, "args");
    // Only the bridge's own script knows the secret: any other document posting to the
    // channel is told apart as not the top frame of the origin.
    const bool fromBridge = jsc_value_is_string(secret) && !self->secret_.empty() &&
                            TakeString(secret) == self->secret_;
    ScriptArguments arguments;
    if (jsc_value_is_array(args)) {
      JSCValue* length = Property(args, "length");
      const int count = jsc_value_to_int32(length);
      g_object_unref(length);
      for (int i = 0; i < count && i < 64; ++i) {
        JSCValue* item = jsc_value_object_get_property_at_index(args, static_cast<guint>(i));
        arguments.push_back(ValueOf(item));
        g_object_unref(item);
      }
    }
    const std::string function = jsc_value_is_string(name) ? Utf8ToAnsi(TakeString(name)) : "";
    g_object_unref(secret);
    g_object_unref(name);
    g_object_unref(args);
    self->sink_.scriptCalled(origin, fromBridge, function, arguments, nullptr);
  }

  static void CallDone(GObject* source, GAsyncResult* result, gpointer data) {
    auto* call = static_cast<PendingCall*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (value != nullptr) {
      if (jsc_value_is_string(value)) {
        call->result = TakeBytes(value);
      } else if (jsc_value_is_object(value) && jsc_value_object_has_property(value, kRefusedKey)) {
        JSCValue* origin = Property(value, kRefusedKey);
        call->refusedOrigin = TakeString(origin);
        g_object_unref(origin);
      }
      g_object_unref(value);
    }
    if (error != nullptr) g_error_free(error);
    call->done = true;
    call->release();
  }

  static gboolean CallTimedOut(gpointer data) {
    static_cast<PendingCall*>(data)->timedOut = true;
    return G_SOURCE_REMOVE;
  }
};

WebKitEngine::WebKitEngine(GtkWidget* layer, WebEngineSink& sink) : sink_(sink), layer_(layer) {
  content_ = webkit_user_content_manager_new();
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(kNoScrollbars, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content_, sheet);
  webkit_user_style_sheet_unref(sheet);
  g_signal_connect(content_, (std::string("script-message-received::") + kHandler).c_str(),
                   G_CALLBACK(&Signals::ScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content_, kHandler);
  g_signal_connect(content_, (std::string("script-message-received::") + kPaintHandler).c_str(),
                   G_CALLBACK(&Signals::Painted), this);
  webkit_user_content_manager_register_script_message_handler_in_world(content_, kPaintHandler,
                                                                       kPaintWorld);
  addPaintScript();

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", SharedContext(),
                                       "user-content-manager", content_, nullptr));
  g_object_ref_sink(view_);  // the view outlives its window's widgets until this engine goes
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  gtk_widget_set_opacity(GTK_WIDGET(view_), 0.0);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&Signals::LoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&Signals::LoadFailed), this);
  g_signal_connect(view_, "create", G_CALLBACK(&Signals::Create), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(&Signals::ScriptDialog), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&Signals::ContextMenu), this);
  gtk_fixed_put(GTK_FIXED(layer_), GTK_WIDGET(view_), 0, 0);
}

WebKitEngine::~WebKitEngine() {
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(content_, this);
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_)))
    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
  g_object_unref(view_);
  g_object_unref(content_);
}

std::string WebKitEngine::currentUrl() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return Utf8ToAnsi(uri != nullptr ? uri : "");
}

void WebKitEngine::navigate(const std::string& url) {
  webkit_web_view_load_uri(view_, AnsiToUtf8(url).c_str());
}

void WebKitEngine::place(const RECT& rect, bool visible) {
  GtkWidget* widget = GTK_WIDGET(view_);
  if (gtk_widget_get_parent(widget) == layer_)
    gtk_fixed_move(GTK_FIXED(layer_), widget, rect.left, rect.top);
  gtk_widget_set_size_request(widget, std::max<int>(rect.right - rect.left, 1),
                              std::max<int>(rect.bottom - rect.top, 1));
  gtk_widget_set_visible(widget, visible);
}

void WebKitEngine::setScriptBridge(const ScriptBridge& bridge) {
  bridge_ = bridge;
  renewScript();
}

void WebKitEngine::addPaintScript() {
  if (painted_) return;
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kPaintScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kPaintWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
}

void WebKitEngine::renewScript() {
  webkit_user_content_manager_remove_all_scripts(content_);
  addPaintScript();
  secret_.clear();
  if (bridge_.origin.empty()) return;
  secret_ = NewSecret();
  const std::string source = BridgeScript(bridge_, secret_, sink_.scriptState());
  // The allow list narrows by scheme and host; the script itself checks the port, which an
  // origin always carries last.
  const std::string pattern = bridge_.origin.substr(0, bridge_.origin.rfind(':')) + "/*";
  const gchar* allow[] = {pattern.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
}

std::optional<std::string> WebKitEngine::callPageFunction(const std::string& name,
                                                          const std::vector<std::string>& args) {
  if (bridge_.origin.empty()) {
    ReportPageCallRefused(name, CWebBrowserUI::OriginOf(currentUrl()), bridge_.origin);
    return std::nullopt;
  }
  GVariantBuilder texts;
  g_variant_builder_init(&texts, G_VARIANT_TYPE("a{sv}"));
  for (size_t i = 0; i < args.size(); ++i)
    g_variant_builder_add(&texts, "{sv}", std::to_string(i).c_str(),
                          g_variant_new_string(AnsiToUtf8(args[i]).c_str()));
  GVariantBuilder values;
  g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&values, "{sv}", "name", g_variant_new_string(AnsiToUtf8(name).c_str()));
  g_variant_builder_add(&values, "{sv}", "args", g_variant_builder_end(&texts));
  g_variant_builder_add(&values, "{sv}", "origin",
                        g_variant_new_string(AnsiToUtf8(bridge_.origin).c_str()));

  auto* call = new PendingCall;
  GCancellable* cancel = g_cancellable_new();
  const std::string body = CallBody(args.size());
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1,
                                                 g_variant_builder_end(&values), nullptr, nullptr,
                                                 cancel, &Signals::CallDone, call);
  const guint timer =
      g_timeout_add(static_cast<guint>(callTimeout_.count()), &Signals::CallTimedOut, call);
  while (!call->done && !call->timedOut) g_main_context_iteration(nullptr, TRUE);
  if (!call->timedOut) g_source_remove(timer);
  if (!call->done) g_cancellable_cancel(cancel);
  g_object_unref(cancel);
  std::optional<std::string> result;
  if (!call->refusedOrigin.empty()) {
    ReportPageCallRefused(name, Utf8ToAnsi(call->refusedOrigin), bridge_.origin);
  } else if (call->done && call->result) {
    result = Utf8ToAnsiExact(*call->result);
    // The answer is never logged: it may be a login token.
    if (!result) Refuse("answer of page function " + name + " dropped: not carried unchanged");
  }
  call->release();
  return result;
}

std::string WebCookieStorePath() { return fs::FromSystemPath(platform::CookieFilePath()); }

}  // namespace platform::skin

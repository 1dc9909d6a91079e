#include "PlaygateDui/MainWindow/CustomWebEventHandler.h"

#include <json/json.h>

#include <cstring>

#include "Common/settings/OptSetFile.h"
#include "Common/threads/WindowMessages.h"
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/Log.h"
#include "platform/os/stores/Profile.h"
#include "platform/os/text/AnsiText.h"
#include "platform/os/text/CodePage.h"
#include "platform/skin/UIManager.h"
#include "platform/window/ShellOpen.h"

namespace {

using platform::skin::ScriptArguments;
using platform::skin::ScriptValue;

constexpr const char* kSource = "PlaygateDui/CustomWebEventHandler";
constexpr const char* kBlank = "about:blank";
enum SetCode { kStored = 0, kTooFewArguments = 1, kNotStrings = 2, kRefused = 3 };

// The page's own answers (the native calls reach the launcher later): the same checks on a
// snapshot of [Web] taken when the page's navigation started, so 0 means the launcher stores
// exactly this key and value. Keys compare without case in their ASCII letters, as the
// settings file's do; a line of the file holds at most 32767 bytes. The page may have replaced
// any built-in: the code calls only the bridge's helpers, and state is a map without a
// prototype.
constexpr const char* kSetPageCode = R"JS(
if (args.length < 2) return 1;
if (typeof args[0] !== 'string' || typeof args[1] !== 'string') return 2;
var key = args[0], value = args[1];
var keyBytes = ansiLength(key), valueBytes = ansiLength(value);
if (keyBytes < 0 || valueBytes < 0 || valueBytes > 1023 || keyBytes + 1 + valueBytes > 32767 ||
    test(/[\0\r\n]/, key + value) || test(/[;=]/, key) || test(/^\[/, key) ||
    test(/^[ \t]|[ \t]$/, key) || test(/^[ \t]|[ \t]$/, value) || test(/^(["'])[^]*\1$/, value))
  return 3;
state[lower(key)] = value;
return 0;
)JS";
constexpr const char* kGetPageCode = R"JS(
if (args.length < 1 || typeof args[0] !== 'string') return '';
var value = state[lower(args[0])];
return typeof value === 'string' ? value : '';
)JS";

void FreeStartGameText(WPARAM, LPARAM lParam) { delete reinterpret_cast<std::string*>(lParam); }

void SetResult(ScriptValue* result, ScriptValue value) {
  if (result != nullptr) *result = std::move(value);
}

}  // namespace

CCustomWebEventHandler::CCustomWebEventHandler(CWebBrowserUI* browser) : m_pBrowser(browser) {}

void CCustomWebEventHandler::SetStartUrl(const char* url) {
  m_startUrl = url != nullptr ? url : "";
}

void CCustomWebEventHandler::BeforeNavigate2(CWebBrowserUI*, const std::string&) {
  m_bError = false;
}

void CCustomWebEventHandler::NavigateError(CWebBrowserUI*, const std::string&, int) {
  if (m_pBrowser != nullptr) m_pBrowser->SetVisible(false);
  m_bError = true;
}

// WebKit may drop the blank page's load when the start page follows at once, so each
// finished page other than the blank one shows the control.
void CCustomWebEventHandler::DocumentComplete(CWebBrowserUI*, const std::string& url) {
  if (url == kBlank || m_bError || m_pBrowser == nullptr) return;
  m_pBrowser->SetVisible(true);
}

void CCustomWebEventHandler::NewWindow3(CWebBrowserUI*, const std::string& url) {
  // The window itself is never made; only outside web addresses go to the default browser.
  if (url == kBlank || url == m_startUrl || !platform::window::IsWebAddress(url)) return;
  platform::window::OpenInDefaultBrowser(url);
}

void JsSetConfigValue(CWebBrowserUI*, const ScriptArguments& args, ScriptValue* result) {
  if (args.size() < 2) return SetResult(result, ScriptValue::Number(kTooFewArguments));
  if (!args[0].IsString() || !args[1].IsString())
    return SetResult(result, ScriptValue::Number(kNotStrings));
  const std::string& key = args[0].text;
  const std::string& value = args[1].text;
  // The settings file takes C strings: a NUL would cut either short.
  if (args[0].lossy || args[1].lossy || key.find('\0') != std::string::npos ||
      value.find('\0') != std::string::npos) {
    ErrorLine(kSource, __LINE__, "JsSetConfigValue",
              "[Web] key of %zu bytes refused: key or value not carried unchanged", key.size());
    return SetResult(result, ScriptValue::Number(kRefused));
  }
  if (!OptSetFile::GetInstance()->SetWebValue(key.c_str(), value.c_str())) {
    ErrorLine(kSource, __LINE__, "JsSetConfigValue", "[Web] write refused or failed");
    return SetResult(result, ScriptValue::Number(kRefused));
  }
  SetResult(result, ScriptValue::Number(kStored));
}

void JsGetConfigValue(CWebBrowserUI*, const ScriptArguments& args, ScriptValue* result) {
  if (result == nullptr) return;
  // A key not carried unchanged would look up another one.
  if (args.empty() || !args[0].IsString() || args[0].lossy ||
      args[0].text.find('\0') != std::string::npos)
    return SetResult(result, ScriptValue::String(""));
  const AString value = OptSetFile::GetInstance()->GetWebValue(args[0].text.c_str());
  SetResult(result, ScriptValue::String(value.c_str()));
}

void JsStartGame(CWebBrowserUI* browser, const ScriptArguments& args, ScriptValue*) {
  CPaintManagerUI* manager = browser != nullptr ? browser->GetManager() : nullptr;
  const HWND window = manager != nullptr ? manager->GetPaintWindow() : nullptr;
  if (window == nullptr) return;
  // The game start checks the token; it is passed on whole. One that did not arrive as the
  // page gave it is refused here, as the game start refuses a bad one: no token.
  std::string* token = nullptr;
  if (!args.empty() && args[0].IsString() && args[0].lossy) {
    ErrorLine(kSource, __LINE__, "JsStartGame",
              "login token of %zu bytes refused (not carried unchanged)", args[0].text.size());
  } else if (!args.empty() && args[0].IsString()) {
    token = new std::string(args[0].text);
  }
  platform::window::SetParamDeleter(WM_JS_START_GAME, FreeStartGameText);
  ::PostMessage(window, WM_JS_START_GAME, 0, reinterpret_cast<LPARAM>(token));
}

void RegisterStartPageFunctions(CWebBrowserUI* browser, const char* startUrl) {
  browser->SetScriptOrigin(startUrl);
  browser->SetScriptStateProvider(StartPageScriptState);
  browser->RegisterScriptFunction("JsSetConfigValue", JsSetConfigValue, kSetPageCode);
  browser->RegisterScriptFunction("JsGetConfigValue", JsGetConfigValue, kGetPageCode);
  browser->RegisterScriptFunction("JsStartGame", JsStartGame);
}

std::string StartPageScriptState() {
  const AString path = OptSetFile::GetInstance()->SettingsPath();
  Json::Value state(Json::objectValue);
  for (const auto& [key, value] : platform::ReadProfileSection("Web", path.c_str())) {
    state[platform::AnsiToUtf8(platform::AnsiLowerCase(key))] = platform::AnsiToUtf8(value);
  }
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, state);
}

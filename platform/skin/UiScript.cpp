#include "platform/skin/UiScript.h"

#include <errno.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/skin/UIControl.h"
#include "platform/skin/UIManager.h"
#include "platform/window/FolderBrowser.h"
#include "platform/window/ModalLoop.h"
#include "platform/window/WindowInput.h"

namespace platform::skin {
namespace {

enum class Verb { kClick, kWait, kFolder, kBox };

struct Step {
  Verb verb;
  std::string layout;
  std::string control;
  std::string text;  // wait: the text; folder: the path
  int code = 0;
  std::string line;
};

struct Script {
  UiScriptOptions options;
  std::vector<Step> steps;
  size_t next = 0;
  bool timedOut = false;
  bool stopping = false;
  std::chrono::steady_clock::time_point stepStarted;
  std::thread watch;
  // The window whose last click is still on its way: its messages are posted, and the next
  // step looks only once the turn message posted after them has come (so a second click on
  // the same control waits for what the first one did).
  HWND clickPending = nullptr;
};

struct State {
  std::mutex mutex;
  std::condition_variable changed;
  Script* script = nullptr;  // null: no script runs
  // Whether script is set, read without the lock: every message of every window asks.
  std::atomic<bool> active{false};
};

State& Shared() {
  static State* state = new State;  // never destroyed: the watch may outlive static destruction
  return *state;
}

// A click being delivered sends messages back into the window; they must not start the next
// step before the click's own messages are queued.
thread_local bool tDelivering = false;

// The turn message: posted after a click's messages, it reaches the window once they have been
// handled.
constexpr UINT kTurnMessage = WM_NULL;
constexpr WPARAM kTurnMark = 0x5C21;

void Report(const Script& script, const std::string& line) {
  const std::string text = "ui script: " + script.options.program + ": " + line;
  if (script.options.report) {
    script.options.report(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

std::string Trim(std::string text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The step of a line for this program; nothing (an error reported) for a bad one.
std::optional<Step> Parse(const Script& script, const std::string& line, std::istringstream& in) {
  std::string verb;
  in >> verb;
  Step step;
  step.line = line;
  std::string rest;
  auto missing = [&] {
    Report(script, "missing field, line skipped: " + line);
    return std::nullopt;
  };
  if (verb == "click" || verb == "wait") {
    step.verb = verb == "click" ? Verb::kClick : Verb::kWait;
    if (!(in >> step.layout >> step.control)) return missing();
    if (step.verb == Verb::kWait) {
      std::getline(in, rest);
      rest = Trim(rest);
      if (rest.rfind("text=", 0) != 0) return missing();
      step.text = rest.substr(5);
    }
    return step;
  }
  if (verb == "folder") {
    step.verb = Verb::kFolder;
    std::getline(in, rest);
    step.text = Trim(rest);
    if (step.text.empty()) return missing();
    return step;
  }
  if (verb == "box") {
    step.verb = Verb::kBox;
    std::string code;
    if (!(in >> code)) return missing();
    char* end = nullptr;
    const long value = std::strtol(code.c_str(), &end, 10);
    if (end == code.c_str() || *end != 0 || value < 0 || value > 0xffff) return missing();
    step.code = static_cast<int>(value);
    return step;
  }
  Report(script, "unknown verb, line skipped: " + line);
  return std::nullopt;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Ends the script when a step outlives the bound.
void Watch(Script* script) {
  State& state = Shared();
  std::unique_lock<std::mutex> lock(state.mutex);
  while (!script->stopping && !script->timedOut && script->next < script->steps.size()) {
    const auto due = script->stepStarted + script->options.bound;
    if (state.changed.wait_until(lock, due) == std::cv_status::timeout &&
        std::chrono::steady_clock::now() >= script->stepStarted + script->options.bound &&
        !script->stopping && script->next < script->steps.size()) {
      script->timedOut = true;
      const auto seconds =
          std::chrono::duration_cast<std::chrono::milliseconds>(script->options.bound).count();
      Report(*script, "time-out after " + std::to_string(seconds) + " ms, script ended at: " +
                          script->steps[script->next].line);
    }
  }
}

// The current step, when the script runs one.
Step* Current(State& state) {
  Script* script = state.script;
  if (script == nullptr || script->timedOut || script->next >= script->steps.size()) return nullptr;
  return &script->steps[script->next];
}

void Advance(State& state) {
  state.script->next++;
  state.script->stepStarted = std::chrono::steady_clock::now();
  state.changed.notify_all();
}

bool ShownAndEnabled(CControlUI* control) {
  if (!control->IsEnabled()) return false;
  for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
    if (!c->IsVisible()) return false;
  }
  return true;
}

POINT Centre(const RECT& rect) {
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

bool LayoutMatches(const std::string& built, const std::string& wanted) {
  return built == wanted || BaseName(built) == wanted;
}

// The next box line's code for a modal window as its run starts.
std::optional<int> ScriptedBox(HWND) {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  Step* step = Current(state);
  if (step == nullptr || step->verb != Verb::kBox) return std::nullopt;
  const int code = step->code;
  Advance(state);
  return code;
}

std::optional<std::string> ScriptedFolder() {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  Step* step = Current(state);
  if (step == nullptr || step->verb != Verb::kFolder) return std::nullopt;
  std::string folder = step->text;
  Advance(state);
  return folder;
}

}  // namespace

bool StartUiScript(const std::string& path, UiScriptOptions options) {
  StopUiScript();
  std::ifstream file(path);
  auto script = std::make_unique<Script>();
  script->options = std::move(options);
  if (!file) {
    Report(*script, "cannot read " + path);
    return false;
  }
  std::string line;
  while (std::getline(file, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::string program;
    in >> program;
    if (program != script->options.program) continue;
    if (std::optional<Step> step = Parse(*script, line, in)) script->steps.push_back(*step);
  }
  script->stepStarted = std::chrono::steady_clock::now();
  Script* running = script.release();
  State& state = Shared();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.script = running;
    state.active.store(true);
    running->watch = std::thread(Watch, running);
  }
  platform::window::SetScriptedFolder(ScriptedFolder);
  platform::window::SetScriptedModalAnswer(ScriptedBox);
  return true;
}

bool StartUiScriptFromEnvironment() {
  static std::once_flag once;
  static bool started = false;
  std::call_once(once, [] {
    const char* path = std::getenv("MORVANE_UI_SCRIPT");
    if (path == nullptr || *path == 0) return;
    UiScriptOptions options;
    // The launcher's file keeps its Windows name ("Playgate.exe"); lines name the program.
    options.program = program_invocation_short_name;
    const std::string exe = ".exe";
    if (options.program.size() > exe.size() &&
        options.program.compare(options.program.size() - exe.size(), exe.size(), exe) == 0)
      options.program.resize(options.program.size() - exe.size());
    started = StartUiScript(path, std::move(options));
  });
  return started;
}

void StopUiScript() {
  State& state = Shared();
  Script* script = nullptr;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    script = state.script;
    if (script == nullptr) return;
    script->stopping = true;
    state.script = nullptr;
    state.active.store(false);
    state.changed.notify_all();
  }
  platform::window::SetScriptedFolder(nullptr);
  platform::window::SetScriptedModalAnswer(nullptr);
  script->watch.join();
  delete script;
}

size_t UiScriptStepsDone() {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.script != nullptr ? state.script->next : 0;
}

bool UiScriptRunning() {
  State& state = Shared();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.script != nullptr && !state.script->timedOut;
}

void UiScriptSeeWindow(CPaintManagerUI& manager, UINT message, WPARAM wParam) {
  if (tDelivering) return;
  State& state = Shared();
  if (!state.active.load()) return;
  const HWND hwnd = manager.GetPaintWindow();
  POINT centre{};
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    Script* script = state.script;
    if (script == nullptr) return;
    if (script->clickPending != nullptr) {
      const bool turn =
          script->clickPending == hwnd && message == kTurnMessage && wParam == kTurnMark;
      if (!turn && IsWindow(script->clickPending)) return;
      script->clickPending = nullptr;
    }
    // Waits met now pass on at once; a click ends the turn, so what it changes shows before
    // the next step looks.
    for (;;) {
      Step* step = Current(state);
      if (step == nullptr || (step->verb != Verb::kClick && step->verb != Verb::kWait)) return;
      if (!LayoutMatches(manager.GetLayoutName(), step->layout) || !IsWindowVisible(hwnd)) return;
      CControlUI* control = manager.FindControl(step->control.c_str());
      if (control == nullptr || !ShownAndEnabled(control)) return;
      if (step->verb == Verb::kWait) {
        if (platform::AnsiToUtf8(control->GetText()) != step->text) return;
        Advance(state);
        continue;
      }
      // Where the laid-out control is and nothing covers it: a user's click there reaches it.
      CControlUI* hit = manager.FindControl(Centre(control->GetPos()));
      while (hit != nullptr && hit != control) hit = hit->GetParent();
      if (hit == nullptr) return;
      centre = Centre(control->GetPos());
      script->clickPending = hwnd;
      Advance(state);
      break;
    }
  }
  // The path of a user's click: the window layer's hit test, then the posted messages.
  tDelivering = true;
  platform::window::DeliverMouse(hwnd, WM_MOUSEMOVE, 0, centre);
  platform::window::DeliverMouse(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, centre);
  platform::window::DeliverMouse(hwnd, WM_LBUTTONUP, 0, centre);
  PostMessage(hwnd, kTurnMessage, kTurnMark, 0);
  tDelivering = false;
}

}  // namespace platform::skin

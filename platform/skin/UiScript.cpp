#include "platform/skin/UiScript.h"

#include <errno.h>

#include <algorithm>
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

#include "platform/os/text/CodePage.h"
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
  // The current step, ready but held for the pause: the window that is told when it ends (a
  // click looks again then; a box gets its close).
  struct Held {
    HWND window = nullptr;
    std::chrono::steady_clock::time_point due;
    std::optional<int> boxCode;
    bool told = false;
  };
  std::optional<Held> held;
  // The last modal window whose run started while no box line was current: a wait met in it
  // hands it to the box line that follows (the text a box shows is read, then the box closed).
  HWND shownModal = nullptr;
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
// Posted when a held click's pause ends, so the window looks again.
constexpr WPARAM kPauseEndMark = 0x5C22;

constexpr const char* kPauseVariable = "MORVANE_UI_SCRIPT_PAUSE_MS";
constexpr long kLongestPauseMs = 10000;

void Report(const UiScriptOptions& options, const std::string& line) {
  const std::string text = "ui script: " + options.program + ": " + line;
  if (options.report) {
    options.report(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void Report(const Script& script, const std::string& line) { Report(script.options, line); }

std::string Trim(std::string text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// A text a line gives, its escapes turned into what they stand for: a box's text has line
// breaks, and a line has none.
std::string Unescaped(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (text[i] != '\\' || (next != 'n' && next != 'r' && next != '\\')) {
      plain.push_back(text[i]);
      continue;
    }
    plain.push_back(next == 'n' ? '\n' : next == 'r' ? '\r' : '\\');
    ++i;
  }
  return plain;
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
      step.text = Unescaped(rest.substr(5));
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

void Advance(Script* script, State& state) {
  script->next++;
  script->stepStarted = std::chrono::steady_clock::now();
  script->held.reset();
  state.changed.notify_all();
}

void Advance(State& state) { Advance(state.script, state); }

// The held step's pause has ended: a box gets its close and the script goes on; a click's
// window is told to look again. Posted without the lock, which the window's thread takes.
void EndPause(Script* script, State& state, std::unique_lock<std::mutex>& lock) {
  Script::Held& held = *script->held;
  held.told = true;
  const HWND window = held.window;
  const std::optional<int> boxCode = held.boxCode;
  if (boxCode) Advance(script, state);
  lock.unlock();
  if (boxCode) {
    PostMessage(window, WM_CLOSE, static_cast<WPARAM>(*boxCode), 0);
  } else {
    PostMessage(window, kTurnMessage, kPauseEndMark, 0);
  }
  lock.lock();
}

// Ends held steps' pauses, and the script when a step outlives the bound.
void Watch(Script* script) {
  State& state = Shared();
  std::unique_lock<std::mutex> lock(state.mutex);
  while (!script->stopping && !script->timedOut && script->next < script->steps.size()) {
    const auto now = std::chrono::steady_clock::now();
    const bool pausing = script->held && !script->held->told;
    if (pausing && now >= script->held->due) {
      EndPause(script, state, lock);
      continue;
    }
    const auto bound = script->stepStarted + script->options.bound;
    if (now >= bound) {
      script->timedOut = true;
      const auto milliseconds =
          std::chrono::duration_cast<std::chrono::milliseconds>(script->options.bound).count();
      Report(*script, "time-out after " + std::to_string(milliseconds) +
                          " ms, script ended at: " + script->steps[script->next].line);
      break;
    }
    state.changed.wait_until(lock, pausing ? std::min(bound, script->held->due) : bound);
  }
}

// The current step, when the script runs one.
Step* Current(State& state) {
  Script* script = state.script;
  if (script == nullptr || script->timedOut || script->next >= script->steps.size()) return nullptr;
  return &script->steps[script->next];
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

// A modal window as its run starts: the next box line closes it with its code, at once or
// once the window has shown for the pause.
bool ScriptedBox(HWND hwnd) {
  State& state = Shared();
  int code = 0;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    Step* step = Current(state);
    // A box already held for its pause is the line's; another modal window is the user's.
    if (step == nullptr || step->verb != Verb::kBox || state.script->held) {
      if (state.script != nullptr) state.script->shownModal = hwnd;
      return false;
    }
    code = step->code;
    if (state.script->options.pause.count() > 0) {
      state.script->held = Script::Held{
          hwnd, std::chrono::steady_clock::now() + state.script->options.pause, code, false};
      state.changed.notify_all();
      return true;
    }
    Advance(state);
  }
  PostMessage(hwnd, WM_CLOSE, static_cast<WPARAM>(code), 0);
  return true;
}

// The pause the variable names; none, with an error line, for a value that is not a count of
// milliseconds up to the longest pause.
std::chrono::milliseconds PauseFromEnvironment(const UiScriptOptions& options) {
  const char* value = std::getenv(kPauseVariable);
  if (value == nullptr || *value == 0) return std::chrono::milliseconds(0);
  char* end = nullptr;
  errno = 0;
  const long milliseconds = std::strtol(value, &end, 10);
  if (*value < '0' || *value > '9' || *end != 0 || errno != 0 || milliseconds > kLongestPauseMs) {
    Report(options, std::string("no pause: ") + kPauseVariable +
                        " is not a count of milliseconds "
                        "up to " +
                        std::to_string(kLongestPauseMs) + ": " + value);
    return std::chrono::milliseconds(0);
  }
  return std::chrono::milliseconds(milliseconds);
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
    options.pause = PauseFromEnvironment(options);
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
  bool answerBox = false;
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
        const Step* next = Current(state);
        answerBox = hwnd == script->shownModal && next != nullptr && next->verb == Verb::kBox;
        if (answerBox) break;
        continue;
      }
      // A window a modal box holds disabled drops a click; it looks again once enabled.
      if (!IsWindowEnabled(hwnd)) return;
      // Where the laid-out control is and nothing covers it: a user's click there reaches it.
      CControlUI* hit = manager.FindControl(Centre(control->GetPos()));
      while (hit != nullptr && hit != control) hit = hit->GetParent();
      if (hit == nullptr) return;
      if (script->options.pause.count() > 0) {
        // Ready: the click waits for the pause, and the watch tells the window when it ends.
        const auto now = std::chrono::steady_clock::now();
        // A window that went while held (a box of the same layout closing) hands the pause on.
        if (!script->held || (script->held->window != hwnd && !IsWindow(script->held->window))) {
          script->held = Script::Held{hwnd, now + script->options.pause, std::nullopt, false};
          state.changed.notify_all();
        }
        if (now < script->held->due) return;
      }
      centre = Centre(control->GetPos());
      script->clickPending = hwnd;
      Advance(state);
      break;
    }
  }
  // The modal window the wait was met in is the box line's, as if its run started now.
  if (answerBox) {
    ScriptedBox(hwnd);
    return;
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

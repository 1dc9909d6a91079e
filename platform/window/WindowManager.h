#pragma once
// The process-wide table of windows and of the message queues of the threads that own them.
// One lock guards both; window procedures and parameter deleters always run without it.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/window/WinUser.h"
#include "platform/window/WindowState.h"

namespace platform::window {

class WindowManager {
 public:
  // Never destroyed: threads may still post while statics are torn down at exit.
  static WindowManager& Instance();

  // native false: a message-only window (the creation's geometry and styles are ignored).
  HWND create(const WindowCreation& creation, bool native);
  // Owned windows go first, then WM_DESTROY and WM_NCDESTROY reach the window.
  BOOL destroy(HWND hwnd);
  bool exists(HWND hwnd);

  // Runs f(WindowState&) under the table's lock; false for an unknown window. f must not call
  // back into the window layer.
  template <class F>
  bool withState(HWND hwnd, F&& f) {
    Lock lock(mutex_);
    WindowState* state = stateLocked(hwnd);
    if (state == nullptr) return false;
    f(*state);
    return true;
  }
  // The calling thread's visible native windows, front first.
  std::vector<HWND> visibleWindowsInFront();
  // Gives the window a place in front of (or behind) every other of its band.
  void restack(HWND hwnd, bool toFront);
  // The keyboard focus and the mouse capture; each answers the previous holder. A window
  // that goes loses both.
  HWND exchangeFocus(HWND hwnd);
  HWND focus();
  HWND exchangeCapture(HWND hwnd);
  HWND capture();

  BOOL post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  UINT_PTR setTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
  BOOL killTimer(HWND hwnd, UINT_PTR id);

  BOOL getMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
  BOOL peekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
  LRESULT dispatch(const MSG* msg);
  void postQuit(int exitCode);
  bool pump(const std::function<bool()>& done, std::chrono::milliseconds bound);

  LONG_PTR userData(HWND hwnd);
  LONG_PTR setUserData(HWND hwnd, LONG_PTR value);
  BOOL setProp(HWND hwnd, const char* name, HANDLE data);
  HANDLE getProp(HWND hwnd, const char* name);
  HANDLE removeProp(HWND hwnd, const char* name);
  HWND find(const char* className, const char* title);
  BOOL setTitle(HWND hwnd, const char* title);
  int getTitle(HWND hwnd, char* buffer, int size);

  void setParamDeleter(UINT message, ParamDeleter deleter);
  void wakeAllThreads();

  struct ThreadQueue;
  // The calling thread is ending: its windows go without WM_DESTROY (nothing may run on it).
  void threadEnded(ThreadQueue* queue);

 private:
  struct Window;
  struct Filter;
  // A message that will never be delivered, with the deleter of its parameter.
  struct Orphan {
    ParamDeleter deleter;
    WPARAM wParam;
    LPARAM lParam;
  };
  using Lock = std::unique_lock<std::mutex>;

  WindowManager() = default;

  WindowState* stateLocked(HWND hwnd);

  ThreadQueue* currentQueue(const Lock& lock);
  Window* findWindow(HWND hwnd);
  Window* ownWindow(HWND hwnd);
  Orphan orphan(const MSG& msg) const;
  static void Free(const std::vector<Orphan>& orphans);

  // Each answers one message sent to this thread; false when none waits. Drops the lock while
  // the procedure runs.
  bool deliverSent(Lock& lock, ThreadQueue* queue);
  bool take(ThreadQueue* queue, MSG* msg, const Filter& filter, bool remove);
  bool takePosted(ThreadQueue* queue, MSG* msg, const Filter& filter, bool remove);
  bool takePaint(ThreadQueue* queue, MSG* msg, const Filter& filter);
  bool takeTimer(ThreadQueue* queue, MSG* msg, const Filter& filter, bool remove);
  TIMERPROC timerProc(const MSG& msg);
  std::optional<uint64_t> nextTimerDue(const ThreadQueue* queue) const;
  void removeWindow(HWND hwnd, std::vector<Orphan>* orphans);
  void wakeQueue(ThreadQueue* queue);

  std::mutex mutex_;
  uintptr_t next_handle_ = 0x10000;
  int64_t front_z_ = 0;
  HWND focus_ = nullptr;
  HWND capture_ = nullptr;
  int64_t back_z_ = 0;
  std::map<uintptr_t, std::unique_ptr<Window>> windows_;  // in creation order
  std::unordered_map<UINT, ParamDeleter> deleters_;
  std::vector<ThreadQueue*> queues_;
};

}  // namespace platform::window

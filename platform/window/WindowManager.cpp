/*
 * Keeps one table of windows, keyed by handle value, and one message queue per thread, all guarded
 * by a single mutex. Window procedures, timer procedures and parameter deleters are called with
 * that lock released. Posting appends to the owning thread's queue and wakes that thread. Sending
 * from another thread parks a SentMessage from the sender's stack in the owner's inbox, and the
 * sender keeps answering its own inbox until the message is marked done. getMessage, peekMessage
 * and pump answer sent messages first, then hand out posted messages, a quit request, a repaint
 * and a due timer, in that order, and otherwise wait through the backend. A thread's queue is made
 * on first use and torn down with its windows when the thread exits.
 */
#include "platform/window/WindowManager.h"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/os/text/AsciiCase.h"
#include "platform/window/WindowBackend.h"

namespace platform::window {
namespace {

// The handle's integer value is the map key, so windows_ iterates in handle order.
uintptr_t Key(HWND hwnd) { return reinterpret_cast<uintptr_t>(hwnd); }

}  // namespace

// Here, where windows are made, rather than beside the geometry code: a program that only
// queues messages then links none of the geometry, input and painting code.
RECT WindowRect(int64_t x, int64_t y, int64_t cx, int64_t cy) {
  // Clamps a corner coordinate into plus or minus kMaxWindowCoordinate.
  const auto corner = [](int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, -kMaxWindowCoordinate, kMaxWindowCoordinate));
  };
  // Clamps a side length into 0..kMaxWindowSide, so a negative size gives an empty rectangle:
  // WindowRect(10, 20, 300, -4) is {10, 20, 310, 20}.
  const auto side = [](int64_t v) {
    return static_cast<LONG>(std::clamp<int64_t>(v, 0, kMaxWindowSide));
  };
  const LONG left = corner(x);
  const LONG top = corner(y);
  return RECT{left, top, left + side(cx), top + side(cy)};
}

// A message sent from another thread; it lives on the sender's stack until done is set.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  // The queue woken once result and done are written.
  WindowManager::ThreadQueue* sender;
  // Set by deliverSent. It stays 0 when removeWindow ends the wait instead.
  LRESULT result = 0;
  // Written under the lock. The sender's loop in send polls it.
  bool done = false;
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  // Clamped by setTimer to USER_TIMER_MINIMUM..USER_TIMER_MAXIMUM, in the units of the backend's
  // timerNow.
  uint64_t period;
  // Absolute time on the timerNow clock at which the timer next fires.
  uint64_t due;
  TIMERPROC proc;
};

// One per thread that touched the manager. All fields are read and written only under mutex_.
struct WindowManager::ThreadQueue {
  // Waited on through the backend's waitForWork and notified by wakeQueue.
  std::condition_variable wake;
  std::deque<MSG> posted;
  // Pointers into senders' stacks. Each entry must be answered or marked done before its sender
  // can return.
  std::deque<SentMessage*> inbox;
  std::vector<Timer> timers;  // in the order they were set
  // A flag rather than a queued message, so take reports WM_QUIT only after every posted message
  // that matches the filter.
  bool quit = false;
  int quit_code = 0;
};

// The table entry for one handle. owner is the queue of the creating thread, and only that thread
// may destroy the window or set timers on it.
struct WindowManager::Window {
  ThreadQueue* owner;
  WNDPROC procedure;
  LONG_PTR user_data;
  std::string class_name;
  std::string title;
  using Prop = std::pair<std::string, HANDLE>;
  std::vector<Prop> props;  // few per window
  // Set when destroy begins. A second destroy then returns FALSE, and takePaint stops offering
  // WM_PAINT for the window.
  bool destroying = false;
  WindowState state;

  // Case-insensitive linear search. The pointer it returns is invalidated by any later change to
  // props.
  Prop* findProp(const char* name) {
    for (Prop& prop : props) {
      if (EqualNoCase(prop.first, name)) return &prop;
    }
    return nullptr;
  }
};

// A null hwnd matches any window. min and max both 0 match every message; otherwise the range is
// inclusive, so WM_TIMER..WM_TIMER selects only timers.
struct WindowManager::Filter {
  HWND hwnd;
  UINT min;
  UINT max;

  bool matches(HWND target, UINT message) const {
    if (hwnd != nullptr && target != hwnd) return false;
    return (min == 0 && max == 0) || (message >= min && message <= max);
  }
};

namespace {

// Ends the thread's queue with the thread, whatever way the thread leaves.
struct QueueHolder {
  WindowManager::ThreadQueue* queue = nullptr;
  // Runs as the thread exits, only for threads that made a queue.
  ~QueueHolder() {
    if (queue != nullptr) WindowManager::Instance().threadEnded(queue);
  }
};

thread_local QueueHolder t_holder;

}  // namespace

// Placement new into static storage means no destructor ever runs. The function-local static makes
// the first call's construction thread-safe.
WindowManager& WindowManager::Instance() {
  alignas(WindowManager) static unsigned char storage[sizeof(WindowManager)];
  static WindowManager* manager = new (storage) WindowManager();
  return *manager;
}

// The Lock parameter only shows that the caller holds mutex_. The queue is registered in queues_
// so that wakeAllThreads reaches it.
WindowManager::ThreadQueue* WindowManager::currentQueue(const Lock&) {
  if (t_holder.queue == nullptr) {
    t_holder.queue = new ThreadQueue;
    queues_.push_back(t_holder.queue);
  }
  return t_holder.queue;
}

WindowManager::Window* WindowManager::findWindow(HWND hwnd) {
  auto it = windows_.find(Key(hwnd));
  return it != windows_.end() ? it->second.get() : nullptr;
}

// A window the calling thread owns, or null.
WindowManager::Window* WindowManager::ownWindow(HWND hwnd) {
  Window* window = findWindow(hwnd);
  // A thread without a queue has a null t_holder.queue, while every window has a non-null owner,
  // so such a thread owns nothing.
  if (window == nullptr || window->owner != t_holder.queue) return nullptr;
  return window;
}

// The deleter is null when none is registered for the message number, and Free then skips it.
WindowManager::Orphan WindowManager::orphan(const MSG& msg) const {
  auto it = deleters_.find(msg.message);
  return {it != deleters_.end() ? it->second : nullptr, msg.wParam, msg.lParam};
}

void WindowManager::Free(const std::vector<Orphan>& orphans) {
  for (const Orphan& o : orphans) {
    if (o.deleter != nullptr) o.deleter(o.wParam, o.lParam);
  }
}

// A null procedure fails before anything is made.
HWND WindowManager::create(const WindowCreation& creation, bool native) {
  if (creation.procedure == nullptr) return nullptr;
  HWND hwnd;
  WindowState state;
  {
    Lock lock(mutex_);
    auto window = std::make_unique<Window>();
    window->owner = currentQueue(lock);
    window->procedure = creation.procedure;
    window->user_data = reinterpret_cast<LONG_PTR>(creation.user_data);
    window->class_name = creation.class_name != nullptr ? creation.class_name : "";
    window->title = creation.title != nullptr ? creation.title : "";
    if (native) {
      WindowState& s = window->state;
      s.native = true;
      const RECT& r = creation.rect;
      s.rect = WindowRect(r.left, r.top, int64_t{r.right} - r.left, int64_t{r.bottom} - r.top);
      // A new native window starts hidden, whatever style was asked for.
      s.style = creation.style & ~WS_VISIBLE;
      s.ex_style = creation.ex_style;
      // An owner is kept only if it names a live window, which destroy later uses to take owned
      // windows first.
      s.owner = findWindow(creation.owner) != nullptr ? creation.owner : nullptr;
      s.enabled = (creation.style & WS_DISABLED) == 0;
      s.z = ++front_z_;
      // The state is copied while the lock is held, so the backend call below can run without the
      // lock.
      state = s;
    }
    // Handles start at 0x10000 and step by 4, so they never collide with null and grow in creation
    // order.
    uintptr_t key = next_handle_;
    next_handle_ += 4;
    hwnd = reinterpret_cast<HWND>(key);
    windows_.emplace(key, std::move(window));
  }
  // The backend learns of the window before WM_CREATE runs.
  if (native) CurrentWindowBackend().windowCreated(hwnd, state, creation.title);
  // A -1 answer undoes the creation through destroy, so the procedure also receives WM_DESTROY and
  // WM_NCDESTROY.
  if (creation.procedure(hwnd, WM_CREATE, 0, 0) == -1) {
    destroy(hwnd);
    return nullptr;
  }
  return hwnd;
}

BOOL WindowManager::destroy(HWND hwnd) {
  WNDPROC procedure;
  std::vector<HWND> owned;
  {
    Lock lock(mutex_);
    Window* window = ownWindow(hwnd);
    // Only the owning thread can destroy a window, and only once.
    if (window == nullptr || window->destroying) return FALSE;
    window->destroying = true;
    procedure = window->procedure;
    // Owned windows are gathered under the lock but destroyed after it is released, because
    // destroy relocks it. Any owned window belonging to another thread is skipped, since destroy
    // returns FALSE for it.
    for (const auto& [key, other] : windows_) {
      if (other->state.owner == hwnd) owned.push_back(reinterpret_cast<HWND>(key));
    }
  }
  for (HWND child : owned) destroy(child);
  procedure(hwnd, WM_DESTROY, 0, 0);
  procedure(hwnd, WM_NCDESTROY, 0, 0);  // the last message; the window still answers
  std::vector<Orphan> orphans;
  {
    Lock lock(mutex_);
    // The window is removed only after WM_NCDESTROY, so its procedure could still look it up until
    // then.
    removeWindow(hwnd, &orphans);
  }
  Free(orphans);
  CurrentWindowBackend().windowDestroyed(hwnd);
  return TRUE;
}

// The caller must hold mutex_.
WindowState* WindowManager::stateLocked(HWND hwnd) {
  Window* window = findWindow(hwnd);
  return window != nullptr ? &window->state : nullptr;
}

std::vector<HWND> WindowManager::visibleWindowsInFront() {
  std::vector<std::pair<HWND, const WindowState*>> found;
  Lock lock(mutex_);
  for (const auto& [key, window] : windows_) {
    if (window->owner != t_holder.queue || !window->state.native || !window->state.visible)
      continue;
    found.emplace_back(reinterpret_cast<HWND>(key), &window->state);
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return InFrontOf(*a.second, *b.second); });
  std::vector<HWND> order;
  order.reserve(found.size());
  for (const auto& entry : found) order.push_back(entry.first);
  return order;
}

HWND WindowManager::exchangeFocus(HWND hwnd) {
  Lock lock(mutex_);
  return std::exchange(focus_, hwnd);
}

HWND WindowManager::focus() {
  Lock lock(mutex_);
  return focus_;
}

HWND WindowManager::exchangeCapture(HWND hwnd) {
  Lock lock(mutex_);
  return std::exchange(capture_, hwnd);
}

HWND WindowManager::capture() {
  Lock lock(mutex_);
  return capture_;
}

void WindowManager::restack(HWND hwnd, bool toFront) {
  Lock lock(mutex_);
  // front_z_ only grows and back_z_ only shrinks, so each call goes past every earlier one. With
  // front_z_ at 5, toFront gives 6; with back_z_ at 0, the other way gives -1.
  if (WindowState* state = stateLocked(hwnd)) state->z = toFront ? ++front_z_ : --back_z_;
}

// With the lock held: the window, its timers and its queued messages go; senders waiting on
// it get 0.
void WindowManager::removeWindow(HWND hwnd, std::vector<Orphan>* orphans) {
  auto it = windows_.find(Key(hwnd));
  if (it == windows_.end()) return;
  // The owner is read before erase destroys the Window.
  ThreadQueue* queue = it->second->owner;
  const WindowState& state = it->second->state;
  // The frame is freed by whatever releaser was recorded when it was made.
  if (state.frame != nullptr) state.releaseFrame(state.frame);
  windows_.erase(it);
  if (focus_ == hwnd) focus_ = nullptr;
  if (capture_ == hwnd) capture_ = nullptr;

  auto& timers = queue->timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [hwnd](const Timer& t) { return t.hwnd == hwnd; }),
               timers.end());

  auto& posted = queue->posted;
  // The partition keeps other messages in their order. This window's messages move to the tail and
  // become orphans.
  auto kept = std::stable_partition(posted.begin(), posted.end(),
                                    [hwnd](const MSG& m) { return m.hwnd != hwnd; });
  for (auto m = kept; m != posted.end(); ++m) orphans->push_back(orphan(*m));
  posted.erase(kept, posted.end());

  auto& inbox = queue->inbox;
  // Each waiting sender is released with done set and result left at 0.
  auto waiting = std::stable_partition(inbox.begin(), inbox.end(),
                                       [hwnd](const SentMessage* s) { return s->hwnd != hwnd; });
  for (auto s = waiting; s != inbox.end(); ++s) {
    (*s)->done = true;
    wakeQueue((*s)->sender);
  }
  inbox.erase(waiting, inbox.end());
}

// Called from QueueHolder's destructor on the ending thread.
void WindowManager::threadEnded(ThreadQueue* queue) {
  std::vector<HWND> gone;
  std::vector<Orphan> orphans;
  {
    Lock lock(mutex_);
    for (const auto& [key, window] : windows_) {
      if (window->owner == queue) gone.push_back(reinterpret_cast<HWND>(key));
    }
    for (HWND hwnd : gone) removeWindow(hwnd, &orphans);
    // Whatever posted messages are left, including thread messages with no window, lose their
    // parameters too.
    for (const MSG& m : queue->posted) orphans.push_back(orphan(m));
    queues_.erase(std::find(queues_.begin(), queues_.end(), queue));
  }
  Free(orphans);
  // Backend calls and deleters run after the lock is released.
  for (HWND hwnd : gone) CurrentWindowBackend().windowDestroyed(hwnd);
  delete queue;
  // Clearing the holder keeps its destructor from ending the queue again.
  t_holder.queue = nullptr;
}

bool WindowManager::exists(HWND hwnd) {
  Lock lock(mutex_);
  return findWindow(hwnd) != nullptr;
}

// Any thread may post. The message is stamped with timerNow, cut to DWORD.
BOOL WindowManager::post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Orphan lost;
  {
    Lock lock(mutex_);
    Window* window = findWindow(hwnd);
    if (window != nullptr) {
      auto time = static_cast<DWORD>(CurrentWindowBackend().timerNow());
      window->owner->posted.push_back(MSG{hwnd, message, wParam, lParam, time});
      wakeQueue(window->owner);
      return TRUE;
    }
    // An unknown or null handle means the message can never arrive, so its parameters go to the
    // deleter and the call returns FALSE.
    lost = orphan(MSG{hwnd, message, wParam, lParam, 0});
  }
  Free({lost});
  return FALSE;
}

// An unknown window answers 0.
LRESULT WindowManager::send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Lock lock(mutex_);
  Window* window = findWindow(hwnd);
  if (window == nullptr) return 0;
  // This also gives the sender a queue that the receiver can wake.
  ThreadQueue* self = currentQueue(lock);
  // On the owning thread the procedure is called directly, without the lock and without queuing.
  if (window->owner == self) {
    WNDPROC procedure = window->procedure;
    lock.unlock();
    return procedure(hwnd, message, wParam, lParam);
  }
  // Lives on this stack frame, which the loop below keeps alive until done is set.
  SentMessage sent{hwnd, message, wParam, lParam, self};
  window->owner->inbox.push_back(&sent);
  wakeQueue(window->owner);
  // Messages sent to this thread meanwhile are answered, so two threads sending to each
  // other both get their answers.
  while (!sent.done) {
    if (deliverSent(lock, self)) continue;
    CurrentWindowBackend().waitForWork(lock, self->wake, std::nullopt, std::nullopt);
  }
  return sent.result;
}

// Takes the oldest entry. If the window has gone meanwhile, the sender gets 0.
bool WindowManager::deliverSent(Lock& lock, ThreadQueue* queue) {
  if (queue->inbox.empty()) return false;
  SentMessage* sent = queue->inbox.front();
  queue->inbox.pop_front();
  Window* window = findWindow(sent->hwnd);
  LRESULT result = 0;
  if (window != nullptr) {
    WNDPROC procedure = window->procedure;
    // Unlocking lets the procedure post, send or create windows.
    lock.unlock();
    result = procedure(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    lock.lock();
  }
  sent->result = result;
  sent->done = true;
  wakeQueue(sent->sender);
  return true;
}

// Only the owning thread may set a timer.
UINT_PTR WindowManager::setTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  Lock lock(mutex_);
  Window* window = ownWindow(hwnd);
  if (window == nullptr) return 0;
  uint64_t period = std::clamp(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  uint64_t due = CurrentWindowBackend().timerNow() + period;
  auto& timers = window->owner->timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  // The same window and id replace the old timer and restart its period from now.
  if (it != timers.end()) {
    *it = Timer{hwnd, id, period, due, proc};
  } else {
    timers.push_back(Timer{hwnd, id, period, due, proc});
  }
  // An id of 0 is stored as 0 but reported as 1.
  return id != 0 ? id : 1;
}

BOOL WindowManager::killTimer(HWND hwnd, UINT_PTR id) {
  Lock lock(mutex_);
  Window* window = ownWindow(hwnd);
  if (window == nullptr) return FALSE;
  auto& timers = window->owner->timers;
  auto it = std::find_if(timers.begin(), timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == timers.end()) return FALSE;
  timers.erase(it);
  return TRUE;
}

void WindowManager::wakeQueue(ThreadQueue* queue) {
  queue->wake.notify_all();
  // Besides the condition variable, the backend is woken so that a thread blocked in its wait
  // returns.
  CurrentWindowBackend().wakeUp();
}

// Posted messages first, then the quit request, then a repaint, then a due timer.
bool WindowManager::take(ThreadQueue* queue, MSG* msg, const Filter& filter, bool remove) {
  if (takePosted(queue, msg, filter, remove)) return true;
  // The quit message has no window and carries the exit code in wParam. A peek without remove
  // leaves the request standing.
  if (queue->quit) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(queue->quit_code), 0,
               static_cast<DWORD>(CurrentWindowBackend().timerNow())};
    if (remove) queue->quit = false;
    return true;
  }
  // WM_PAINT is never removed here; takePaint offers it again on each call while the window is
  // dirty.
  if (takePaint(queue, msg, filter)) return true;
  return takeTimer(queue, msg, filter, remove);
}

// WM_PAINT stays due until the window validates its area (BeginPaint ... EndPaint).
bool WindowManager::takePaint(ThreadQueue* queue, MSG* msg, const Filter& filter) {
  for (const auto& [key, window] : windows_) {
    const WindowState& s = window->state;
    // Only dirty, visible windows of this queue that are not being destroyed qualify, taken in
    // handle order.
    if (window->owner != queue || !s.dirty || !s.visible || window->destroying) continue;
    HWND hwnd = reinterpret_cast<HWND>(key);
    if (!filter.matches(hwnd, WM_PAINT)) continue;
    *msg = MSG{hwnd, WM_PAINT, 0, 0, static_cast<DWORD>(CurrentWindowBackend().timerNow())};
    return true;
  }
  return false;
}

bool WindowManager::takePosted(ThreadQueue* queue, MSG* msg, const Filter& filter, bool remove) {
  auto& posted = queue->posted;
  // The first posted message that matches is taken, even if others stand ahead of it.
  auto it = std::find_if(posted.begin(), posted.end(),
                         [&](const MSG& m) { return filter.matches(m.hwnd, m.message); });
  if (it == posted.end()) return false;
  *msg = *it;
  if (remove) posted.erase(it);
  return true;
}

// The timer due first; taking its message starts its next period, so no backlog builds up.
bool WindowManager::takeTimer(ThreadQueue* queue, MSG* msg, const Filter& filter, bool remove) {
  uint64_t now = CurrentWindowBackend().timerNow();
  Timer* next = nullptr;
  for (Timer& t : queue->timers) {
    // Only timers already due count. A strict < keeps the earliest set one when due times tie.
    if (t.due > now || !filter.matches(t.hwnd, WM_TIMER)) continue;
    if (next == nullptr || t.due < next->due) next = &t;
  }
  if (next == nullptr) return false;
  *msg = MSG{next->hwnd, WM_TIMER, next->id, reinterpret_cast<LPARAM>(next->proc),
             static_cast<DWORD>(now)};
  // With period 100, due 1000 and now 1350, a single WM_TIMER comes out and the next one is due at
  // 1450, not three late ones.
  if (remove) next->due = now + next->period;
  return true;
}

// The procedure of a live timer that msg came from; a posted WM_TIMER with a made-up lParam
// never gets called as code.
TIMERPROC WindowManager::timerProc(const MSG& msg) {
  // Returns a procedure only if a live timer on a window of this thread has the same id and
  // procedure.
  if (msg.message != WM_TIMER || msg.lParam == 0) return nullptr;
  Lock lock(mutex_);
  Window* window = ownWindow(msg.hwnd);
  if (window == nullptr) return nullptr;
  for (const Timer& t : window->owner->timers) {
    if (t.hwnd == msg.hwnd && t.id == msg.wParam &&
        reinterpret_cast<LPARAM>(t.proc) == msg.lParam) {
      return t.proc;
    }
  }
  return nullptr;
}

// The earliest due time, even if already passed. It is nullopt when the thread has no timers, so
// the wait has no timer bound.
std::optional<uint64_t> WindowManager::nextTimerDue(const ThreadQueue* queue) const {
  std::optional<uint64_t> due;
  for (const Timer& t : queue->timers) {
    if (!due || t.due < *due) due = t.due;
  }
  return due;
}

BOOL WindowManager::getMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  Lock lock(mutex_);
  // Returns -1 for a null msg or for a filter window the caller does not own.
  if (msg == nullptr || (hwnd != nullptr && ownWindow(hwnd) == nullptr)) return -1;
  ThreadQueue* queue = currentQueue(lock);
  const Filter filter{hwnd, filterMin, filterMax};
  for (;;) {
    if (deliverSent(lock, queue)) continue;
    // FALSE only for WM_QUIT, which also clears the quit request.
    if (take(queue, msg, filter, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    CurrentWindowBackend().waitForWork(lock, queue->wake, nextTimerDue(queue), std::nullopt);
  }
}

BOOL WindowManager::peekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax,
                                UINT removeMsg) {
  Lock lock(mutex_);
  if (msg == nullptr) return FALSE;
  ThreadQueue* queue = currentQueue(lock);
  // Every waiting sent message is answered before the single take below. peekMessage never waits.
  while (deliverSent(lock, queue)) {
  }
  return take(queue, msg, Filter{hwnd, filterMin, filterMax}, (removeMsg & PM_REMOVE) != 0) ? TRUE
                                                                                            : FALSE;
}

LRESULT WindowManager::dispatch(const MSG* msg) {
  // Messages with no window, such as WM_QUIT, are not dispatched and answer 0.
  if (msg == nullptr || msg->hwnd == nullptr) return 0;
  if (TIMERPROC proc = timerProc(*msg)) {
    // A timer procedure receives the message time in place of lParam, and the window procedure is
    // not called.
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  WNDPROC procedure = nullptr;
  Orphan lost{};
  {
    Lock lock(mutex_);
    // A window that is gone, or belongs to another thread, cannot take the message, so its
    // parameters are freed.
    if (Window* window = ownWindow(msg->hwnd)) {
      procedure = window->procedure;
    } else {
      lost = orphan(*msg);
    }
  }
  if (procedure == nullptr) {
    Free({lost});
    return 0;
  }
  return procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// A later call overwrites the exit code of an earlier one that was not yet taken.
void WindowManager::postQuit(int exitCode) {
  Lock lock(mutex_);
  ThreadQueue* queue = currentQueue(lock);
  queue->quit = true;
  queue->quit_code = exitCode;
}

// Dispatches messages until done() is true, then returns true. Returns false when nothing is left
// to take after the deadline. The deadline is checked only when no message is ready.
bool WindowManager::pump(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (done()) return true;
    MSG msg;
    {
      Lock lock(mutex_);
      ThreadQueue* queue = currentQueue(lock);
      if (deliverSent(lock, queue)) continue;
      if (!take(queue, &msg, Filter{nullptr, 0, 0}, true)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        CurrentWindowBackend().waitForWork(lock, queue->wake, nextTimerDue(queue), deadline);
        continue;
      }
    }
    if (msg.message == WM_QUIT) {
      // The request is set again so that the caller's own message loop still ends. pump itself
      // stops here.
      postQuit(static_cast<int>(msg.wParam));  // the outer loop still has to see it
      return done();
    }
    dispatch(&msg);
  }
}

LONG_PTR WindowManager::userData(HWND hwnd) {
  Lock lock(mutex_);
  Window* window = findWindow(hwnd);
  // 0 for an unknown window, which looks the same as a stored 0.
  return window != nullptr ? window->user_data : 0;
}

LONG_PTR WindowManager::setUserData(HWND hwnd, LONG_PTR value) {
  Lock lock(mutex_);
  Window* window = findWindow(hwnd);
  if (window == nullptr) return 0;
  // Returns the previous value.
  return std::exchange(window->user_data, value);
}

BOOL WindowManager::setProp(HWND hwnd, const char* name, HANDLE data) {
  if (name == nullptr) return FALSE;
  Lock lock(mutex_);
  Window* window = findWindow(hwnd);
  if (window == nullptr) return FALSE;
  // Names are compared case-insensitively, so "Foo" replaces "FOO".
  if (Window::Prop* prop = window->findProp(name)) {
    prop->second = data;
  } else {
    window->props.emplace_back(name, data);
  }
  return TRUE;
}

HANDLE WindowManager::getProp(HWND hwnd, const char* name) {
  if (name == nullptr) return nullptr;
  Lock lock(mutex_);
  Window* window = findWindow(hwnd);
  Window::Prop* prop = window != nullptr ? window->findProp(name) : nullptr;
  return prop != nullptr ? prop->second : nullptr;
}

HANDLE WindowManager::removeProp(HWND hwnd, const char* name) {
  if (name == nullptr) return nullptr;
  Lock lock(mutex_);
  Window* window = findWindow(hwnd);
  Window::Prop* prop = window != nullptr ? window->findProp(name) : nullptr;
  if (prop == nullptr) return nullptr;
  HANDLE data = prop->second;
  // The index is taken from the pointer's offset into props.
  window->props.erase(window->props.begin() + (prop - window->props.data()));
  return data;
}

HWND WindowManager::find(const char* className, const char* title) {
  Lock lock(mutex_);
  // Walking backwards in handle order means the newest match wins. A null class name or title
  // matches any window.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    const Window& window = *it->second;
    if (className != nullptr && !EqualNoCase(window.class_name, className)) continue;
    if (title != nullptr && !EqualNoCase(window.title, title)) continue;
    return reinterpret_cast<HWND>(it->first);
  }
  return nullptr;
}

BOOL WindowManager::setTitle(HWND hwnd, const char* title) {
  {
    Lock lock(mutex_);
    Window* window = findWindow(hwnd);
    if (window == nullptr) return FALSE;
    window->title = title != nullptr ? title : "";
  }
  // A null title is stored and reported to the backend as empty.
  CurrentWindowBackend().windowTitleChanged(hwnd, title != nullptr ? title : "");
  return TRUE;
}

int WindowManager::getTitle(HWND hwnd, char* buffer, int size) {
  Lock lock(mutex_);
  Window* window = findWindow(hwnd);
  // Any usable buffer is terminated, even for an unknown window.
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  if (window == nullptr) return 0;
  // A size of 4 with the title "Hello" copies "Hel" and returns 3.
  const int n = std::min<int>(size - 1, static_cast<int>(window->title.size()));
  window->title.copy(buffer, static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

void WindowManager::setParamDeleter(UINT message, ParamDeleter deleter) {
  Lock lock(mutex_);
  // A null deleter removes the entry, leaving that message's parameters unfreed.
  if (deleter != nullptr) {
    deleters_[message] = deleter;
  } else {
    deleters_.erase(message);
  }
}

void WindowManager::wakeAllThreads() {
  Lock lock(mutex_);
  for (ThreadQueue* queue : queues_) wakeQueue(queue);
}

// Waking every queue makes each waiting thread look again at its timer due times.
void NotifyTimerClockMoved() { WindowManager::Instance().wakeAllThreads(); }

}  // namespace platform::window

/*
 * Implements events as reference-counted kernel objects whose signalled flag is guarded by a
 * Monitor; set and reset change the flag under its lock, and waits go through Monitor::waitFor.
 */
#include "platform/os/threads/Event.h"

#include <new>

#include "platform/os/threads/Monitor.h"

namespace {

class EventObject final : public platform::KernelObject {
 public:
  EventObject(bool manualReset, bool initialState)
      : manual_reset_(manualReset), signalled_(initialState) {}

  // An auto-reset event passes consume, so the first waiter to see the flag clears it; a
  // manual-reset event stays signalled for every waiter.
  bool waitFor(DWORD ms) override { return monitor_.waitFor(signalled_, ms, !manual_reset_); }

  void set() {
    platform::MonitorLock lock(monitor_);
    signalled_ = true;
    monitor_.notifyAll();
  }

  void reset() {
    platform::MonitorLock lock(monitor_);
    signalled_ = false;
  }

 private:
  const bool manual_reset_;
  bool signalled_;
  platform::Monitor monitor_;
};

// Null for a handle that is no event, so SetEvent and ResetEvent answer FALSE.
EventObject* AsEvent(HANDLE handle) { return dynamic_cast<EventObject*>(handle); }

}  // namespace

HANDLE CreateEvent(void* attributes, BOOL manualReset, BOOL initialState, const char* name) {
  if (name != nullptr) return nullptr;
  // On allocation failure the caller gets a null handle.
  return new (std::nothrow) EventObject(manualReset != FALSE, initialState != FALSE);
}

BOOL SetEvent(HANDLE event) {
  EventObject* e = AsEvent(event);
  if (e == nullptr) return FALSE;
  e->set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  EventObject* e = AsEvent(event);
  if (e == nullptr) return FALSE;
  e->reset();
  return TRUE;
}

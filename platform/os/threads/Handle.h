#pragma once
// Kernel-object handles: threads (and later events, processes) are waited on and closed
// through one handle type, as the system's code does with its Windows handles.
#include <atomic>
#include <cstdint>

#include "platform/os/system/WinTypes.h"

namespace platform {

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;

  // True when the object was signalled within ms milliseconds (INFINITE waits for ever).
  virtual bool waitFor(DWORD ms) = 0;

  void addRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 protected:
  virtual ~KernelObject() = default;

 private:
  std::atomic<int> refs_{1};
};

}  // namespace platform

using HANDLE = platform::KernelObject*;

// What a failed snapshot answers; waiting on it or closing it fails harmlessly.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

DWORD WaitForSingleObject(HANDLE handle, DWORD ms);
BOOL CloseHandle(HANDLE handle);

#pragma once
// Storage for a process-wide instance that is built in place and never destroyed: detached
// threads may still use it while the process exits, after static destructors have run. Kept
// as a function-local static, its construction is thread-safe.
#include <new>
#include <utility>

template <class T>
class NeverDestroyed {
 public:
  template <class... Args>
  explicit NeverDestroyed(Args&&... args) {
    new (storage_) T(std::forward<Args>(args)...);
  }
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

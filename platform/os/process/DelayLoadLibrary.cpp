/*
 * Resolves a library's functions once per process under a mutex and publishes success through an
 * atomic flag, so later calls skip the lock. Symbol serves the stubs and ends the program when the
 * library could not be had.
 */
#include "platform/os/process/DelayLoadLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

DelayLoadLibrary::DelayLoadLibrary(const char* soname, std::vector<const char*> symbols)
    : soname_(soname), names_(std::move(symbols)), addresses_(names_.size(), nullptr) {}

bool DelayLoadLibrary::Load(std::string* error) {
  // Acquire pairs with the release store below, so a thread that sees true also sees every address
  // written before it.
  if (loaded_.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!tried_) {
    tried_ = true;
    // Its own namespace: its symbols resolve no other module's references, ours included.
    void* module = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* why = ::dlerror();
      error_ = std::string("cannot open ") + soname_ + ": " + (why != nullptr ? why : "");
    }
    // Setting module to null at the first missing name ends the loop, so error_ reports that first
    // name.
    for (std::size_t i = 0; module != nullptr && i < names_.size(); ++i) {
      addresses_[i] = ::dlsym(module, names_[i]);
      if (addresses_[i] == nullptr) {
        // Another version of the library; it stays mapped but unused (closing libraries
        // that register types is not safe).
        error_ = std::string(soname_) + " lacks " + names_[i];
        module = nullptr;
      }
    }
    if (module != nullptr) loaded_.store(true, std::memory_order_release);
  }
  // Relaxed is enough here: the mutex is held, and the store was made under it.
  if (loaded_.load(std::memory_order_relaxed)) return true;
  if (error != nullptr) *error = error_;
  return false;
}

void* DelayLoadLibrary::Symbol(std::size_t index) {
  if (loaded_.load(std::memory_order_acquire) && index < addresses_.size())
    return addresses_[index];
  std::string error;
  if (!Load(&error) || index >= addresses_.size()) {
    std::fprintf(stderr, "%s called without the library: %s\n",
                 index < names_.size() ? names_[index] : soname_, error.c_str());
    std::abort();
  }
  return addresses_[index];
}

}  // namespace platform

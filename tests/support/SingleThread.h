#pragma once
// A forked death test copies only the forking thread: a lock another thread holds at that
// moment (the sanitizer's allocator, taken by a detached job on its way out) stays held in the
// child for ever. Cases that fork after starting jobs wait until the threads those jobs ran on
// are gone.
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace testing_support {

// The ids of this process's threads.
inline std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error))
    ids.insert(it->path().filename().string());
  return ids;
}

// True when every thread of this process is one of the ids.
inline bool OnlyThreadsOf(const std::set<std::string>& ids) {
  const std::set<std::string> now = ThreadIds();
  for (const std::string& id : now)
    if (ids.count(id) == 0) return false;
  return !now.empty();
}

}  // namespace testing_support

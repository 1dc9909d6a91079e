#pragma once
// Runs a step with the file rights of an ordinary user, so a file of mode 000 really cannot be
// read when the tests run as root (root reads it anyway). As root the step runs on a thread of
// its own whose file-system ids are nobody's: that drops root's file rights for the thread
// only. Otherwise it runs as it is.
#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace testing_support {

constexpr unsigned kNobody = 65534;

// The user the step acts as.
inline unsigned UnprivilegedUid() { return ::geteuid() == 0 ? kNobody : ::geteuid(); }

// Gives the folder and everything in it to that user (as root; otherwise they are ours).
inline void GiveToUnprivileged(const std::string& folder) {
  if (::geteuid() != 0) return;
  namespace fs = std::filesystem;
  ASSERT_EQ(::lchown(folder.c_str(), kNobody, kNobody), 0) << folder;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
}

template <class Step>
void RunUnprivileged(Step step) {
  if (::geteuid() != 0) {
    step();
    return;
  }
  std::thread thread([&] {
    ::setfsgid(kNobody);
    ::setfsuid(kNobody);
    // An id that cannot be set answers the current one.
    ASSERT_EQ(static_cast<unsigned>(::setfsuid(static_cast<uid_t>(-1))), kNobody);
    step();
  });
  thread.join();
}

}  // namespace testing_support

#pragma once
// Free space of the volume that holds a folder, for the updater's space check and the
// settings window. Lives on the caller's stack.
#include <cstdint>

class CHardDiskManager {
 public:
  CHardDiskManager() = default;
  virtual ~CHardDiskManager() = default;

  // Fills the three counts; false when the system cannot answer (the counts keep their
  // previous values).
  bool QueryFreeSpace(const char* folder);

  std::uint64_t GetFreeBytesAvailable() const { return mFreeBytesAvailable; }
  std::uint64_t GetTotalBytes() const { return mTotalBytes; }
  std::uint64_t GetTotalFreeBytes() const { return mTotalFreeBytes; }

 private:
  std::uint64_t mFreeBytesAvailable = 0;  // to the calling user
  std::uint64_t mTotalBytes = 0;
  std::uint64_t mTotalFreeBytes = 0;
};

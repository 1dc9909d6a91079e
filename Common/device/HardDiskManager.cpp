/*
 * Fills the three byte counts from GetDiskFreeSpaceExA, and stores them only after the call
 * succeeds.
 */
#include "Common/device/HardDiskManager.h"

#include "platform/os/paths/DiskSpace.h"

bool CHardDiskManager::QueryFreeSpace(const char* folder) {
  unsigned long long available = 0, total = 0, free = 0;
  if (!GetDiskFreeSpaceExA(folder, &available, &total, &free)) return false;
  mFreeBytesAvailable = available;
  mTotalBytes = total;
  mTotalFreeBytes = free;
  return true;
}

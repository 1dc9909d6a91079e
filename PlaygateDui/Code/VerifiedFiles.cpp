#include "PlaygateDui/Code/VerifiedFiles.h"

#include <cstdint>

#include "PlaygateDui/Code/UpdateLists.h"
#include "platform/os/files/FileSystem.h"

namespace {

// Length of the leading run of complete fields of a serialized message: a field cut off by
// the end of the bytes, and anything after it, is left out.
size_t CompleteFields(const std::string& bytes) {
  size_t at = 0;
  size_t complete = 0;
  const size_t size = bytes.size();
  auto varint = [&](uint64_t* value) {
    *value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at >= size) return false;
      const auto byte = static_cast<unsigned char>(bytes[at++]);
      *value |= static_cast<uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return true;
    }
    return false;
  };
  while (at < size) {
    uint64_t key = 0;
    uint64_t value = 0;
    if (!varint(&key)) break;
    const int wireType = static_cast<int>(key & 7);
    if (wireType == 0) {
      if (!varint(&value)) break;
    } else if (wireType == 2) {
      if (!varint(&value) || value > size - at) break;
      at += static_cast<size_t>(value);
    } else {
      break;  // the list's fields are all varints or length-delimited
    }
    complete = at;
  }
  return complete;
}

}  // namespace

bool VerifiedFiles::Read(const std::string& path, pb::VersionInfoList* list) {
  std::string bytes;
  list->Clear();
  if (!update_lists::ReadBytes(path.c_str(), &bytes)) return false;
  if (!list->ParseFromString(bytes)) {
    list->Clear();
    if (!list->ParseFromArray(bytes.data(), static_cast<int>(CompleteFields(bytes)))) {
      list->Clear();
      return false;
    }
  }
  return list->verlist_size() > 0;
}

bool VerifiedFiles::Rewrite(const pb::VersionInfoList& list) {
  mPending.Clear();
  std::string bytes;
  mAppendable = list.SerializeToString(&bytes) && update_lists::WriteBytes(mPath.c_str(), bytes);
  return mAppendable;
}

void VerifiedFiles::Add(const pb::VersionInfo& entry) {
  *mPending.add_verlist() = entry;
  if (mPending.verlist_size() >= kBatch) Flush();
}

bool VerifiedFiles::Flush() {
  if (mPending.verlist_size() == 0) return true;
  if (!mAppendable) {
    mPending.Clear();
    return false;
  }
  // Only the entries: the list's Version is in the file already.
  std::string bytes;
  const bool written =
      mPending.SerializeToString(&bytes) && platform::fs::AppendToFile(mPath.c_str(), bytes);
  // Unwritten entries are not kept: a failed write (a full disk) only costs the next run a
  // second look at those files.
  mPending.Clear();
  return written;
}

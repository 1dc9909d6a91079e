#include "PlaygateDui/Code/BackgroundMd5.h"

#include <algorithm>
#include <system_error>

#include "platform/os/files/FileSystem.h"

namespace {

// One read back and hash step: large enough to cost few calls, small enough to stay in the
// processor's cache between the read and the hash.
constexpr size_t kChunk = 256 * 1024;
// The thread is woken for no less than this, unless the writer waits for the digest: a slow
// network hands over many small pieces.
constexpr int64_t kWakeBytes = 64 * 1024;

}  // namespace

bool BackgroundMd5::Begin(std::FILE* file) {
  std::unique_lock<std::mutex> lock(mMutex);
  if (!mThread.joinable()) {
    try {
      mBuffer.resize(kChunk);
      mThread = std::thread([this] { work(); });
    } catch (const std::exception&) {
      return false;  // no thread (or no buffer): the caller hashes inline
    }
  }
  mFile = file;
  mWritten = mHashed = 0;
  mFinishing = mFailed = false;
  mMd5.reset();
  return true;
}

void BackgroundMd5::Written(int64_t length) {
  std::lock_guard<std::mutex> lock(mMutex);
  const bool idle = !due() && !mReading;
  mWritten = length;
  if (idle && due()) mChanged.notify_all();
}

std::string BackgroundMd5::Finish() {
  std::unique_lock<std::mutex> lock(mMutex);
  mFinishing = true;
  mChanged.notify_all();
  mChanged.wait(lock, [this] { return mFailed || (mHashed == mWritten && !mReading); });
  return mFailed ? std::string() : std::string(mMd5.toString().c_str());
}

void BackgroundMd5::Drop() {
  std::unique_lock<std::mutex> lock(mMutex);
  mChanged.wait(lock, [this] { return !mReading; });
  mFile = nullptr;
  mWritten = mHashed = 0;
  mFinishing = false;
}

void BackgroundMd5::Stop() {
  Drop();
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mThread.joinable()) return;
    mStopping = true;
  }
  mChanged.notify_all();
  mThread.join();
  std::lock_guard<std::mutex> lock(mMutex);
  mThread = std::thread();
  mStopping = false;
}

bool BackgroundMd5::due() const {
  if (mFile == nullptr || mFailed || mHashed >= mWritten) return false;
  return mFinishing || mWritten - mHashed >= kWakeBytes;
}

void BackgroundMd5::work() {
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;) {
    mChanged.wait(lock, [this] { return mStopping || due(); });
    if (mStopping) return;
    std::FILE* file = mFile;
    const int64_t offset = mHashed;
    const size_t size = static_cast<size_t>(std::min<int64_t>(mWritten - mHashed, kChunk));
    mReading = true;
    lock.unlock();
    const long long got = platform::fs::ReadFileAt(file, offset, mBuffer.data(), size);
    if (got > 0) mMd5.update(mBuffer.data(), static_cast<size_t>(got));
    lock.lock();
    mReading = false;
    // The bytes were written before they were announced: a short file is a failed read.
    if (got <= 0) {
      mFailed = true;
    } else {
      mHashed += got;
    }
    mChanged.notify_all();
  }
}

#pragma once
// The MD5 of a file while it is downloaded, computed on a thread of its own as the bytes reach
// the file: the downloading thread goes on receiving and writing while the bytes before are
// hashed, so a large file no longer costs it the hashing too. The thread reads the bytes back
// from the file (from the page cache, where they were just written), so no copy of them is
// held in memory. One object serves one downloading thread, one file at a time; its thread
// starts with the first file and lives until Stop.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Tabrix/core/MD5.h"

class BackgroundMd5 {
 public:
  BackgroundMd5() = default;
  ~BackgroundMd5() { Stop(); }
  BackgroundMd5(const BackgroundMd5&) = delete;
  BackgroundMd5& operator=(const BackgroundMd5&) = delete;

  // Starts on a new, empty file that can be read back (platform::fs::CreateFileForWriting
  // with readBack) and is written without a stdio buffer. False when no thread can be
  // started: the caller hashes the bytes itself.
  bool Begin(std::FILE* file);
  // The file now holds its first length bytes.
  void Written(int64_t length);
  // Waits until every written byte is hashed; their digest as 32 lower-case hexadecimal
  // digits, or empty when the file could not be read back.
  std::string Finish();
  // Forgets the file; returns once the thread no longer reads it, so that it may be closed.
  void Drop();
  // Ends the thread (after Drop); a later Begin starts another.
  void Stop();

 private:
  void work();
  // Under the lock: whether the thread has bytes to hash now.
  bool due() const;

  std::mutex mMutex;
  std::condition_variable mChanged;
  std::thread mThread;
  std::FILE* mFile = nullptr;  // null: no file
  int64_t mWritten = 0;
  int64_t mHashed = 0;
  bool mFinishing = false;  // the writer waits: hash what is left, however little
  bool mReading = false;    // the thread reads the file and updates the digest unlocked
  bool mFailed = false;
  bool mStopping = false;
  MD5 mMd5;
  std::vector<char> mBuffer;
};

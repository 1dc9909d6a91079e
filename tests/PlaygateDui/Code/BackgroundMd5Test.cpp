#include "PlaygateDui/Code/BackgroundMd5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/os/files/FileSystem.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::TempDir;

std::string Md5Of(const std::string& bytes) {
  return MD5(bytes.data(), bytes.size()).toString().c_str();
}

std::FILE* NewFile(const TempDir& dir, const std::string& name) {
  std::FILE* file = platform::fs::CreateFileForWriting(dir.file(name).c_str(), true);
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

// Pieces of every size around the thread's steps, each announced once written; a file
// dropped half way leaves nothing in the digest of the next.
TEST(BackgroundMd5, DigestsEveryWrittenByteOfEachFile) {
  TempDir dir;
  BackgroundMd5 hasher;
  const size_t pieces[] = {1, 65535, 1, 262144, 262145, 70000, 3, 1 << 20};
  for (int round = 0; round < 3; ++round) {
    std::FILE* file = NewFile(dir, "f" + std::to_string(round));
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(hasher.Begin(file));
    std::string all;
    for (size_t size : pieces) {
      std::string piece(size, '\0');
      for (size_t i = 0; i < size; ++i) piece[i] = static_cast<char>(all.size() + i + round);
      ASSERT_EQ(std::fwrite(piece.data(), 1, size, file), size);
      all += piece;
      hasher.Written(static_cast<int64_t>(all.size()));
      if (round == 1 && all.size() > 400000) break;
    }
    if (round == 1) {
      hasher.Drop();  // a try cut off
    } else {
      EXPECT_EQ(hasher.Finish(), Md5Of(all)) << round;
      hasher.Drop();
    }
    std::fclose(file);
  }
  hasher.Stop();
}

// Bytes announced that the file does not hold cannot be read back: no digest.
TEST(BackgroundMd5, AFileShorterThanAnnouncedHasNoDigest) {
  TempDir dir;
  BackgroundMd5 hasher;
  std::FILE* file = NewFile(dir, "short");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(hasher.Begin(file));
  ASSERT_EQ(std::fwrite("abc", 1, 3, file), 3u);
  hasher.Written(3);
  hasher.Written(100000);
  EXPECT_EQ(hasher.Finish(), "");
  hasher.Drop();
  std::fclose(file);
}

}  // namespace

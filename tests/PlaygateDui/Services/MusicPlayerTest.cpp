#include "PlaygateDui/Services/MusicPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/CaptureLog.h"
#include "tests/support/Eventually.h"
#include "tests/support/SineWav.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::SineWav;
using testing_support::TempDir;
using testing_support::WriteFile;

// The sound goes to a file: the mixer's default rate, 16-bit stereo, in real time.
constexpr std::size_t kBytesPerSecond = 44100 * 4;

// The sound output of this process: one file for all its cases.
const std::string& SoundFile() {
  static TempDir dir;
  static const std::string file = [] {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", dir.file("sound.raw").c_str(), 1);
    return dir.file("sound.raw");
  }();
  return file;
}

std::size_t SoundBytes() {
  std::error_code error;
  const auto size = std::filesystem::file_size(SoundFile(), error);
  return error ? 0 : static_cast<std::size_t>(size);
}

// The output's bytes [from, to) once it has written them (bounded wait).
std::string Sound(std::size_t from, std::size_t to) {
  testing_support::Eventually([&] { return SoundBytes() >= to; }, std::chrono::seconds(30));
  std::ifstream in(SoundFile(), std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::string bytes(to - from, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  EXPECT_EQ(bytes.size(), to - from) << "the sound output stalled";
  return bytes;
}

bool Silent(const std::string& bytes) { return bytes.find_first_not_of('\0') == std::string::npos; }

// Every tenth of a second of it carries sound.
bool SoundedThroughout(const std::string& bytes) {
  const std::size_t step = kBytesPerSecond / 10;
  for (std::size_t at = 0; at + step <= bytes.size(); at += step)
    if (Silent(bytes.substr(at, step))) return false;
  return true;
}

class MusicPlayerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SoundFile(); }

  std::string MusicFile() const { return exe_.file("Resources/MusicTemp.mp3"); }
  void FetchMusic(const std::string& bytes) {
    std::filesystem::create_directories(exe_.file("Resources"));
    WriteFile(MusicFile(), bytes);
  }

  TempDir exe_;
  testing_support::CapturedLogs logs_;
};

// No music yet: nothing happens; once the self-updater has fetched it the next call plays
// it, over and over, until it is stopped; the device stays open for the next play.
TEST_F(MusicPlayerTest, TheFetchedMusicLoopsUntilStoppedAndPlaysAgain) {
  MusicPlayer player(exe_.path().c_str());
  player.PlayMusic(true);
  EXPECT_FALSE(player.IsOpen());

  FetchMusic(SineWav());  // a WAV under the MP3 name: read by content
  player.PlayMusic(true);
  ASSERT_TRUE(player.IsOpen());
  EXPECT_TRUE(player.IsPlaying());
  const std::size_t started = SoundBytes();
  // Half a second to a second in: well past the quarter second the file holds.
  EXPECT_TRUE(SoundedThroughout(Sound(started + kBytesPerSecond / 2, started + kBytesPerSecond)));

  player.PlayMusic(false);
  EXPECT_TRUE(player.IsOpen());
  EXPECT_FALSE(player.IsPlaying());
  const std::size_t stopped = SoundBytes();
  // What the output had taken before the stop may still come out; then silence.
  EXPECT_TRUE(Silent(Sound(stopped + kBytesPerSecond / 5, stopped + kBytesPerSecond / 2)));

  player.PlayMusic(true);
  const std::size_t again = SoundBytes();
  EXPECT_TRUE(SoundedThroughout(Sound(again + kBytesPerSecond / 5, again + kBytesPerSecond / 2)));
  EXPECT_TRUE(player.IsPlaying());
  player.Close();
  EXPECT_FALSE(player.IsOpen());
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_TRUE(logs_.errors().empty());
}

// Stopping or closing a player that no longer sounds leaves the one that does alone.
TEST_F(MusicPlayerTest, StoppingAnIdlePlayerLeavesThePlayingOneAlone) {
  FetchMusic(SineWav());
  TempDir otherExe;
  std::filesystem::create_directories(otherExe.file("Resources"));
  WriteFile(otherExe.file("Resources/MusicTemp.mp3"), SineWav());
  MusicPlayer idle(otherExe.path().c_str());
  MusicPlayer playing(exe_.path().c_str());
  idle.PlayMusic(true);
  playing.PlayMusic(true);  // the mixer plays one music: this one now
  ASSERT_TRUE(idle.IsOpen());
  EXPECT_FALSE(idle.IsPlaying());
  ASSERT_TRUE(playing.IsPlaying());

  idle.PlayMusic(false);
  EXPECT_TRUE(playing.IsPlaying());
  idle.Close();
  EXPECT_TRUE(playing.IsPlaying());
  playing.Close();
  EXPECT_TRUE(logs_.errors().empty());
}

// A file the mixer cannot read: its words go to the standard output, no device is kept.
TEST_F(MusicPlayerTest, AnUnreadableFileIsReportedOnTheStandardOutput) {
  FetchMusic("not music at all");
  MusicPlayer player(exe_.path().c_str());
  testing::internal::CaptureStdout();
  player.PlayMusic(true);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(player.IsOpen());
  ASSERT_GE(out.size(), 3u);
  EXPECT_EQ(out.substr(out.size() - 2), "/n");
  EXPECT_TRUE(logs_.errors().empty());
}

// A machine without a sound output: the music plays to the silent one, no error. (In a
// process of its own, started afresh: the sound output is chosen once per process, and a
// forked copy would inherit the mixer this process opened without its threads.)
TEST_F(MusicPlayerTest, WithoutASoundOutputTheMusicStillPlays) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  FetchMusic(SineWav());
  EXPECT_EXIT(
      {
        setenv("SDL_AUDIODRIVER", "no-such-output", 1);
        MusicPlayer player(exe_.path().c_str());
        player.PlayMusic(true);
        const bool open = player.IsOpen();
        player.Close();
        std::exit(open && logs_.errors().empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

#pragma once
// The launcher's background music: "Resources/MusicTemp.mp3" beside the launcher (kept by
// the self-updater), played in a loop. The device is opened on the first play once the file
// is there and stays open, stopped, until the main window closes.
#include "Tabrix/core/AutoString.h"
#include "platform/media/Mci.h"

class MusicPlayer {
 public:
  // exeFolder: the launcher's folder (ANSI, '/' separators, no trailing separator).
  explicit MusicPlayer(const char* exeFolder);
  ~MusicPlayer();
  MusicPlayer(const MusicPlayer&) = delete;
  MusicPlayer& operator=(const MusicPlayer&) = delete;

  // On plays the music in a loop, off stops it. Without the file nothing happens; a later
  // call finds it once the self-updater has fetched it.
  void PlayMusic(bool on);
  // The main window closing: the music stops and the device goes.
  void Close();
  bool IsOpen() const { return device_ != 0; }
  // Whether the music sounds now.
  bool IsPlaying() const;

 private:
  void OpenDevice();

  AString exeFolder_;
  MCIDEVICEID device_ = 0;
  MCI_PLAY_PARMS play_{};
};

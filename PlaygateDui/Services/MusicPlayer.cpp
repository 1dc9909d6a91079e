/*
 * Plays a looping MP3 through the MCI mpegvideo device. PlayMusic opens the device on demand once
 * the file exists and keeps that device id until Close stops and closes it. IsPlaying asks MCI for
 * the device's mode.
 */
#include "PlaygateDui/Services/MusicPlayer.h"

#include <cstdio>

#include "Tabrix/core/Log.h"
#include "platform/os/files/FileSystem.h"

namespace {

constexpr const char* kSource = "PlaygateDui/MusicPlayer";

}  // namespace

MusicPlayer::MusicPlayer(const char* exeFolder) : exeFolder_(exeFolder) {}

MusicPlayer::~MusicPlayer() { Close(); }

void MusicPlayer::OpenDevice() {
  AString path;
  path.Format("%s/%s", exeFolder_.c_str(), "Resources/MusicTemp.mp3");
  // The file is checked on every open attempt, so a missing file leaves device_ at 0 and the next
  // PlayMusic tries again.
  if (!platform::fs::Exists(path.c_str())) return;
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = "mpegvideo";
  open.lpstrElementName = path.c_str();
  // MCI_OPEN_TYPE and MCI_OPEN_ELEMENT make MCI take the device type and file name from the
  // structure; on success it fills wDeviceID.
  const MCIERROR error = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT,
                                         reinterpret_cast<DWORD_PTR>(&open));
  if (error != 0) {
    char text[128] = {};
    mciGetErrorStringA(error, text, sizeof(text));
    std::printf("%s/n", text);
    std::fflush(stdout);
  }
  // 0 means closed to every other method.
  device_ = error == 0 ? open.wDeviceID : 0;
}

void MusicPlayer::PlayMusic(bool on) {
  if (device_ == 0) OpenDevice();
  if (device_ == 0) return;
  if (on) {
    // MCI_DGV_PLAY_REPEAT restarts the file at its end, which gives the loop.
    if (mciSendCommandA(device_, MCI_PLAY, MCI_DGV_PLAY_REPEAT,
                        reinterpret_cast<DWORD_PTR>(&play_)) != 0)
      ErrorLine(kSource, __LINE__, "DuiMainDlg::PlayMusic", "send MCI_PLAY command failed");
    return;
  }
  // Off only stops playback; the device stays open for the next on.
  mciSendCommandA(device_, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&play_));
}

void MusicPlayer::Close() {
  if (device_ == 0) return;
  mciSendCommandA(device_, MCI_STOP, 0, reinterpret_cast<DWORD_PTR>(&play_));
  mciSendCommandA(device_, MCI_CLOSE, 0, 0);
  // Zeroing after MCI_CLOSE lets a later PlayMusic open the device again.
  device_ = 0;
}

bool MusicPlayer::IsPlaying() const {
  if (device_ == 0) return false;
  MCI_STATUS_PARMS status{};
  status.dwItem = MCI_STATUS_MODE;
  // A failed status query counts as not playing.
  return mciSendCommandA(device_, MCI_STATUS, MCI_STATUS_ITEM,
                         reinterpret_cast<DWORD_PTR>(&status)) == 0 &&
         status.dwReturn == MCI_MODE_PLAY;
}

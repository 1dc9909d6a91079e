// The main window's game start, music, tray icon, seeding, desktop pointer and load watch, as the
// window calls them. Each only logs its call for now; the real components replace them.
#include "PlaygateDui/DuiMainDlg.h"
#include "Tabrix/core/Log.h"

void DuiMainDlg::StartGame(const char*) { Log(0, "StartGame"); }

void DuiMainDlg::PlayMusic(bool play) {
  m_bMusicPlaying = play;
  Log(0, "PlayMusic %d", play ? 1 : 0);
}

void DuiMainDlg::AddTrayIcon() { Log(0, "AddTrayIcon"); }

void DuiMainDlg::RemoveTrayIcon() { Log(0, "RemoveTrayIcon"); }

void DuiMainDlg::ShowTrayBalloon() { Log(0, "ShowTrayBalloon"); }

void DuiMainDlg::StartSeeding() {
  m_bSeeding = true;
  Log(0, "StartSeeding");
}

void DuiMainDlg::StopSeeding() {
  m_bSeeding = false;
  Log(0, "StopSeeding");
}

void DuiMainDlg::ShowDesktopPointer() { Log(0, "ShowDesktopPointer"); }

void DuiMainDlg::StartLoadWatch() {
  m_bLoadWatch = true;
  Log(0, "StartLoadWatch");
}

void DuiMainDlg::StopLoadWatch() {
  if (!m_bLoadWatch) return;
  m_bLoadWatch = false;
  Log(0, "StopLoadWatch");
}

bool DuiMainDlg::IsUploadLimited() const { return false; }

#pragma once
// The states of the main window's large button: what it offers (download, update, repair,
// play) or what runs (checking, downloading, updating, repairing, starting the game). The
// update control keeps the state; a game start sets starting and play.
enum ButtonState {
  ButtonInitial = 0,
  ButtonChecking = 1,
  ButtonDownload = 2,
  ButtonDownloading = 3,
  ButtonUpdate = 4,
  ButtonUpdating = 5,
  ButtonRepair = 6,
  ButtonRepairing = 7,
  ButtonPlay = 8,
  ButtonStarting = 9,
};

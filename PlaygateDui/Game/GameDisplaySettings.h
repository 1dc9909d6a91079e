#pragma once
// The six display values the launcher hands the game, kept with the game's own registry
// values under HKCU "Software\Game\Game": before every start and again once the game's
// window is found, the values are read, missing or unusable ones repaired, and the result
// kept here. One lock covers the whole read-and-repair and the copy, so the UI thread and
// the window watchers never see or write a half-done set.
#include <mutex>
#include <string>

struct GameDisplayValues {
  int width = 0;
  int height = 0;
  int defaultWidth = 0;
  int defaultHeight = 0;
  int maximised = 0;   // non-zero: a maximised window
  int fullScreen = 0;  // 1: full screen
};

class GameDisplaySettings {
 public:
  // "GameRatioReg.log" lies in the launcher's folder ('/' separators, no trailing '/'); set
  // once at start-up, before any game start.
  void SetExeFolder(const char* exeFolder);

  // Reads and repairs the registry values and keeps them; answers the copy it kept.
  GameDisplayValues ApplyGameDisplaySettings();
  // The values kept by the last ApplyGameDisplaySettings (all 0 before the first).
  GameDisplayValues Values() const;

  // Reads, repairs and answers the display values; all 0 when the game's key can neither be
  // opened nor created. Only ApplyGameDisplaySettings calls it from several threads.
  void WriteGameDisplayRegistry(int& width, int& height, int& defaultWidth, int& defaultHeight,
                                int& maximised, int& fullScreen);
  // Appends "<local time> text" and a line end to the file in the launcher's folder.
  void AppendGameRatioLog(const char* text, const char* fileName);

 private:
  mutable std::mutex mutex_;
  GameDisplayValues values_;
  std::string exeFolder_;
};

// Creates the key under HKCU and sets a REG_SZ value; 0 on success, 1 when the key or the
// value cannot be made (a line on the standard output says which).
int WriteRegistryValue(const char* subKey, const char* valueName, const char* text);

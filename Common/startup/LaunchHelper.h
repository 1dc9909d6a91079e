#pragma once
// The launcher's process-wide helper: its start-with-the-desktop shortcut in the user's
// Startup folder, the known shell folders, and the game's display preferences that the
// launcher writes into the game's own registry key before the game starts.
#include <cstdint>

#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/NeverDestroyed.h"
#include "platform/os/stores/Registry.h"
#include "platform/os/system/WinTypes.h"

class CCommonDeviceInfo;

class CLaunchHelper {
 public:
  static CLaunchHelper* GetInstance();
  // A helper logging into its own folder ('\' separated, trailing '\') and choosing graphics
  // levels from the given device description; the process-wide one uses the executable's
  // folder and CCommonDeviceInfo::GetInstance.
  CLaunchHelper(const char* moduleFolder, CCommonDeviceInfo* device);

  // The ANSI path of a shell folder; false, path untouched, when it cannot be resolved or
  // does not fit 260 characters.
  bool GetSpecialFolderPath(int csidl, AString& path);
  bool HasAutoStartShortcut();
  // Enable creates the Startup shortcut to the executable's folder + file name unless one
  // exists (an existing one is kept, whatever its target); disable removes it. True when the
  // shortcut is as asked afterwards.
  bool SetAutoStart(const char* fileName, bool enable);

  // The game's values under HKCU "Software\Game\Game". Each answers 1; a failed write just
  // leaves the old value.
  int SetGameResolution(int width, int height);
  // Updates only mode flags the game has already written.
  int SetGameWindowMode(int maximised, int fullScreen);
  // A missing flag leaves its output unchanged.
  int GetGameWindowMode(int& maximised, int& fullScreen);
  // Edits the stored graphics settings in place: the window-mode entry, the resolution entry
  // (only for window mode 1) and the level; nothing when they are missing or unreadable.
  int SetGraphicsGear(int windowMode, int resolution, int level);
  // Reads the stored graphics settings, or stores the built-in ones with a level chosen for
  // this machine. A stored level 3 is taken as 2 and written back.
  int LoadGraphicsGear(int& windowMode, int& resolution, int& level);
  // Appends "<local time> text" CR LF to "GameAssist.log" in the helper's folder.
  int WriteAssistLog(const char* text);
  // Creates the key under HKCU and sets a REG_SZ value (empty name: the default value);
  // 1 on failure (a line on the standard output and in the error log), 0 on success.
  static int CreateRegValue(const char* keyPath, const char* valueName, const char* text);
  // The graphics level for the last graphics adapter's vendor and shared memory, the
  // processor count and the total memory (bytes).
  static int GraphicsLevelFor(DWORD gpuVendorId, int processorCount, std::uint64_t gpuMemory,
                              std::uint64_t totalMemory);

  // The executable's folder with '\' separators and a trailing '\'.
  const AString& ModuleFolder() const { return mModuleFolder; }

 private:
  friend class NeverDestroyed<CLaunchHelper>;
  CLaunchHelper();
  bool AutoStartShortcutPath(AString& path);
  bool SaveShortcut(const char* target, const AString& shortcut);
  void _ensureFullScreenModes(HKEY key);
  void _ensureDword(HKEY key, const char* name, DWORD value);
  int _chooseGraphicsLevel();

  AString mModuleFolder;
  CCommonDeviceInfo* mDevice = nullptr;  // null: the process-wide description, when needed
};

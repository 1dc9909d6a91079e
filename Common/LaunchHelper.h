#pragma once
// The launcher's process-wide helper: its start-with-the-desktop shortcut in the user's
// Startup folder and the known shell folders. (The game's display preferences join it.)
#include "Tabrix/core/AutoString.h"
#include "Tabrix/core/NeverDestroyed.h"

class CLaunchHelper {
 public:
  static CLaunchHelper* GetInstance();

  // The ANSI path of a shell folder; false, path untouched, when it cannot be resolved or
  // does not fit 260 characters.
  bool GetSpecialFolderPath(int csidl, AString& path);
  bool HasAutoStartShortcut();
  // Enable creates the Startup shortcut to the executable's folder + file name unless one
  // exists (an existing one is kept, whatever its target); disable removes it. True when the
  // shortcut is as asked afterwards.
  bool SetAutoStart(const char* fileName, bool enable);

  // The executable's folder with '\' separators and a trailing '\'.
  const AString& ModuleFolder() const { return mModuleFolder; }

 private:
  friend class NeverDestroyed<CLaunchHelper>;
  CLaunchHelper();
  bool AutoStartShortcutPath(AString& path);
  bool SaveShortcut(const char* target, const AString& shortcut);

  AString mModuleFolder;
};

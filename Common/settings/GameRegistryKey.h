#pragma once
// The game's own key under HKEY_CURRENT_USER, where it keeps its display preferences: opened
// with full access for one operation (made first when missing) and closed at its end.
#include "platform/os/stores/Registry.h"

inline constexpr const char* kGameRegistryKey = "Software\\Game\\Game";

class GameRegistryKey {
 public:
  GameRegistryKey();
  ~GameRegistryKey();
  GameRegistryKey(const GameRegistryKey&) = delete;
  GameRegistryKey& operator=(const GameRegistryKey&) = delete;

  // False when the key can neither be opened nor made.
  bool open() const { return open_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
  bool open_ = false;
};

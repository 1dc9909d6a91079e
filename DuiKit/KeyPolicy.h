#pragma once
// Which of the keys that end or confirm a window it takes: Escape, Return and Alt+F4 (the
// window manager's close reaches a window as Alt+F4). Each window declares its policy; its
// base applies it once per key message, before any other key handling of the window.
#include "platform/window/WinUser.h"

enum class PolicyKey { kNone, kEscape, kReturn, kAltF4 };

enum class KeyAction {
  kToolkit,  // the toolkit's own handling: Escape closes the window with code 1
  kSwallow,  // taken, nothing happens
  kWindow,   // the window's handler decides, once per press
};

struct KeyPolicy {
  KeyAction escape = KeyAction::kToolkit;
  KeyAction enter = KeyAction::kToolkit;
  KeyAction altF4 = KeyAction::kToolkit;

  KeyAction For(PolicyKey key) const;
};

// The policy key a key message carries: Escape in any key message (press, release, character),
// Return in its key-down with or without Alt, Alt+F4 in its system key-down. press is set for
// the key-down messages.
PolicyKey PolicyKeyOf(UINT message, WPARAM wParam, bool* press = nullptr);

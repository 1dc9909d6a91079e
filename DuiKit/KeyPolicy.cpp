/*
 * Maps a key message to the policy key it carries and a policy key to the window's declared
 * action; kNone, and so every non-key message, gets the toolkit's handling.
 */
#include "DuiKit/KeyPolicy.h"

KeyAction KeyPolicy::For(PolicyKey key) const {
  switch (key) {
    case PolicyKey::kEscape:
      return escape;
    case PolicyKey::kReturn:
      return enter;
    case PolicyKey::kAltF4:
      return altF4;
    case PolicyKey::kNone:
      break;
  }
  return KeyAction::kToolkit;
}

PolicyKey PolicyKeyOf(UINT message, WPARAM wParam, bool* press) {
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  if (press != nullptr) *press = down;
  if (message < WM_KEYFIRST || message > WM_KEYLAST) return PolicyKey::kNone;
  if (wParam == VK_ESCAPE) return PolicyKey::kEscape;
  // Return's release and character messages give kNone.
  if (down && wParam == VK_RETURN) return PolicyKey::kReturn;
  if (message == WM_SYSKEYDOWN && wParam == VK_F4) return PolicyKey::kAltF4;
  return PolicyKey::kNone;
}

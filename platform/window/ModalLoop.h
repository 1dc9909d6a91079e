#pragma once
// The one modal run under every kind of window here (the toolkit's skinned windows and the
// framework's dialogs): the window shown over its owner, which gets no input meanwhile; the
// answer of scripted input (a close with its code) and the caller's own start; then the
// thread's messages until the window is gone or its run has ended; the owner enabled and
// focused again. Every other window of the thread goes on meanwhile.
#include <functional>

#include "platform/window/WinUser.h"

namespace platform::window {

struct ModalRun {
  // The window's own end besides its going (a dialog that ended but is not destroyed yet);
  // asked before the start and before each message. Null: only the window's going ends it.
  std::function<bool()> ended;
  // The run has started (shown, owner disabled); answered tells whether scripted input has
  // taken the window (its close is posted, or will be after the script's pause).
  std::function<void(bool answered)> started;
  // Sees each message before it is dispatched; true when it took the message.
  std::function<bool(MSG& msg)> translate;
};

// False when a WM_QUIT ended the run: it is posted again, so the outer loop ends too.
bool RunModal(HWND hwnd, const ModalRun& run);

// Scripted input's answer to a modal window as its run starts: true when the script takes the
// window (it posts the WM_CLOSE with its code itself, at once or after its pause), false to
// leave it to the user. Null removes it.
using ScriptedModalAnswer = std::function<bool(HWND hwnd)>;
void SetScriptedModalAnswer(ScriptedModalAnswer answer);

}  // namespace platform::window

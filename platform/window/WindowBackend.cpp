/*
 * Holds the process-wide backend pointer and the base backend's default answers: a message box
 * written to stderr and a folder browser that returns the test's answer. Callers reach the backend
 * through CurrentWindowBackend, which falls back to the headless backend while none is installed.
 * The clipboard functions take the same route.
 */
#include "platform/window/WindowBackend.h"

#include <atomic>
#include <cstdio>

#include "platform/window/Clipboard.h"
#include "platform/window/FolderBrowser.h"
#include "platform/window/HeadlessBackend.h"

namespace platform::window {
namespace {

// Atomic, so one thread can read it while another installs a backend; null selects the headless
// backend.
std::atomic<WindowBackend*> gBackend{nullptr};

}  // namespace

int WindowBackend::messageBox(HWND, const std::string& utf8Text, const std::string& utf8Caption,
                              UINT) {
  // Without a display the caption and text go to stderr, flushed at once, and the box answers as
  // if OK were pressed.
  std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
  std::fflush(stderr);
  return IDOK;
}

std::optional<std::string> WindowBackend::browseForFolder(HWND owner, const std::string& utf8Title,
                                                          const std::string& startFolder) {
  return TestFolderBrowserAnswer(owner, utf8Title, startFolder);
}

void SetWindowBackend(WindowBackend* backend) { gBackend.store(backend); }

WindowBackend& CurrentWindowBackend() {
  WindowBackend* backend = gBackend.load();
  return backend != nullptr ? *backend : HeadlessBackend::Instance();
}

}  // namespace platform::window

namespace platform::window {

void SetClipboardText(const std::string& utf8) { CurrentWindowBackend().setClipboardText(utf8); }
std::string ClipboardText() { return CurrentWindowBackend().clipboardText(); }

}  // namespace platform::window

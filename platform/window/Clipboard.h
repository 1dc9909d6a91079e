#pragma once
// The clipboard's text, as UTF-8: the display's clipboard, or one of the process without it.
#include <string>

namespace platform::window {

void SetClipboardText(const std::string& utf8);
std::string ClipboardText();

}  // namespace platform::window

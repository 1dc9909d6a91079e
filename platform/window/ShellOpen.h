#pragma once
// Opens a web address in the user's default browser, as the shell's default action would.
// Only absolute http and https addresses are handed on: other schemes could start local
// handlers. Tests replace the opener.
#include <functional>
#include <string>

namespace platform::window {

// True when the address was handed to the opener and it accepted it.
bool OpenInDefaultBrowser(const std::string& url);

// Sees every address handed on instead of the desktop's opener; null restores it.
using UrlOpener = std::function<bool(const std::string& url)>;
void SetUrlOpener(UrlOpener opener);

// Whether the address is absolute http or https (scheme compared without case).
bool IsWebAddress(const std::string& url);

}  // namespace platform::window

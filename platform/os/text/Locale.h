#pragma once
// The user's locale as the command line and the terminal speak it: its character set, and text
// typed in it (an argument) taken exactly into UTF-8, the form file names take here.
#include <string>
#include <string_view>

namespace platform {

// The character set of the user's locale, as setlocale(LC_CTYPE, "") would make it, without
// changing the process's own locale. A locale that is not installed (a remote shell passes its
// own) still names its character set; empty when none is named.
std::string UserCharset();

// Text in the user's character set (a command-line argument) as UTF-8, exactly: false for bytes
// that are no text of that set. The C locale's ASCII is read as UTF-8, as the names the kernel
// holds usually are.
bool UserTextToUtf8(std::string_view text, std::string* utf8);

}  // namespace platform

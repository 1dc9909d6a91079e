#pragma once
// The system's message for an error number, as the programs show it: ANSI text, like the
// message table text Windows gives for a last-error code.
#include <string>

namespace platform {

std::string SystemErrorText(int error);

}  // namespace platform

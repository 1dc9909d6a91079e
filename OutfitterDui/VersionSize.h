#pragma once
// The published install size: the options window asks the resource server once, on a thread
// of its own, and takes the answer as a posted WM_VERSION_SIZE_REPORT (lParam: the bytes
// needed). The answer is the decimal size of the game files; a gibibyte is added for room.
#include <cstdint>
#include <string>

#include "platform/window/WinUser.h"

constexpr std::uint64_t kVersionSizeReserve = std::uint64_t{1} << 30;

// The bytes needed for a size answer: the decimal number the body starts with plus the
// reserve. False for a body that does not start with a digit (an error page, "-5") or whose
// number or sum does not fit 64 bits.
bool ParseVersionSize(const std::string& body, std::uint64_t* needed);

// The thread body, given the configuration row's ResourceUrl and VersionPath: asks for
// "%s/%s/VersionSize.txt?_tm=%lld" (the time in seconds) and posts the bytes needed to the
// window. Nothing is posted without a 200 answer and a usable body.
void QueryVersionSize(HWND window, const char* resourceUrl, const char* versionPath);

#pragma once
// Whole-file reads and atomic replacement for the small text stores (INI files, the
// registry): a reader sees either the old file or the new one, never a half-written one.
#include <string>
#include <string_view>

namespace platform {

// Kernel (UTF-8) paths. False when the file cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string* bytes);
// Writes a temporary file beside the target and renames it over the target (a link at the
// target is replaced, never followed). The folder must exist. An existing file keeps its
// permission bits; a new one gets 0666 less the umask. False leaves the target unchanged.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes);

}  // namespace platform

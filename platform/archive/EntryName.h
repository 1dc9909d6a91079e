#pragma once
// The names an archive gives its items, checked in the form they are written in: '\' counts
// as a separator (archivers on Windows write it), empty and "." parts are dropped. A name that
// is empty, absolute, starts with a drive ("C:") or has a ".." part would leave the output
// folder and is refused.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <string>
#include <string_view>
#include <vector>

namespace archive_kit {

using NameParts = std::vector<std::string>;

// The parts of a safe name; false when the name is unsafe.
bool SplitEntryName(std::string_view name, NameParts* parts);
// "." or "./": the output folder itself, which archivers list as a folder of its own.
bool NamesOutputFolder(std::string_view name);
std::string JoinParts(const NameParts& parts);

}  // namespace archive_kit

#pragma once
// The names an archive gives its items, checked in the form they are written in: '\' counts
// as a separator (archivers on Windows write it), empty and "." parts are dropped. A name that
// is empty, absolute, starts with a drive ("C:") or has a ".." part would leave the output
// folder and is refused; so is a symbolic link whose target, followed through the archive's
// own links, would lead out of it.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <map>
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

// The symbolic links of one archive, by their joined names.
class LinkMap {
 public:
  void Add(const NameParts& link, std::string target) { links_[JoinParts(link)] = std::move(target); }
  // Whether the link's target, read from the link's folder with the archive's links followed,
  // stays inside the output folder. An absolute target, a drive prefix or more than 40 links
  // on the way count as leaving it.
  bool StaysInside(const NameParts& link, std::string_view target) const;

 private:
  bool resolve(NameParts* at, std::string_view target, int* linksLeft) const;

  std::map<std::string, std::string> links_;
};

}  // namespace archive_kit

#include "platform/archive/EntryName.h"

#include <cctype>

namespace archive_kit {
namespace {

bool HasDrivePrefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]));
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Calls part(text) for every non-empty part of the name between separators.
template <class Part>
bool ForEachPart(std::string_view name, Part part) {
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    if (end > start && !part(name.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool SplitEntryName(std::string_view name, NameParts* parts) {
  parts->clear();
  if (name.empty() || IsSeparator(name[0]) || HasDrivePrefix(name)) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  const bool safe = ForEachPart(name, [&](std::string_view part) {
    if (part == ".") return true;
    if (part == "..") return false;
    parts->emplace_back(part);
    return true;
  });
  return safe && !parts->empty();
}

bool NamesOutputFolder(std::string_view name) {
  return !name.empty() && name[0] == '.' &&
         ForEachPart(name, [](std::string_view part) { return part == "."; });
}

std::string JoinParts(const NameParts& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined.push_back('/');
    joined += part;
  }
  return joined;
}

}  // namespace archive_kit

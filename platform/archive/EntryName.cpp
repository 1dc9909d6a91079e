#include "platform/archive/EntryName.h"

#include <cctype>

namespace archive_kit {
namespace {

constexpr int kMaxLinksFollowed = 40;

bool HasDrivePrefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' &&
         std::isalpha(static_cast<unsigned char>(name[0]));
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

bool LinkMap::StaysInside(const NameParts& link, std::string_view target) const {
  NameParts at(link.begin(), link.end() - 1);
  int linksLeft = kMaxLinksFollowed;
  return resolve(&at, target, &linksLeft);
}

bool LinkMap::resolve(NameParts* at, std::string_view target, int* linksLeft) const {
  if (target.empty() || IsSeparator(target[0]) || HasDrivePrefix(target)) return false;
  return ForEachPart(target, [&](std::string_view part) {
    if (part == ".") return true;
    if (part == "..") {
      if (at->empty()) return false;
      at->pop_back();
      return true;
    }
    at->emplace_back(part);
    auto link = links_.find(JoinParts(*at));
    if (link == links_.end()) return true;
    // A part that is itself a link of the archive is read as the place that link leads to.
    if (--*linksLeft < 0) return false;
    at->pop_back();
    return resolve(at, link->second, linksLeft);
  });
}

}  // namespace archive_kit

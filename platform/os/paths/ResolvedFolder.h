#pragma once
// Folders read from the environment (HOME, the XDG folders) in one form, so that a path made
// below one compares bytewise with another: "/home/u/" and "/home/u" name one drive root.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The absolute path with its links and ".." resolved as the kernel resolves them, as far as
// it exists, and below that without empty or "." parts, a ".." taking the part before it;
// no '/' at the end but the root's. A relative path comes back as given.
std::string ResolvedFolder(std::string_view path);

// The names between the '/' of an absolute path, without empty and "." ones; ".." stays for
// the caller, who knows what it takes away.
std::vector<std::string_view> PathParts(std::string_view path);

// Whether the absolute path is root or lies below it, by whole names (every path lies below
// "/"); *rest: the part below root without its leading '/', "" for root itself.
bool PathBelow(std::string_view path, std::string_view root, std::string_view* rest);

}  // namespace platform

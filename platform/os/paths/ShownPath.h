#pragma once
// The programs hold paths in the Windows form ("D:\Morvane", ANSI, a drive prefix mapped
// through the drive table); the user sees the Linux path it stands for ("/home/u/Morvane"). A
// window shows a held path through ToShownPath; a folder the user picks comes back from the
// folder browser (platform/window/FolderPicker.h) in the Windows form already, by the rules
// FromShownPath applies. What is stored and handed on stays in the Windows form.
#include <string>
#include <string_view>

namespace platform::fs {

// Why a Linux path cannot be held in the Windows form.
enum class ShownPathError {
  None,
  NoDrive,          // relative, or below no drive of the table
  BackslashInName,  // '\' is a separator in the Windows form: "a\b" would become a/b
  UnmappableName,   // a name the ANSI code page cannot carry (it would come back with '?')
  ParentPart,       // a ".." after a link or a missing folder: which folder it means is unsure
};

// The Linux path (ANSI, '/' separators, a trailing separator kept) the kernel would be given
// for the path of a folder; a path on a drive the table lacks, or whose Linux path has a name
// the code page cannot carry (a home folder "jörg"), comes back unchanged.
std::string ToShownPath(std::string_view path);

// The Windows form of an absolute Linux path (ANSI): the path in its canonical form (empty and
// "." parts gone, a ".." taken only over a real folder), on the drive whose root is the longest
// prefix, '\' separators, none at the end but a drive root's ("D:\"). On an error path is left
// as it was.
ShownPathError FromShownPath(std::string_view shown, std::string* path);

}  // namespace platform::fs

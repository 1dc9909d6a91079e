#pragma once
// The programs hold paths in the Windows form ("D:\Morvane", ANSI, a drive prefix mapped
// through the drive table); a window shows the Linux path it stands for ("/home/u/Morvane")
// through ToShownPath. Where the code page cannot carry a folder's name (a home "jörg", a
// desktop "Área de trabalho"), that folder shows as its word: the home folder as "~"
// ("~/Morvane"), a shell folder's own drive by the shell's name for it ("桌面/Morvane").
// FromShownPath reads each of these forms back as a user would type them. The windows take no
// typed path: a folder the user picks comes back from the folder browser
// (platform/window/FolderPicker.h) in the Windows form already, by the rules FromShownPath
// applies to a Linux path. What is stored and handed on stays in the Windows form.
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
// for the path of a folder; where the code page cannot carry the folder a drive stands for,
// the path below the home folder or a shell folder's drive from its word ("~/Morvane",
// "桌面/Morvane"). A path on a drive the table lacks, or that none of these carries, comes
// back unchanged.
std::string ToShownPath(std::string_view path);
// The same for a kernel path (UTF-8), held first in the Windows form; one no drive holds comes
// in FromSystemPath's message form.
std::string ToShownSystemPath(std::string_view system_path);

// The Windows form of a shown path (ANSI): an absolute Linux path, or one from "~" or a shell
// folder's word as ToShownPath writes them, taken in its canonical form (empty and "." parts
// gone, a ".." taken only over a real folder), on the drive whose root is the longest prefix,
// '\' separators, none at the end but a drive root's ("D:\"). On an error path is left as it
// was.
ShownPathError FromShownPath(std::string_view shown, std::string* path);

}  // namespace platform::fs

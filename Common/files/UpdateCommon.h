#pragma once
// File operations that must succeed against read-only files and files held open elsewhere
// (forced delete and copy), the parent-folder rule the copy uses, the dotted version
// comparison of the self-updater and the URL encoding of report values. Stateless.
#include <string>

#include "Tabrix/core/AutoString.h"
#include "platform/os/files/FolderHandle.h"

class UpdateCommon {
 public:
  // True when nothing is left at the name in the folder: removed as it stands, or moved aside
  // to name + "._bak_" and removed there (a file held open elsewhere). A link goes as a link
  // and no mode is changed: a read-only file may have another name, someone else's. A folder
  // is refused; errno says why the entry stayed.
  static bool ForceDeleteEntry(const platform::fs::FolderHandle& folder, const std::string& name);
  // The same at an ANSI path, its folder reached as the path names it. A folder, an empty path
  // or an unknown drive gives false, untouched.
  static bool ForceDeleteFile(const char* path);
  // Overwrites the target (read-only or not), creating its folders; a missing source is a
  // silent false, a failed copy an error line.
  static bool ForceCopyFile(const char* source, const char* target);
  // Every piece of the path but the last, each followed by the separator; empty with fewer
  // than two pieces.
  static AString GetParentPath(const char* path, const char* separator);
  // False, result untouched, for an empty text or one with characters other than digits and
  // dots; else result is 1, -1 or 0 as a is newer, older or equal.
  static bool CompareVersion(const char* a, const char* b, int& result);
  static char ToHexDigit(unsigned char value);
  static AString UrlEncode(const char* text);
};

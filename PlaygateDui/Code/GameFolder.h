#pragma once
// The game folder as the updater changes it. A name from the server (a file Path, a module
// Name, a version in a file name) becomes a local path only after it is checked in the form
// the file layer takes (ANSI, '/' between parts), and folders below the game folder are made
// and walked without following a link, so that nothing a list names reaches outside it.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <string>

class GameFolder {
 public:
  explicit GameFolder(std::string root) : mRoot(std::move(root)) {}

  const std::string& Root() const { return mRoot; }
  // The root, "/" and the relative path.
  std::string Path(const std::string& relative) const { return mRoot + "/" + relative; }

  // A list's UTF-8 name ('\' or '/' between parts) as a relative ANSI path with '/'. False
  // when a character has no ANSI form, or the path is empty, absolute or drive-prefixed, or
  // holds a control byte, an empty, "." or ".." part, or a part too long for a file name.
  static bool LocalName(const std::string& utf8, std::string* local);
  // The same for text that goes into one file name (a version): no separator at all, and at
  // most maxBytes in the file system's form.
  static bool LocalPart(const std::string& utf8, std::string* local, size_t maxBytes);
  // The name for an error line: ANSI where it has an ANSI form, each other character and
  // each control byte as <U+XXXX>.
  static std::string Describe(const std::string& utf8);

  // Creates the folders of the relative path below the root, never through a link. False
  // with the last error set (ELOOP for a link, ENOTDIR for a file where a folder belongs) and
  // *failed the path of the part in the way.
  bool MakeFolders(const std::string& relative, std::string* failed) const;
  // The path of the first link on the way to the relative path, its last part included;
  // empty when there is none.
  std::string FindLink(const std::string& relative) const;
  // Moves a file to the relative path by one rename over what is there, so the folder never
  // lacks the file in between. A link on the way is in the way: nothing moves through or over
  // it. False with the last error set (ELOOP for a link) and *failed the link or the target.
  bool Place(const std::string& from, const std::string& relative, std::string* failed) const;

 private:
  std::string mRoot;
};

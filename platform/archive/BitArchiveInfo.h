#pragma once
// What the headers of one archive tell: read once when the object is made.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive/Bit7zLibrary.h"

class BitArchiveInfo {
 public:
  // archivePath: ANSI text as UTF-16. Throws BitException when the archive cannot be read or
  // holds an item that could never be unpacked safely.
  BitArchiveInfo(const Bit7zLibrary& library, const std::u16string& archivePath,
                 BitFormat format = BitFormat::Auto);

  // The sum of the items' sizes.
  std::uint64_t size() const { return size_; }
  // What one pass over the item names tells.
  struct Names {
    // The first part of every item's name (kernel bytes), each once, in the archive's order:
    // what unpacking puts straight into the output folder.
    std::vector<std::string> tops;
    // The longest item name, '/' separators, in the ANSI form the installation holds paths in
    // (the kernel bytes where the code page cannot carry it), for its length; the first of
    // equal ones.
    std::string longest;
  };
  Names names() const;

 private:
  const Bit7zLibrary& library_;
  std::string path_;
  std::uint64_t size_ = 0;
};

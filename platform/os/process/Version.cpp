/*
 * Answers Windows version queries from a four-part version: for the running program from the weak
 * symbol its build defines, for any other file from its ELF section of that name.
 * GetFileVersionInfoSizeA and GetFileVersionInfoA both get the version through VersionOf; the
 * latter writes a VersionBlock that begins with the magic text. VerQueryValueA checks that text
 * before handing out pointers into the caller's block, so the block must come from
 * GetFileVersionInfoA and the pointers last as long as the caller's buffer.
 */
#include "platform/os/process/Version.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/RegularFile.h"
#include "platform/os/system/LastError.h"

// Defined by the generated source of a program that has a version.
extern "C" const platform::ProgramVersion morvane_program_version __attribute__((weak));

namespace {

constexpr char kMagic[8] = "MVVER01";
constexpr WORD kLanguage = 0x0804;  // Chinese (PRC)
constexpr WORD kCodePage = 0x04B0;  // Unicode, as resource compilers write it

// The layout copied into the caller's buffer; its size is the answer of GetFileVersionInfoSizeA.
struct VersionBlock {
  char magic[8];
  VS_FIXEDFILEINFO fixed;
  WORD translation[2];
};

bool IsRunningProgram(const char* fileName) {
  std::string path;
  struct stat mine, asked;
  // Device and inode are compared, so a link or another spelling of the program's path still
  // counts as the running program.
  return fileName != nullptr && platform::fs::ToSystemPath(fileName, &path) &&
         ::stat("/proc/self/exe", &mine) == 0 && ::stat(path.c_str(), &asked) == 0 &&
         mine.st_dev == asked.st_dev && mine.st_ino == asked.st_ino;
}

// A weak symbol that no object defines has a null address, which tells a build without a version
// apart.
bool HasVersion() { return &morvane_program_version != nullptr; }

constexpr const char kSectionName[] = ".morvane_version";
// Far beyond the section names of any program; a larger table is not one of ours.
constexpr std::uint64_t kMaxSectionNames = 1 << 20;

// Exactly size bytes at offset, all of them inside the file.
bool ReadAt(int fd, std::uint64_t fileSize, std::uint64_t offset, void* out, std::size_t size) {
  // Checked so that no sum can overflow: offset against fileSize first, then size against what
  // remains. Example: fileSize 100 and offset 90 allow at most 10 bytes.
  if (offset > fileSize || size > fileSize - offset) return false;
  auto* bytes = static_cast<char*>(out);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    // A read interrupted by a signal is retried; 0 bytes means the file ended early.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The version section of a 64-bit little-endian ELF file. The file may be anything (a
// downloaded package), so every count and offset is checked against the file before use.
bool ReadVersionSection(int fd, platform::ProgramVersion* version) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const auto fileSize = static_cast<std::uint64_t>(st.st_size);
  Elf64_Ehdr header;
  // Requires the ELF magic, the 64-bit class, little-endian data, section headers of Elf64_Shdr
  // size, at least one section and a name-table index inside the table.
  if (!ReadAt(fd, fileSize, 0, &header, sizeof(header)) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum)
    return false;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  // e_shnum is a 16-bit count, so the byte count cannot overflow, and ReadAt keeps the whole table
  // inside the file.
  if (!ReadAt(fd, fileSize, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
    return false;
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  // The name table must be a string table no larger than kMaxSectionNames, so a forged size cannot
  // make the allocation below huge.
  if (names.sh_type != SHT_STRTAB || names.sh_size > kMaxSectionNames) return false;
  std::string table(names.sh_size, '\0');  // its own zero ends the last name
  if (!ReadAt(fd, fileSize, names.sh_offset, table.data(), table.size())) return false;
  for (const Elf64_Shdr& section : sections) {
    // A name offset outside the table is skipped; inside it, strcmp stops at the latest at the
    // terminating zero the string keeps after the table.
    if (section.sh_name >= table.size() ||
        std::strcmp(table.c_str() + section.sh_name, kSectionName) != 0)
      continue;
    // The first section of that name decides: it must hold data and be exactly one ProgramVersion,
    // otherwise the file counts as having no version.
    return section.sh_type == SHT_PROGBITS && section.sh_size == sizeof(*version) &&
           ReadAt(fd, fileSize, section.sh_offset, version, sizeof(*version));
  }
  return false;
}

// The running program answers from memory; any other file from its version section.
bool VersionOf(const char* fileName, platform::ProgramVersion* version) {
  if (fileName == nullptr) return false;
  // The running program answers from memory without opening its file.
  if (IsRunningProgram(fileName)) {
    if (!HasVersion()) return false;
    *version = morvane_program_version;
    return true;
  }
  std::string path;
  if (!platform::fs::ToSystemPath(fileName, &path)) return false;
  const int fd = platform::fs::OpenRegularFile(AT_FDCWD, path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  // fstat inside ReadVersionSection checks again that the opened descriptor is a regular file.
  const bool found = ReadVersionSection(fd, version);
  ::close(fd);
  return found;
}

}  // namespace

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
  // The handle is set to 0 whenever given; GetFileVersionInfoA ignores it.
  if (handle != nullptr) *handle = 0;
  platform::ProgramVersion version;
  if (!VersionOf(fileName, &version)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  // Every block is one VersionBlock, so the size does not depend on the file.
  return sizeof(VersionBlock);
}

BOOL GetFileVersionInfoA(const char* fileName, DWORD, DWORD size, void* data) {
  // The buffer is checked before the lookup, so a short one fails with ERROR_INVALID_PARAMETER
  // even for a file that has no version.
  if (data == nullptr || size < sizeof(VersionBlock)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  platform::ProgramVersion version;
  if (!VersionOf(fileName, &version)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  const WORD* v = version.parts;
  VersionBlock block{};
  std::memcpy(block.magic, kMagic, sizeof(kMagic));
  block.fixed.dwSignature = 0xFEEF04BD;
  block.fixed.dwStrucVersion = 0x00010000;
  block.fixed.dwFileVersionMS = block.fixed.dwProductVersionMS = (DWORD{v[0]} << 16) | v[1];
  block.fixed.dwFileVersionLS = block.fixed.dwProductVersionLS = (DWORD{v[2]} << 16) | v[3];
  block.fixed.dwFileFlagsMask = 0x3F;
  block.fixed.dwFileOS = 0x40004;  // VOS_NT_WINDOWS32, as the original programs carry
  block.fixed.dwFileType = 1;      // VFT_APP
  block.translation[0] = kLanguage;
  block.translation[1] = kCodePage;
  std::memcpy(data, &block, sizeof(block));
  return TRUE;
}

BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* size) {
  // The magic text is compared before anything else, so a block not written by GetFileVersionInfoA
  // is refused.
  if (block == nullptr || subBlock == nullptr || buffer == nullptr ||
      std::memcmp(block, kMagic, sizeof(kMagic)) != 0)
    return FALSE;
  auto* b = static_cast<VersionBlock*>(const_cast<void*>(block));
  // Only the two paths GetFileVersionInfoA fills are known; any other sub-block gives FALSE.
  if (std::strcmp(subBlock, "\\") == 0) {
    *buffer = &b->fixed;
    if (size != nullptr) *size = sizeof(b->fixed);
    return TRUE;
  }
  if (std::strcmp(subBlock, "\\VarFileInfo\\Translation") == 0) {
    *buffer = b->translation;
    if (size != nullptr) *size = sizeof(b->translation);
    return TRUE;
  }
  return FALSE;
}

/*
 * Gives the running program Windows-style version information, built from a weak version symbol
 * rather than read from a file. The size and info calls answer only for a path naming the
 * executable itself, and VerQueryValueA serves the fixed info and the translation pair from a
 * block marked with kMagic.
 */
#include "platform/os/Version.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/os/FileSystem.h"
#include "platform/os/LastError.h"

// Defined by the generated source of a program that has a version.
extern "C" const platform::ProgramVersion morvane_program_version __attribute__((weak));

namespace {

constexpr char kMagic[8] = "MVVER01";
constexpr WORD kLanguage = 0x0804;   // Chinese (PRC)
constexpr WORD kCodePage = 0x04B0;   // Unicode, as resource compilers write it

struct VersionBlock {
  char magic[8];
  VS_FIXEDFILEINFO fixed;
  WORD translation[2];
};

// Compares device and inode with /proc/self/exe, so any spelling or hard link of the running
// executable matches.
bool IsRunningProgram(const char* fileName) {
  std::string path;
  struct stat mine, asked;
  return fileName != nullptr && platform::fs::ToSystemPath(fileName, &path) &&
         ::stat("/proc/self/exe", &mine) == 0 && ::stat(path.c_str(), &asked) == 0 &&
         mine.st_dev == asked.st_dev && mine.st_ino == asked.st_ino;
}

// Because the symbol is weak, its address is null in a program that does not define it.
bool HasVersion() { return &morvane_program_version != nullptr; }

}  // namespace

DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
  if (handle != nullptr) *handle = 0;
  // Another file, or a program without a version, reports no version resource.
  if (!HasVersion() || !IsRunningProgram(fileName)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  return sizeof(VersionBlock);
}

BOOL GetFileVersionInfoA(const char* fileName, DWORD, DWORD size, void* data) {
  if (data == nullptr || size < sizeof(VersionBlock)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // This repeats the size checks and leaves their last error in place.
  if (GetFileVersionInfoSizeA(fileName, nullptr) == 0) return FALSE;
  const WORD* v = morvane_program_version.parts;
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
  if (block == nullptr || subBlock == nullptr || buffer == nullptr ||
      std::memcmp(block, kMagic, sizeof(kMagic)) != 0)
    return FALSE;
  // The pointers handed out point into the caller's own block, so they stay valid only while that
  // block does.
  auto* b = static_cast<VersionBlock*>(const_cast<void*>(block));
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
  // Only the two exact sub-block names are answered.
  return FALSE;
}

#pragma once
// Path parts, whole-file read and write, file MD5 and version, contact-text checks and the
// system's text for the last error. Stateless; texts are ANSI.
#include "Tabrix/core/AutoString.h"

// The text before / after the last '\' or '/'; the whole text when there is none.
AString GetPathDirectory(const char* path);
AString GetPathFileName(const char* path);
// The file's text with CR LF turned into LF; empty when it cannot be read or is empty.
AString ReadFileText(const char* path);
// Writes the bytes as the file's whole new content, beside it and renamed over it, so a kill
// or a full disk leaves the old file or the new one, never a cut one; a link or folder in
// its place is refused; true only when every byte is in place.
bool WriteFileData(const char* path, const void* bytes, int length);
// The bytes as one bare zlib stream at the best level, written as WriteFileData writes; false,
// with nothing written, when they cannot be compressed or the compressed form is empty.
bool WriteCompressedData(const char* path, const void* bytes, int length);
// The length of a regular file (never through a link); -1 for anything else or when it
// cannot be read.
long long GetRegularFileLength(const char* path);
// 32 lower-case hexadecimal digits, or empty when the file cannot be read.
AString GetFileMd5(const char* path);
// How a version block is taken: with its translation entry only (the programs' own version),
// or any block of at most 1 KiB whose fixed information is whole (the uninstall entry's).
enum class VersionBlockRule { kWithTranslation, kFixedOnly };
// "%d.%d.%d.%d" of the file's version block (high and low word of the most significant
// version word, then of the least significant one); empty without a block the rule takes.
AString GetFileVersionText(const char* path,
                           VersionBlockRule rule = VersionBlockRule::kWithTranslation);
// Whole-text matches of the mobile-number and e-mail patterns.
bool IsMobileNumber(const char* text);
bool IsEmailAddress(const char* text);
// The system's text for the calling thread's last error code; read it before any other call
// that may change that code.
AString GetLastErrorText();

#pragma once
// Private-profile (INI) files with the Windows semantics the programs rely on: sections and
// keys compare without case, the first section and key of a name win, every other line
// (comments, lines without "=", over-long lines) survives rewrites unchanged. A line ends at
// LF, CR LF or a lone CR. Values are read trimmed of blanks and one pair of enclosing quotes,
// cut to the caller's buffer.
// Writes create the file (never its folder), give new lines CR LF and replace the file
// atomically, holding a lock against other threads and processes across read, change and
// replace. A file that exists but cannot be read is never rewritten: the write fails (FALSE,
// the read's error) and the file stays as it is. Files hold ANSI text; paths are ANSI too.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/system/WinTypes.h"

// Copies the value (or the default, or "") into buffer; answers the characters copied.
// A null section or key copies nothing and answers 0.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName);
// A null key removes the section, a null value removes the key. A section, key or value
// holding CR or LF is refused (FALSE, ERROR_INVALID_PARAMETER): it would add lines; so is a
// line longer than the reads take (32767 characters), which could never be read back.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);
// The value as a decimal number (or "0x" hexadecimal); the default when the key is absent or
// empty, 0 when it holds no number.
UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName);
// Struct form: two upper-case hexadecimal digits per byte, then those of the sum of the
// bytes modulo 256. A read succeeds only for exactly 2 x (size + 1) digits with a matching
// checksum; otherwise the structure is left untouched and the answer is FALSE.
BOOL GetPrivateProfileStructA(const char* section, const char* key, void* data, UINT size,
                              const char* fileName);
BOOL WritePrivateProfileStructA(const char* section, const char* key, const void* data, UINT size,
                                const char* fileName);

namespace platform {

// The profile functions' work on one file from this thread gathered into one: while a batch
// for the file is open, they read and change a copy of it held here, and the batch's end
// writes the copy back in one replace (one flush to disk, where each write alone costs its
// own) when it changed. The lock that each write holds is held from the batch's read to its
// end, so no other thread or program writes the file meanwhile (their reads see the file as
// it was); a batch is short and never waits for other threads. One batch per thread: another
// opened inside it does nothing of its own. Its thread's writes of other files of the folder
// go through at once under the lock the batch holds.
class ProfileBatch {
 public:
  explicit ProfileBatch(const char* fileName);
  ~ProfileBatch();  // ends it as End does
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;

  // Writes the changes back and ends the batch; later calls answer true. False (the error
  // kept for GetLastError) when the file could not be read at the start, then also every
  // write in the batch failed, or cannot be replaced now; the file then stays as it was.
  bool End();
  // Every line of the file goes: the end writes only what the batch writes after this, in the
  // same one replace (over a file that could not be read too). False, changing nothing, when
  // the batch holds no lock on the file (another batch of this thread is open).
  bool Clear();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The keys of the first section of that name with their values as the reads give them, in
// file order, the first of each name only; empty when the file or section is missing.
std::vector<std::pair<std::string, std::string>> ReadProfileSection(const char* section,
                                                                    const char* fileName);

}  // namespace platform

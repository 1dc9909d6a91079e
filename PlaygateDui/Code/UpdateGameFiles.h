#pragma once
// The file and report services the game updater uses, behind one small seam until the shared
// file helpers and the report client are available to the launcher. Paths are ANSI. After a
// failed call LastErrorCode and LastErrorText describe why.
#include <cstddef>
#include <string>

#include "Tabrix/core/AutoString.h"

namespace update_files {

// The file's text with CR LF read as LF; empty when missing or unreadable.
AString ReadText(const char* path);
// Creates or replaces the file with the bytes; true when every byte was written.
bool WriteBytes(const char* path, const void* bytes, std::size_t length);
// True when no file is left at the path.
bool ForceDelete(const char* path);
// Replaces the target with a copy of the source.
bool ForceCopy(const char* source, const char* target);
// 32 lower-case hexadecimal digits; empty when the file cannot be read.
std::string FileMd5(const char* path);
// Length of a regular file (links not followed); -1 when there is none.
long long FileLength(const char* path);

// Takes errno as the last error after a platform call outside this seam failed.
void CaptureLastError();
int LastErrorCode();
AString LastErrorText();

// The usage report of an update failure; the report client is not linked yet, so this
// only stands in for it.
void ReportAction(const char* params, int code);

}  // namespace update_files

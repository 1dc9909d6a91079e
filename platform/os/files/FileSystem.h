#pragma once
// The one place that touches the file system. Paths arrive as ANSI (GBK) text with '\' or
// '/' separators and an optional drive prefix; they reach the kernel as UTF-8 with '/'.
// Paths that come back from the system are ANSI with '/' separators.
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/system/LastError.h"
#include "platform/os/system/WinTypes.h"

namespace platform::fs {

// ANSI path -> kernel path through the drive table (platform/os/paths/DriveTable.h). False for
// a drive the table does not know (a shell folder's own drive counts, see
// platform::ShellFolderDrives) or whose root holds '\' (fs::UsableDriveRoot).
bool ToSystemPath(std::string_view ansi_path, std::string* system_path);
// The same for a folder about to be made: a shell link's name (below) is never mapped.
bool ToSystemFolderPath(std::string_view ansi_path, std::string* system_path);
// Kernel path -> ANSI text with '/' separators, for messages only: a character the code page
// lacks becomes '?', so the text may name another path.
std::string FromSystemPath(std::string_view system_path);

bool Exists(const char* path);
bool IsDirectory(const char* path);
// Makes one folder (its parent must exist); false when it exists already or cannot be made.
bool MakeDirectory(const char* path);
// The files the programs open by path are regular files: anything else at the path (a FIFO, a
// device node) is refused (errno EINVAL), never waited on, and a file is truncated only once
// it is known to be one.

// fopen with the path mapped; null when the file cannot be opened.
std::FILE* OpenFile(const char* path, const char* mode);
// Creates or truncates a file for binary writing ("wb"), never through a symbolic link: a
// link in the last place of the path gives null like any other failure. With readBack the
// file is opened for reading too ("w+b"), for ReadFileAt.
std::FILE* CreateFileForWriting(const char* path, bool readBack = false);
// Reads up to size bytes at offset without moving the stream's position (bytes still in its
// stdio buffer are not there yet); the count read, 0 at the end, -1 on failure (errno set).
long long ReadFileAt(std::FILE* file, long long offset, void* buffer, std::size_t size);

// Open stdio files and file streams: positions and lengths beyond 2 GiB, and input streams
// opened through the drive table like every other file.

// The file's position; -1 when it cannot be told.
long long FileTell(std::FILE* file);
// Moves to an absolute position (pending writes are flushed first); false when it cannot.
bool FileSeek(std::FILE* file, long long pos);
// The file's length as the system knows it, without moving and without flushing: bytes still
// in the stdio buffer are not counted. -1 when it cannot be asked.
long long FileLength(std::FILE* file);
// Opens the path for raw bytes (no text translation); false, with the stream failed, when it
// does not open or is no regular file.
bool OpenInputStream(const char* path, std::ifstream& stream);

}  // namespace platform::fs

// File operations with the Windows meanings the system's code relies on. Nothing here follows
// a symbolic link: a link is deleted, moved or copied over as a link and never chmod-ed. A
// path below the desktop, programs-menu or autostart folder whose last component ends in
// ".lnk" (any case) names the ".desktop" file of that base name, the form a shell link takes
// here, unless a folder of the ".lnk" name is there (or is being made): only a file's last
// name is mapped, so a folder and what it holds keep one name. Elsewhere ".lnk" is an
// ordinary name.
namespace platform::fs {

// Non-empty and, with a drive prefix, on a drive the table knows.
bool IsValidPath(const char* path);

// Creates every missing folder of a kernel path with the given mode; true when it is a folder
// afterwards.
bool MakeSystemDirectories(const std::string& system_path, unsigned mode);
// Creates the folder (and its missing parents) 0700, or takes the group's and others' rights
// from the folder that is there, so nothing below it is reachable by other users. False for a
// symbolic link or anything but a folder in its place.
bool MakePrivateSystemDirectory(const std::string& system_path);

// Writes the bytes to a temporary file beside the path and renames it over the path, so the
// path holds either the old or the whole new content; mode gives the permission bits.
bool WriteFileAtomically(const char* path, std::string_view bytes, unsigned mode);
// Adds the bytes at the end of a regular file (created when missing), in one write where the
// system allows, never through a symbolic link; true when every byte was written.
bool AppendToFile(const char* path, std::string_view bytes);

// Test-only: a hook that makes an operation on a kernel path fail (tests run as root, where
// permissions never refuse). Delete and Rename fail with EACCES; Write lets the file be
// created but every write to it fails with ENOSPC; Link (asked with the new name) refuses a
// hard link with EPERM, as a file system without them does. An empty hook removes it.
enum class FileFault { Delete, Rename, Write, Link };
using FileFaultHook = std::function<bool(FileFault fault, const std::string& system_path)>;
void SetFileFaultHook(FileFaultHook hook);
// Whether the hook fails this operation; for the layer's own files.
bool FileFaultSet(FileFault fault, const std::string& system_path);

}  // namespace platform::fs

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;

// Read-only is the owner's write bit; as on Windows, a read-only file is neither deleted nor
// overwritten until the attribute is cleared. Hidden and system are recorded for this process,
// not enforced.
DWORD GetFileAttributesA(LPCSTR path);
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);
// Files and links only; a folder is refused.
BOOL DeleteFileA(LPCSTR path);
// Rename; across file systems (with MOVEFILE_COPY_ALLOWED) copy and delete. Without
// MOVEFILE_REPLACE_EXISTING an existing target is refused.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
BOOL MoveFileA(LPCSTR from, LPCSTR to);
// Copies the bytes, permission bits and times of a regular file through a temporary file
// beside the target, renamed over it at the end: a half-written target is never left. The
// source itself as target (same device and inode) is refused.
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL fail_if_exists);

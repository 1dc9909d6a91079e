#pragma once
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
// A temporary file beside a file about to be replaced whole, renamed over it at the end: a
// reader sees the old file or the whole new one. Every writer of a file this way goes through
// here. A writer locks its temporary right after making it and holds the lock until it is
// renamed or removed, so the next writer of the same file tells the temporary of a writer that
// was killed (nobody holds its lock) from one still being written, and removes the former
// before it makes its own. One made but not yet locked may be taken for abandoned and removed:
// its writer, finding the name gone or the lock held, makes another.
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

namespace platform::fs {

// What the temporaries' names add to the file's: the file layer's writes and copies, and the
// small text stores' (settings files, the registry).
constexpr const char* kFileTempSuffix = "._tmp_";
constexpr const char* kStoreTempSuffix = ".tmp-";

// Every byte to the descriptor (an interrupted write goes on); false when a write fails.
bool WriteAll(int fd, std::string_view bytes);
// Everything from one descriptor to another, in the kernel where it can.
bool CopyAll(int from, int to);

class TempBeside {
 public:
  // folder: a descriptor of the target's folder that the caller keeps open; name: the target's
  // name in it; suffix: what the temporaries' names add to it before six random letters or
  // digits; shown: the target's kernel path, as the file fault hook is asked with it.
  TempBeside(int folder, std::string name, const char* suffix, std::string shown);
  // Removes the temporary unless it was committed.
  ~TempBeside();
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;

  // Where to write the content; -1 when no temporary could be made (errno set).
  int fd() const { return writeFd_; }
  // Gives the temporary its permission bits and, when given, access and modification times,
  // syncs it when asked, and renames it over the target. False (errno set) leaves the target
  // as it was.
  bool Commit(unsigned mode, const struct timespec* times, bool sync);

 private:
  bool create();

  int folder_;
  std::string name_;
  std::string suffix_;
  std::string shown_;
  std::string temp_;
  int file_ = -1;     // the temporary, locked
  int writeFd_ = -1;  // file_, or a stand-in whose writes fail when the fault hook says so
  bool committed_ = false;
};

// Removes the temporaries of the file at the name in the folder (either suffix) whose writers
// are gone, as a writer does before it makes its own: the ones a killed run left when the file
// itself is to go. errno is kept.
void RemoveAbandonedTemporaries(int folder, const std::string& name);
// The same for one writer's temporaries only: those whose names add that suffix.
void RemoveAbandonedTemporaries(int folder, const std::string& name, const char* suffix);
// Whether the entry's name is that of a temporary a writer of the file at the name makes.
bool IsTemporaryName(const std::string& entry, const std::string& name);

// Replaces the file at a kernel path whole through a TempBeside in its folder (links on the way
// followed as a path lookup follows them; a link at the path itself is replaced): write fills
// the temporary. False (errno set) leaves the file as it was.
bool ReplaceThroughTemp(const std::string& path, const char* suffix,
                        const std::function<bool(int fd)>& write, unsigned mode,
                        const struct timespec* times, bool sync);

}  // namespace platform::fs

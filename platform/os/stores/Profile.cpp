#include "platform/os/stores/Profile.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/WholeFile.h"
#include "platform/os/system/LastError.h"
#include "platform/os/text/AnsiText.h"

namespace {

// Longer lines are no sections or keys to us; they are kept as they stand.
constexpr std::size_t kMaxLineLength = 32767;

// Recursive: a batch holds it while its thread writes other files too.
std::recursive_mutex g_write_mutex;

enum class LineKind { kOther, kSection, kKey };

// One line of the file: its text, its own line end, and what it declares.
struct Line {
  std::string_view text;
  std::string_view end;
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // raw text after "=" of a key
};

Line Classify(std::string_view text, std::string_view end) {
  Line line;
  line.text = text;
  line.end = end;
  if (text.size() > kMaxLineLength) return line;
  std::string_view body = platform::TrimBlanks(text);
  if (body.empty() || body.front() == ';') return line;
  if (body.front() == '[') {
    std::size_t close = platform::AnsiFind(body, ']');
    if (close == std::string_view::npos) return line;
    line.kind = LineKind::kSection;
    line.name = platform::TrimBlanks(body.substr(1, close - 1));
    return line;
  }
  std::size_t eq = body.find('=');
  if (eq == std::string_view::npos) return line;
  line.kind = LineKind::kKey;
  line.name = platform::TrimBlanks(body.substr(0, eq));
  line.value = body.substr(eq + 1);
  return line;
}

// A line ends at LF, CR LF or a lone CR; each line keeps its own end through rewrites.
std::vector<Line> SplitLines(std::string_view bytes) {
  std::vector<Line> lines;
  while (!bytes.empty()) {
    std::size_t text_end = bytes.find_first_of("\r\n");
    std::size_t next = bytes.size();
    if (text_end == std::string_view::npos) {
      text_end = bytes.size();
    } else {
      const bool crLf =
          bytes[text_end] == '\r' && text_end + 1 < bytes.size() && bytes[text_end + 1] == '\n';
      next = text_end + (crLf ? 2 : 1);
    }
    lines.push_back(Classify(bytes.substr(0, text_end), bytes.substr(text_end, next - text_end)));
    bytes.remove_prefix(next);
  }
  return lines;
}

// Positions [first, last) of the first section of that name, header included; npos when absent.
struct SectionRange {
  std::size_t first = std::string_view::npos;
  std::size_t last = std::string_view::npos;
};

SectionRange FindSection(const std::vector<Line>& lines, std::string_view section) {
  SectionRange range;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSection) continue;
    if (range.first != std::string_view::npos) {
      range.last = i;
      return range;
    }
    if (platform::AnsiEqualNoCase(lines[i].name, section)) range.first = i;
  }
  if (range.first != std::string_view::npos) range.last = lines.size();
  return range;
}

std::size_t FindKey(const std::vector<Line>& lines, SectionRange range, std::string_view key) {
  for (std::size_t i = range.first + 1; i < range.last; ++i)
    if (lines[i].kind == LineKind::kKey && platform::AnsiEqualNoCase(lines[i].name, key)) return i;
  return std::string_view::npos;
}

std::string SystemPath(const char* fileName) {
  std::string path;
  if (fileName == nullptr || *fileName == '\0' || !platform::fs::ToSystemPath(fileName, &path))
    return std::string();
  return path;
}

// The stored value as the reads give it: trimmed, one pair of enclosing quotes removed.
std::string_view ReadValue(std::string_view raw) {
  std::string_view v = platform::TrimBlanks(raw);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return v;
}

// The open batch of this thread: its file (kernel path), the text as read and as changed.
struct Batch {
  std::string path;
  const platform::FolderLock* folder = nullptr;  // held from the batch's read to its end
  bool readable = false;
  int error = 0;  // errno of a failed read
  bool existed = false;
  std::string read;
  std::string text;
};
thread_local Batch* tBatch = nullptr;

Batch* BatchOf(const std::string& path) {
  return tBatch != nullptr && tBatch->path == path ? tBatch : nullptr;
}

// Replaces the file with its changed text, unless nothing changed: an existing file stays as it
// is, and a missing one is made only when there is something to write.
bool WriteBack(const std::string& path, const std::string& read, const std::string& changed,
               bool existed) {
  if (changed == read && (existed || changed.empty())) return true;
  return platform::ReplaceWholeFile(path, changed);
}

// The file's text, the batch's copy while one is open for it.
bool ReadText(const std::string& path, std::string* bytes) {
  if (path.empty()) return false;
  if (Batch* batch = BatchOf(path)) {
    if (!batch->readable) return false;
    *bytes = batch->text;
    return true;
  }
  return platform::ReadWholeFile(path, bytes);
}

bool LookUp(const char* section, const char* key, const char* fileName, std::string* out) {
  std::string path = SystemPath(fileName);
  std::string bytes;
  if (!ReadText(path, &bytes)) return false;
  std::vector<Line> lines = SplitLines(bytes);
  SectionRange range = FindSection(lines, section);
  if (range.first == std::string_view::npos) return false;
  std::size_t at = FindKey(lines, range, key);
  if (at == std::string_view::npos) return false;
  out->assign(ReadValue(lines[at].value));
  return true;
}

bool HasLineBreak(const char* text) {
  return text != nullptr && std::strpbrk(text, "\r\n") != nullptr;
}

// A line the reads would pass over: written anyway, it could never be read back, and each
// write of the key would add another one.
bool TooLongToRead(const char* section, const char* key, const char* value) {
  const std::size_t sectionLine = std::strlen(section) + 2;
  const std::size_t keyLine =
      key != nullptr && value != nullptr ? std::strlen(key) + 1 + std::strlen(value) : 0;
  return sectionLine > kMaxLineLength || keyLine > kMaxLineLength;
}

void Append(std::string& out, const Line& line) {
  out.append(line.text);
  out.append(line.end);
}

// The file's text after the change; unchanged when there is nothing to do.
std::string Rewrite(const std::vector<Line>& lines, const char* section, const char* key,
                    const char* value) {
  SectionRange range = FindSection(lines, section);
  std::string out;
  auto copy = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) Append(out, lines[i]);
  };
  auto ensureLineEnd = [&] {
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append("\r\n");
  };
  auto keyLine = [&] { return std::string(key) + "=" + value + "\r\n"; };

  if (range.first == std::string_view::npos) {
    copy(0, lines.size());
    if (key != nullptr && value != nullptr) {
      ensureLineEnd();
      out.append("[").append(section).append("]\r\n").append(keyLine());
    }
    return out;
  }
  if (key == nullptr) {  // the whole section goes
    copy(0, range.first);
    copy(range.last, lines.size());
    return out;
  }
  std::size_t at = FindKey(lines, range, key);
  if (at != std::string_view::npos) {
    copy(0, at);
    if (value != nullptr) {
      out.append(lines[at].name).append("=").append(value);
      out.append(lines[at].end.empty() && at + 1 < lines.size() ? "\r\n" : lines[at].end);
    }
    copy(at + 1, lines.size());
    return out;
  }
  if (value == nullptr) {
    copy(0, lines.size());
    return out;
  }
  // A new key goes after the last non-blank line of its section.
  std::size_t insert = range.last;
  while (insert > range.first + 1 && platform::TrimBlanks(lines[insert - 1].text).empty()) --insert;
  copy(0, insert);
  ensureLineEnd();
  out.append(keyLine());
  copy(insert, lines.size());
  return out;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName) {
  if (buffer == nullptr || size == 0) return 0;
  buffer[0] = '\0';
  if (section == nullptr || key == nullptr) return 0;
  std::string value;
  if (!LookUp(section, key, fileName, &value)) {
    // As on Windows, only the default's trailing blanks go.
    value.assign(defaultValue != nullptr ? defaultValue : "");
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
  }
  std::size_t n = platform::AnsiCutLength(value, size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName) {
  std::string path = SystemPath(fileName);
  if (section == nullptr || path.empty() || HasLineBreak(section) || HasLineBreak(key) ||
      HasLineBreak(value) || TooLongToRead(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (Batch* batch = BatchOf(path)) {
    if (!batch->readable) {
      errno = batch->error;
      return FALSE;
    }
    batch->text = Rewrite(SplitLines(batch->text), section, key, value);
    return TRUE;
  }
  std::lock_guard<std::recursive_mutex> lock(g_write_mutex);
  // This thread's batch of another file of the folder holds the folder's lock already: a lock
  // of its own would wait for that one for ever.
  std::optional<platform::FolderLock> folderLock;
  if (tBatch == nullptr || tBatch->folder == nullptr || !tBatch->folder->covers(path))
    folderLock.emplace(path);
  std::string bytes;
  bool existed = false;
  if ((folderLock && !folderLock->held()) || !platform::ReadStoreFile(path, &bytes, &existed))
    return FALSE;
  const std::string changed = Rewrite(SplitLines(bytes), section, key, value);
  return WriteBack(path, bytes, changed, existed) ? TRUE : FALSE;
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue,
                           const char* fileName) {
  char text[64];
  if (GetPrivateProfileStringA(section, key, "", text, sizeof(text), fileName) == 0)
    return static_cast<UINT>(defaultValue);
  const char* p = text;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  unsigned long long magnitude = std::strtoull(p, nullptr, base);
  if (*p == '-' || *p == '+') magnitude = 0;  // strtoull would take a second sign
  UINT result = static_cast<UINT>(magnitude);
  return negative ? 0u - result : result;
}

BOOL GetPrivateProfileStructA(const char* section, const char* key, void* data, UINT size,
                              const char* fileName) {
  if (data == nullptr) return FALSE;
  std::string text;
  if (section == nullptr || key == nullptr || !LookUp(section, key, fileName, &text)) return FALSE;
  if (text.size() != 2 * (static_cast<std::size_t>(size) + 1)) return FALSE;
  std::vector<unsigned char> bytes(size + 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char pair[3] = {text[2 * i], text[2 * i + 1], '\0'};
    char* end = nullptr;
    bool hex = std::isxdigit(static_cast<unsigned char>(pair[0])) &&
               std::isxdigit(static_cast<unsigned char>(pair[1]));
    if (!hex) return FALSE;
    bytes[i] = static_cast<unsigned char>(std::strtoul(pair, &end, 16));
  }
  unsigned sum = 0;
  for (UINT i = 0; i < size; ++i) sum += bytes[i];
  if ((sum & 0xFF) != bytes[size]) return FALSE;
  std::memcpy(data, bytes.data(), size);
  return TRUE;
}

BOOL WritePrivateProfileStructA(const char* section, const char* key, const void* data, UINT size,
                                const char* fileName) {
  if (data == nullptr) return WritePrivateProfileStringA(section, key, nullptr, fileName);
  static const char kDigits[] = "0123456789ABCDEF";
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::string text;
  text.reserve(2 * (static_cast<std::size_t>(size) + 1));
  unsigned sum = 0;
  auto put = [&](unsigned char b) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0xF]);
  };
  for (UINT i = 0; i < size; ++i) {
    put(bytes[i]);
    sum += bytes[i];
  }
  put(static_cast<unsigned char>(sum & 0xFF));
  return WritePrivateProfileStringA(section, key, text.c_str(), fileName);
}

namespace platform {

struct ProfileBatch::State {
  Batch batch;
  std::unique_lock<std::recursive_mutex> lock{g_write_mutex};
  std::unique_ptr<FolderLock> folder;
};

ProfileBatch::ProfileBatch(const char* fileName) {
  std::string path = SystemPath(fileName);
  if (tBatch != nullptr || path.empty()) return;
  state_ = std::make_unique<State>();
  Batch& batch = state_->batch;
  batch.path = std::move(path);
  state_->folder = std::make_unique<FolderLock>(batch.path);
  batch.folder = state_->folder.get();
  batch.readable = state_->folder->held() && ReadStoreFile(batch.path, &batch.read, &batch.existed);
  batch.error = batch.readable ? 0 : errno;
  batch.text = batch.read;
  tBatch = &batch;
}

ProfileBatch::~ProfileBatch() { End(); }

bool ProfileBatch::End() {
  if (state_ == nullptr) return true;
  std::unique_ptr<State> state = std::move(state_);
  const Batch& batch = state->batch;
  tBatch = nullptr;
  if (!batch.readable) {
    errno = batch.error;
    return false;
  }
  return WriteBack(batch.path, batch.read, batch.text, batch.existed);
}

bool ProfileBatch::Clear() {
  if (state_ == nullptr || !state_->folder->held()) return false;
  state_->batch.readable = true;
  state_->batch.text.clear();
  return true;
}

std::vector<std::pair<std::string, std::string>> ReadProfileSection(const char* section,
                                                                    const char* fileName) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::string path = SystemPath(fileName);
  std::string bytes;
  if (section == nullptr || !ReadText(path, &bytes)) return entries;
  std::vector<Line> lines = SplitLines(bytes);
  SectionRange range = FindSection(lines, section);
  if (range.first == std::string_view::npos) return entries;
  std::set<std::string> seen;  // names folded as the lookups compare them
  for (std::size_t i = range.first + 1; i < range.last; ++i) {
    if (lines[i].kind != LineKind::kKey) continue;
    if (!seen.insert(AnsiLowerCase(lines[i].name)).second) continue;
    entries.emplace_back(std::string(lines[i].name), std::string(ReadValue(lines[i].value)));
  }
  return entries;
}

}  // namespace platform

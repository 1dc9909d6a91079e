/*
 * Stands in for the Win32 registry calls over two REGEDIT4 text files, one for HKEY_CURRENT_USER
 * and one for HKEY_LOCAL_MACHINE, kept in a registry folder under $XDG_CONFIG_HOME, or under
 * $HOME/.config when that is not absolute. Every call parses the whole file of its root into a
 * Hive: lines before the first header, then key blocks with their values, where lines that cannot
 * be read are kept raw. Reads only load the file; each change goes through Modify, which holds an
 * flock on a lock file beside it while it loads, edits, serializes and replaces the file. All
 * entry points hold g_mutex. Open keys are heap records tracked in a set, while the two roots are
 * fixed records that are never freed.
 */
#include "platform/os/stores/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/os/files/RegularFile.h"
#include "platform/os/files/WholeFile.h"
#include "platform/os/text/AsciiCase.h"
#include "platform/os/text/CodePage.h"

// An open key as NewHandle allocates it and RegCloseKey frees it; the access mask is checked by
// each call against its own needs.
struct HKEY__ {
  int root;          // 0 HKCU, 1 HKLM
  std::string path;  // UTF-8, '\' between components, empty for the root itself
  REGSAM access;
};

namespace {

// Indexed by HKEY__::root; each name is both the file's name and the prefix of its block headers.
constexpr const char* kRootNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
constexpr const char* kHeader = "REGEDIT4";

// Guards the open handles and every read-modify-write of the files in this process; the
// file lock guards them against other processes. The handle set is never destroyed: a
// detached thread may still close a key while the process exits.
std::mutex g_mutex;

// Handle looks pointers up here, so a closed or unknown handle yields ERROR_INVALID_HANDLE before
// it is dereferenced.
std::unordered_set<HKEY>& OpenHandles() {
  static auto* handles = new std::unordered_set<HKEY>();
  return *handles;
}

// REG_DWORD data is four bytes in host order, as ParseData copies the parsed number in.
struct Value {
  std::string name;  // UTF-8
  DWORD type = REG_NONE;
  std::string data;  // REG_SZ and REG_EXPAND_SZ: UTF-8 text without its zero; else bytes
};

// A line of a key's block: a value, or a line kept as it stands.
struct Item {
  // When set, line holds the text as read and value is unused.
  bool raw = false;
  std::string line;
  Value value;
};

struct Key {
  // Every item of a foreign block is raw, because Parse never tries to read values under it.
  bool foreign = false;  // a block of another root or an unreadable header: kept raw
  std::string header;    // the raw header line of a foreign block
  // Without the root name; empty for the root's own block.
  std::string path;
  std::vector<Item> items;
};

struct Hive {
  // Lines before the first header, without the REGEDIT4 header and blank lines.
  std::vector<std::string> preamble;
  std::vector<Key> keys;
};

// UTF-8 names: only ASCII letters fold, which never touches a multi-byte sequence.
bool SameName(std::string_view a, std::string_view b) { return platform::EqualNoCase(a, b); }

// The path itself or a key below it.
bool IsUnder(std::string_view path, std::string_view top) {
  if (top.empty()) return true;
  if (path.size() < top.size() || !SameName(path.substr(0, top.size()), top)) return false;
  // With top "A\B", the path "A\B\C" lies under it, while "A\BC" does not, because the character
  // after the prefix must be '\'.
  return path.size() == top.size() || path[top.size()] == '\\';
}

int RootIndex(HKEY key) {
  if (key == HKEY_CURRENT_USER) return 0;
  if (key == HKEY_LOCAL_MACHINE) return 1;
  return -1;
}

std::string RegistryFolder() {
  // An XDG_CONFIG_HOME that is not absolute is ignored; without HOME the base becomes "/.config".
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : "") + "/.config";
  }
  return base + "/Morvane/registry";
}

// One file per root, named after it, such as ".../HKEY_CURRENT_USER.reg".
std::string FilePath(int root) { return RegistryFolder() + "/" + kRootNames[root] + ".reg"; }

bool MakeFolders(const std::string& folder) {
  // Creates each prefix that ends before a '/', plus the whole path, with mode 0700: "/a/b" makes
  // "/a", then "/a/b". Starting at 1 skips the bare "/".
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // EEXIST is also given for a plain file, so the last stat confirms that a folder stands there.
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Text forms of names and REG_SZ data in the file.
std::string Quote(std::string_view text) {
  // Escapes backslash, quote, CR and LF so that each name and text stays on its own line; every
  // other byte is copied as it is.
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out.push_back(c);
    }
  }
  return out + "\"";
}

// Reads a quoted text at the start of s; false when it is not one.
bool Unquote(std::string_view& s, std::string* out) {
  // On success s moves past the closing quote; an unknown escape or a missing closing quote gives
  // false and leaves s where it was.
  if (s.empty() || s.front() != '"') return false;
  out->clear();
  for (std::size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (c == '\\') {
      if (++i == s.size()) return false;
      switch (s[i]) {
        case '\\':
          out->push_back('\\');
          break;
        case '"':
          out->push_back('"');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 'n':
          out->push_back('\n');
          break;
        default:
          return false;
      }
    } else {
      out->push_back(c);
    }
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseHexBytes(std::string_view s, std::string* out) {
  out->clear();
  // Exactly two digits per byte with single commas between them: "0a,ff" gives bytes 0x0A and
  // 0xFF. Spaces, a trailing comma or a line continuation fail, and an empty list gives empty
  // data.
  while (!s.empty()) {
    if (s.size() < 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0) return false;
    out->push_back(static_cast<char>(HexDigit(s[0]) * 16 + HexDigit(s[1])));
    s.remove_prefix(2);
    if (!s.empty()) {
      if (s.front() != ',') return false;
      s.remove_prefix(1);
    }
  }
  return true;
}

std::string HexBytes(std::string_view bytes) {
  // Lower-case digits with commas, the form that ParseHexBytes reads back.
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (i > 0) out.push_back(',');
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

bool ParseData(std::string_view s, Value* v) {
  if (!s.empty() && s.front() == '"') {
    v->type = REG_SZ;
    // A quoted text must end the line; anything after the closing quote fails the value.
    return Unquote(s, &v->data) && s.empty();
  }
  if (s.substr(0, 6) == "dword:") {
    s.remove_prefix(6);
    // At most eight digits, so the number always fits in 32 bits.
    if (s.empty() || s.size() > 8) return false;
    std::uint32_t n = 0;
    for (char c : s) {
      if (HexDigit(c) < 0) return false;
      n = n * 16 + static_cast<std::uint32_t>(HexDigit(c));
    }
    v->type = REG_DWORD;
    v->data.assign(reinterpret_cast<const char*>(&n), 4);
    return true;
  }
  if (s.substr(0, 4) == "hex:") {
    v->type = REG_BINARY;
    return ParseHexBytes(s.substr(4), &v->data);
  }
  if (s.substr(0, 4) == "hex(") {
    std::size_t close = s.find("):");
    // "hex():" with no type digits is refused; "hex(2):..." gives type 2 with its bytes as they
    // stand.
    if (close == std::string_view::npos || close == 4) return false;
    DWORD type = 0;
    for (char c : s.substr(4, close - 4)) {
      if (HexDigit(c) < 0) return false;
      type = type * 16 + static_cast<DWORD>(HexDigit(c));
    }
    v->type = type;
    return ParseHexBytes(s.substr(close + 2), &v->data);
  }
  return false;
}

bool ParseValue(std::string_view line, Value* v) {
  // "@" names the default value; a quoted empty name also gives an empty name and is written back
  // as "@".
  if (!line.empty() && line.front() == '@') {
    v->name.clear();
    line.remove_prefix(1);
  } else if (!Unquote(line, &v->name)) {
    return false;
  }
  if (line.empty() || line.front() != '=') return false;
  return ParseData(line.substr(1), v);
}

std::string FormatValue(const Value& v) {
  std::string line = v.name.empty() ? "@" : Quote(v.name);
  line += "=";
  if (v.type == REG_SZ) return line + Quote(v.data);
  // 0x1A is written as "dword:0000001a"; a REG_DWORD whose data is not four bytes falls through to
  // the "hex(4):" form.
  if (v.type == REG_DWORD && v.data.size() == 4) {
    std::uint32_t n;
    std::memcpy(&n, v.data.data(), 4);
    char text[16];
    std::snprintf(text, sizeof(text), "dword:%08x", n);
    return line + text;
  }
  if (v.type == REG_BINARY) return line + "hex:" + HexBytes(v.data);
  char prefix[24];
  std::snprintf(prefix, sizeof(prefix), "hex(%x):", static_cast<unsigned>(v.type));
  return line + prefix + HexBytes(v.data);
}

Key ParseHeader(std::string_view line, int root) {
  Key key;
  std::string_view name = kRootNames[root];
  // A header belongs to this root only when it ends in ']' and starts with the root's exact name,
  // followed by '\' or nothing. In the HKCU file, "[HKEY_CURRENT_USER\Software\X]" gives the path
  // "Software\X", while a HKLM header becomes foreign.
  std::size_t close = line.rfind(']');
  std::string_view inner = line.substr(1, close == std::string_view::npos ? 0 : close - 1);
  bool ours = close == line.size() - 1 && inner.substr(0, name.size()) == name &&
              (inner.size() == name.size() || inner[name.size()] == '\\');
  if (!ours) {
    key.foreign = true;
    key.header = std::string(line);
    return key;
  }
  inner.remove_prefix(name.size());
  if (!inner.empty()) inner.remove_prefix(1);
  key.path = std::string(inner);
  return key;
}

Hive Parse(std::string_view bytes, int root) {
  Hive hive;
  bool first = true;
  // Lines end at LF, with one CR before it dropped. Blank lines are dropped too, and "REGEDIT4" is
  // skipped only as the first non-blank line.
  while (!bytes.empty()) {
    std::size_t nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl);
    bytes.remove_prefix(nl == std::string_view::npos ? bytes.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (first && line == kHeader) {
      first = false;
      continue;
    }
    first = false;
    if (line.front() == '[') {
      hive.keys.push_back(ParseHeader(line, root));
      continue;
    }
    Item item;
    // Lines before any header, lines in foreign blocks and lines that are no value are kept as raw
    // text.
    if (hive.keys.empty() || hive.keys.back().foreign || !ParseValue(line, &item.value)) {
      item.raw = true;
      item.line = std::string(line);
    }
    // item.line is always set here, since an empty hive forces the raw branch above.
    if (hive.keys.empty()) hive.preamble.push_back(item.line);
    else hive.keys.back().items.push_back(std::move(item));
  }
  return hive;
}

// Writes LF line ends and one blank line before each block. Our headers are rebuilt from the root
// name and path, while foreign headers are copied as read.
std::string Serialize(const Hive& hive, int root) {
  std::string out = std::string(kHeader) + "\n";
  for (const std::string& line : hive.preamble) out += line + "\n";
  for (const Key& key : hive.keys) {
    out += "\n";
    if (key.foreign) {
      out += key.header;
    } else {
      out += std::string("[") + kRootNames[root] + (key.path.empty() ? "" : "\\") + key.path + "]";
    }
    out += "\n";
    for (const Item& item : key.items)
      out += (item.raw ? item.line : FormatValue(item.value)) + "\n";
  }
  return out;
}

// A root without a file is empty; one whose file cannot be read fails (errno kept).
bool Load(int root, Hive* hive) {
  std::string bytes;
  bool existed = false;
  // A missing file reads as empty text, so the root then has no keys.
  if (!platform::ReadStoreFile(FilePath(root), &bytes, &existed)) return false;
  *hive = Parse(bytes, root);
  return true;
}

// Held across one read-modify-write of a root's file.
class FileLock {
 public:
  explicit FileLock(int root) {
    // The folder is made first so that the lock file can be created. A lock that cannot be taken
    // leaves fd_ at -1, and Modify then answers ERROR_ACCESS_DENIED.
    if (!MakeFolders(RegistryFolder())) return;
    std::string path = FilePath(root) + ".lock";
    fd_ =
        platform::fs::OpenRegularFile(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    // Blocks until no other process holds the lock; closing the descriptor in the destructor
    // releases it.
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The first block of that path, ignoring case; a later duplicate block is invisible to lookups.
Key* FindKey(Hive& hive, std::string_view path) {
  for (Key& key : hive.keys)
    if (!key.foreign && SameName(key.path, path)) return &key;
  return nullptr;
}

// A key exists when it has its own block or a block below it does (a hand-written file
// may leave parents implicit); the root always exists.
bool KeyExists(const Hive& hive, std::string_view path) {
  // With only the block "A\B\C", the keys "A", "A\B" and "A\B\C" exist, but "A\BC" does not.
  if (path.empty()) return true;
  for (const Key& key : hive.keys)
    if (!key.foreign && IsUnder(key.path, path)) return true;
  return false;
}

// The names of the keys right below the path, each once (first spelling), in name order
// without case.
std::vector<std::string> SubKeyNames(const Hive& hive, std::string_view path) {
  std::vector<std::string> names;
  for (const Key& key : hive.keys) {
    // Only blocks strictly below the path count. For the path "A" with blocks "A\x\y", "A\X" and
    // "a\b", the names are "x" (first spelling) and "b", which sort to "b", "x".
    if (key.foreign || key.path.size() <= path.size() || !IsUnder(key.path, path)) continue;
    std::string_view rest = key.path;
    rest.remove_prefix(path.empty() ? 0 : path.size() + 1);
    std::string_view name = rest.substr(0, rest.find('\\'));
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& n) { return SameName(n, name); }))
      names.emplace_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // ASCII letters fold to lower case, and bytes compare unsigned, so UTF-8 names sort after
    // ASCII ones.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(platform::LowerAscii(x)) <
             static_cast<unsigned char>(platform::LowerAscii(y));
    });
  });
  return names;
}

Item* FindValue(Key& key, std::string_view name) {
  // The first parsed value of the name; raw lines are skipped, and an empty name finds the default
  // value.
  for (Item& item : key.items)
    if (!item.raw && SameName(item.value.name, name)) return &item;
  return nullptr;
}

HKEY__* Handle(HKEY key) {
  // Root records have full access and are never in the open set, which is why RegCloseKey of a
  // root succeeds without freeing anything.
  static HKEY__* roots = new HKEY__[2]{{0, "", KEY_ALL_ACCESS}, {1, "", KEY_ALL_ACCESS}};
  int root = RootIndex(key);
  if (root >= 0) return &roots[root];
  return OpenHandles().count(key) != 0 ? key : nullptr;
}

// The sub key joined to the handle's path; false for an empty component or a line break.
LSTATUS JoinPath(const HKEY__& base, const char* subKey, std::string* path) {
  std::string sub = platform::AnsiToUtf8(subKey != nullptr ? subKey : "");
  while (!sub.empty() && sub.back() == '\\') sub.pop_back();
  // Headers are written unquoted, so a line break in a path would split the block in the file.
  if (sub.find_first_of("\r\n") != std::string::npos) return ERROR_INVALID_PARAMETER;
  if (!sub.empty() && (sub.front() == '\\' || sub.find("\\\\") != std::string::npos))
    return ERROR_BAD_PATHNAME;
  *path = base.path;
  // With base "Software" and sub key "A\B\", the result is "Software\A\B"; a null or empty sub key
  // gives the base path itself.
  if (!sub.empty()) *path += (path->empty() ? "" : "\\") + sub;
  return ERROR_SUCCESS;
}

HKEY NewHandle(int root, std::string path, REGSAM access) {
  // Each open yields a new record, even for a path that is already open, and each must be closed
  // with RegCloseKey.
  HKEY handle = new HKEY__{root, std::move(path), access};
  OpenHandles().insert(handle);
  return handle;
}

// Loads the root's file under both locks, lets change edit it and writes it back when it
// reports a change.
template <class Change>
LSTATUS Modify(int root, Change change) {
  FileLock lock(root);
  Hive hive;
  if (!lock.held() || !Load(root, &hive)) return ERROR_ACCESS_DENIED;
  bool changed = false;
  LSTATUS status = change(hive, &changed);
  // A failing status, or no reported change, writes nothing; the file is not even created then.
  if (status == ERROR_SUCCESS && changed &&
      !platform::ReplaceWholeFile(FilePath(root), Serialize(hive, root)))
    return ERROR_ACCESS_DENIED;
  return status;
}

std::string ValueName(const char* name) {
  // Null and "" both name the default value.
  return platform::AnsiToUtf8(name != nullptr ? name : "");
}

// The open key behind a handle and the path of a sub key below it.
LSTATUS Resolve(HKEY key, const char* subKey, HKEY__** base, std::string* path) {
  *base = Handle(key);
  if (*base == nullptr) return ERROR_INVALID_HANDLE;
  return JoinPath(**base, subKey, path);
}

}  // namespace

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM access, void*,
                        HKEY* result, DWORD* disposition) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  HKEY__* base = nullptr;
  std::string path;
  if (LSTATUS status = Resolve(key, subKey, &base, &path); status != ERROR_SUCCESS) return status;
  bool existed = false;
  LSTATUS status = Modify(base->root, [&](Hive& hive, bool* changed) -> LSTATUS {
    // The handle's own key may have been deleted through another handle since it was opened.
    if (!KeyExists(hive, base->path)) return ERROR_KEY_DELETED;
    existed = KeyExists(hive, path);
    // Adds a block for each prefix that has none, from the top down: "A\B\C" on an empty hive adds
    // "A", "A\B", "A\B\C". A key that existed only implicitly gets its own block here too.
    for (std::size_t at = 0; at <= path.size(); ++at) {
      if (at != path.size() && path[at] != '\\') continue;
      std::string part = path.substr(0, at);
      if (part.empty() || FindKey(hive, part) != nullptr) continue;
      Key added;
      added.path = part;
      hive.keys.push_back(std::move(added));
      *changed = true;
    }
    return ERROR_SUCCESS;
  });
  if (status != ERROR_SUCCESS) return status;
  *result = NewHandle(base->root, path, access);
  if (disposition != nullptr)
    *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  HKEY__* base = nullptr;
  std::string path;
  if (LSTATUS status = Resolve(key, subKey, &base, &path); status != ERROR_SUCCESS) return status;
  Hive hive;
  // Reads load the file without the file lock.
  if (!Load(base->root, &hive)) return ERROR_ACCESS_DENIED;
  if (!KeyExists(hive, path)) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(base->root, path, access);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data,
                         DWORD* dataSize) {
  std::lock_guard<std::mutex> guard(g_mutex);
  HKEY__* base = Handle(key);
  if (base == nullptr) return ERROR_INVALID_HANDLE;
  if ((base->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  Hive hive;
  if (!Load(base->root, &hive)) return ERROR_ACCESS_DENIED;
  if (!KeyExists(hive, base->path)) return ERROR_KEY_DELETED;
  Key* found = FindKey(hive, base->path);
  Item* item = found != nullptr ? FindValue(*found, ValueName(valueName)) : nullptr;
  if (item == nullptr) return ERROR_FILE_NOT_FOUND;
  const Value& v = item->value;
  std::string bytes = v.data;
  // Text is handed out in ANSI with its terminating zero counted: "abc" is four bytes.
  if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) {
    bytes = platform::Utf8ToAnsi(v.data);
    bytes.push_back('\0');
  }
  if (type != nullptr) *type = v.type;
  if (dataSize == nullptr) return ERROR_SUCCESS;
  DWORD size = static_cast<DWORD>(bytes.size());
  // A buffer that is too small receives nothing and learns the size needed; a null buffer asks
  // only for the size.
  if (data != nullptr && *dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  if (data != nullptr) std::memcpy(data, bytes.data(), bytes.size());
  *dataSize = size;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data,
                       DWORD dataSize) {
  std::lock_guard<std::mutex> guard(g_mutex);
  HKEY__* base = Handle(key);
  if (base == nullptr) return ERROR_INVALID_HANDLE;
  if ((base->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
  Value value;
  value.name = ValueName(valueName);
  value.type = type;
  std::string_view bytes(reinterpret_cast<const char*>(data), data != nullptr ? dataSize : 0);
  // Text is cut at its first zero and stored as UTF-8, while other types keep their bytes as
  // given.
  if (type == REG_SZ || type == REG_EXPAND_SZ)
    value.data = platform::AnsiToUtf8(bytes.substr(0, bytes.find('\0')));
  else value.data = std::string(bytes);
  return Modify(base->root, [&](Hive& hive, bool* changed) -> LSTATUS {
    if (!KeyExists(hive, base->path)) return ERROR_KEY_DELETED;
    Key* found = FindKey(hive, base->path);
    // A key that exists only implicitly gets its own block at the end of the file.
    if (found == nullptr) {
      Key added;
      added.path = base->path;
      hive.keys.push_back(std::move(added));
      found = &hive.keys.back();
    }
    if (Item* existing = FindValue(*found, value.name)) {
      value.name = existing->value.name;  // the stored spelling stays
      existing->value = std::move(value);
    } else {
      Item added;
      added.value = std::move(value);
      found->items.push_back(std::move(added));
    }
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueA(HKEY key, const char* valueName) {
  std::lock_guard<std::mutex> guard(g_mutex);
  HKEY__* base = Handle(key);
  if (base == nullptr) return ERROR_INVALID_HANDLE;
  if ((base->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
  std::string name = ValueName(valueName);
  return Modify(base->root, [&](Hive& hive, bool* changed) -> LSTATUS {
    if (!KeyExists(hive, base->path)) return ERROR_KEY_DELETED;
    Key* found = FindKey(hive, base->path);
    Item* item = found != nullptr ? FindValue(*found, name) : nullptr;
    if (item == nullptr) return ERROR_FILE_NOT_FOUND;
    // Only the first value of the name goes; a later one of the same name becomes the one found.
    found->items.erase(found->items.begin() + (item - found->items.data()));
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteTreeA(HKEY key, const char* subKey) {
  std::lock_guard<std::mutex> guard(g_mutex);
  HKEY__* base = nullptr;
  std::string path;
  if (LSTATUS status = Resolve(key, subKey, &base, &path); status != ERROR_SUCCESS) return status;
  constexpr REGSAM kNeeded = DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;
  if ((base->access & kNeeded) != kNeeded) return ERROR_ACCESS_DENIED;
  // A null sub key, or one that resolves to the handle's own key, clears that key's values and sub
  // keys while keeping the key itself.
  bool keepTop = subKey == nullptr || path == base->path;
  return Modify(base->root, [&](Hive& hive, bool* changed) -> LSTATUS {
    if (!KeyExists(hive, path)) return ERROR_FILE_NOT_FOUND;
    std::vector<Key> kept;
    for (Key& k : hive.keys) {
      bool top = !k.foreign && SameName(k.path, path);
      // Every block of the path and below it goes, except that with keepTop the blocks of the path
      // itself stay with their raw lines.
      if (k.foreign || !IsUnder(k.path, path) || (top && keepTop)) {
        if (top) {  // its values go; lines it could not read stay
          std::erase_if(k.items, [](const Item& item) { return !item.raw; });
        }
        kept.push_back(std::move(k));
      }
    }
    hive.keys = std::move(kept);
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, char* keyClass,
                      DWORD* classSize, void*) {
  if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  HKEY__* base = Handle(key);
  if (base == nullptr) return ERROR_INVALID_HANDLE;
  if ((base->access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
  Hive hive;
  if (!Load(base->root, &hive)) return ERROR_ACCESS_DENIED;
  if (!KeyExists(hive, base->path)) return ERROR_KEY_DELETED;
  const std::vector<std::string> names = SubKeyNames(hive, base->path);
  // Names are recomputed from the file on each call, so indexes move when keys are added or
  // deleted between calls.
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  const std::string text = platform::Utf8ToAnsi(names[index]);
  // nameSize counts the terminator; it is left unchanged on ERROR_MORE_DATA and set to the length
  // without the terminator on success.
  if (text.size() >= *nameSize) return ERROR_MORE_DATA;
  std::memcpy(name, text.c_str(), text.size() + 1);
  *nameSize = static_cast<DWORD>(text.size());
  if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = '\0';
  if (classSize != nullptr) *classSize = 0;
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyA(HKEY key, const char* subKey) {
  std::lock_guard<std::mutex> guard(g_mutex);
  HKEY__* base = nullptr;
  std::string path;
  if (LSTATUS status = Resolve(key, subKey, &base, &path); status != ERROR_SUCCESS) return status;
  // An empty path arises only from a root handle with an empty sub key.
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a root is never deleted
  return Modify(base->root, [&](Hive& hive, bool* changed) -> LSTATUS {
    if (!KeyExists(hive, path)) return ERROR_FILE_NOT_FOUND;
    // Sub keys that exist only implicitly also keep the key from being deleted.
    if (!SubKeyNames(hive, path).empty()) return ERROR_ACCESS_DENIED;
    // Every block of the path is removed, duplicates included; handles still open on it then get
    // ERROR_KEY_DELETED.
    std::erase_if(hive.keys, [&](const Key& k) { return !k.foreign && SameName(k.path, path); });
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegCloseKey(HKEY key) {
  std::lock_guard<std::mutex> guard(g_mutex);
  if (RootIndex(key) >= 0) return ERROR_SUCCESS;
  // A handle that is unknown or already closed is refused rather than freed twice.
  if (OpenHandles().erase(key) == 0) return ERROR_INVALID_HANDLE;
  delete key;
  return ERROR_SUCCESS;
}

namespace platform {

std::string RegistryFilePath(HKEY root) {
  int index = RootIndex(root);
  // Empty for any handle other than the two roots, including keys opened below them.
  return index < 0 ? std::string() : FilePath(index);
}

}  // namespace platform

#include "platform/os/shell/ShellLink.h"

#include <errno.h>

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/files/FileSystem.h"
#include "platform/os/files/TempBeside.h"
#include "platform/os/text/CodePage.h"

const CLSID CLSID_ShellLink = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkA = {
    0x000214EE, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {
    0x0000010B, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

namespace platform {

// Our own interface: no Windows header names it.
const IID IID_IDesktopEntry = {
    0x6F1C2B3A, 0x9D4E, 0x4A57, {0x8B, 0x21, 0x3C, 0x5E, 0x7A, 0x90, 0xD4, 0x16}};

namespace {

std::atomic<bool> g_available{true};

// A string value of a Desktop Entry: no character can end the line or the entry.
std::string EntryValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out.push_back(c);
    }
  }
  if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
  return out;
}

// One quoted argument of an Exec key: '"', '`', '$' and '\' escaped inside the quotes, '%'
// doubled so that it is no field code.
std::string ExecArgument(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

// The command of an Exec key. GLib refuses an entry whose program it cannot find as written,
// before "%%" becomes "%" again: a program whose path holds '%' is started by the shell, the
// path its argument ($0), never its script.
std::string ExecLine(const std::string& program) {
  if (program.find('%') == std::string::npos) return ExecArgument(program);
  return "/bin/sh -c " + ExecArgument("exec \"$0\"") + " " + ExecArgument(program);
}

// A Desktop Entry's string value as written by EntryValue, back to its text.
std::string EntryText(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text.push_back(value[i]);
      continue;
    }
    switch (value[++i]) {
      case 's':
        text.push_back(' ');
        break;
      case 'n':
        text.push_back('\n');
        break;
      case 'r':
        text.push_back('\r');
        break;
      case 't':
        text.push_back('\t');
        break;
      default:
        text.push_back(value[i]);
    }
  }
  return text;
}

// The arguments of an Exec command: quoted ones as ExecArgument writes them, or plain words;
// "%%" is '%'. False for a quote left open.
bool ExecArguments(std::string_view command, std::vector<std::string>* arguments) {
  arguments->clear();
  std::size_t i = 0;
  while (i < command.size()) {
    if (command[i] == ' ') {
      ++i;
      continue;
    }
    std::string argument;
    const bool quoted = command[i] == '"';
    if (quoted) ++i;
    for (; i < command.size(); ++i) {
      const char c = command[i];
      if (quoted && c == '"') break;
      if (!quoted && c == ' ') break;
      if (quoted && c == '\\' && i + 1 < command.size()) {
        argument.push_back(command[++i]);
      } else if (c == '%' && i + 1 < command.size() && command[i + 1] == '%') {
        argument.push_back(command[++i]);
      } else {
        argument.push_back(c);
      }
    }
    if (quoted && i == command.size()) return false;
    if (quoted) ++i;
    arguments->push_back(std::move(argument));
  }
  return !arguments->empty();
}

std::string BaseName(const std::string& system_path) {
  std::size_t slash = system_path.find_last_of('/');
  std::string name = slash == std::string::npos ? system_path : system_path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

class ShellLink final : public IShellLinkA, public IPersistFile, public IDesktopEntry {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IShellLinkA) *out = static_cast<IShellLinkA*>(this);
    else if (iid == IID_IPersistFile) *out = static_cast<IPersistFile*>(this);
    else if (iid == IID_IDesktopEntry) *out = static_cast<IDesktopEntry*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1) + 1; }
  ULONG Release() override {
    ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetPath(LPCSTR file) override { return Keep(file, &target_); }
  HRESULT SetWorkingDirectory(LPCSTR folder) override { return Keep(folder, &folder_); }
  HRESULT SetDescription(LPCSTR text) override { return Keep(text, &description_); }
  HRESULT SetIconLocation(LPCSTR path, int) override { return Keep(path, &icon_); }
  HRESULT SetCategories(LPCSTR categories) override { return Keep(categories, &categories_); }
  HRESULT SetWindowClass(LPCSTR windowClass) override { return Keep(windowClass, &windowClass_); }

  HRESULT Save(const char16_t* file, BOOL remember) override {
    if (file == nullptr) return E_POINTER;
    std::string ansi;
    std::string link;
    const std::size_t units = std::char_traits<char16_t>::length(file);
    if (!ConvertEncoding(Encoding::Utf16, Encoding::Ansi,
                         std::string_view(reinterpret_cast<const char*>(file), units * 2), &ansi) ||
        !fs::ToSystemPath(ansi, &link))
      return E_FAIL;
    // Only a shortcut folder's ".lnk" name maps to a desktop entry; a ".lnk" file elsewhere
    // is a shortcut no desktop reads.
    if (!link.ends_with(".desktop")) {
      errno = EINVAL;
      return E_FAIL;
    }
    std::string entry;
    if (!Entry(link, &entry)) return E_FAIL;
    // XDG folders that do not exist yet are made private to the user; the entry is
    // executable, so that desktops treat it as a launcher the user made.
    const std::size_t slash = link.find_last_of('/');
    if (slash != std::string::npos && slash > 0 &&
        !fs::MakeSystemDirectories(link.substr(0, slash), 0700))
      return E_FAIL;
    if (!fs::WriteFileAtomically(ansi.c_str(), entry, 0755)) return E_FAIL;
    if (remember) file_ = ansi;
    return S_OK;
  }

 private:
  static HRESULT Keep(LPCSTR text, std::string* field) {
    if (text == nullptr) return E_POINTER;
    *field = text;
    return S_OK;
  }

  bool Entry(const std::string& link, std::string* entry) const {
    std::string target;
    std::string folder;
    std::string icon;
    if (!fs::ToSystemPath(target_, &target) ||
        (!folder_.empty() && !fs::ToSystemPath(folder_, &folder)) ||
        (!icon_.empty() && !fs::ToSystemPath(icon_, &icon)))
      return false;
    *entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(BaseName(link)) + "\n";
    if (!description_.empty()) *entry += "Comment=" + EntryValue(AnsiToUtf8(description_)) + "\n";
    if (!icon.empty()) *entry += "Icon=" + EntryValue(icon) + "\n";
    *entry += "Exec=" + EntryValue(ExecLine(target)) + "\n";
    if (!folder.empty()) *entry += "Path=" + EntryValue(folder) + "\n";
    *entry += "Terminal=false\n";
    if (!categories_.empty()) *entry += "Categories=" + EntryValue(categories_) + "\n";
    if (!windowClass_.empty()) *entry += "StartupWMClass=" + EntryValue(windowClass_) + "\n";
    return true;
  }

  std::atomic<ULONG> refs_{1};
  std::string target_;
  std::string folder_;
  std::string description_;
  std::string icon_;
  std::string categories_;
  std::string windowClass_;
  std::string file_;
};

}  // namespace

void SetShellLinkAvailable(bool available) { g_available = available; }

bool ReadShortcutTarget(const fs::FolderHandle& folder, const std::string& entry,
                        std::string* target) {
  // An entry of ours is a few hundred bytes; a larger file is no shortcut we wrote.
  constexpr std::size_t kLimit = 64 * 1024;
  std::string bytes;
  if (!folder.ReadFileIn(entry, kLimit + 1, &bytes) || bytes.size() > kLimit) return false;
  bool inEntry = false;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.starts_with('[')) {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry || !line.starts_with("Exec=")) continue;
    std::vector<std::string> arguments;
    if (!ExecArguments(EntryText(line.substr(5)), &arguments)) return false;
    // ExecLine's form for a path with '%': the shell starts its argument.
    if (arguments.size() == 4 && arguments[0] == "/bin/sh" && arguments[1] == "-c" &&
        arguments[2] == "exec \"$0\"")
      *target = arguments[3];
    else *target = arguments[0];
    return true;
  }
  return false;
}

void RemoveAbandonedEntryTemporaries(const fs::FolderHandle& folder, const std::string& entry) {
  // Save writes the entry with WriteFileAtomically, whose temporaries take this suffix.
  folder.RemoveAbandonedTemporaries(entry, fs::kFileTempSuffix);
}

}  // namespace platform

HRESULT CoInitialize(void* reserved) { return S_OK; }

void CoUninitialize() {}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!platform::g_available || !(clsid == CLSID_ShellLink) || outer != nullptr ||
      (context & CLSCTX_INPROC_SERVER) == 0)
    return REGDB_E_CLASSNOTREG;
  auto* link = new platform::ShellLink;
  HRESULT result = link->QueryInterface(iid, out);
  link->Release();
  return result;
}

/*
 * Implements the shell-link object as one reference-counted class serving both IShellLinkA and
 * IPersistFile, and CoCreateInstance hands out the asked interface of a new one. SetPath and
 * SetWorkingDirectory only store ANSI text. Save converts the UTF-16 link path to ANSI, maps it
 * and the stored paths to kernel paths, builds a Desktop Entry and writes it. The target is
 * escaped twice: first as an Exec argument, then as a Desktop Entry string. A process-wide flag
 * lets tests make creation fail.
 */
#include "platform/os/ShellLink.h"

#include <errno.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/os/CodePage.h"
#include "platform/os/FileSystem.h"

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000,
                               {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000,
                          {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000,
                             {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000,
                              {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool operator==(const GUID& a, const GUID& b) {
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::memcmp(a.Data4, b.Data4, sizeof(a.Data4)) == 0;
}

namespace platform {
namespace {

// Read by CoCreateInstance on any thread, hence atomic.
std::atomic<bool> g_available{true};

// A string value of a Desktop Entry: no character can end the line or the entry.
std::string EntryValue(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
  // Only a leading space needs the \s form; spaces anywhere else stay as they are.
  if (!out.empty() && out[0] == ' ') out.replace(0, 1, "\\s");
  return out;
}

// One quoted argument of an Exec key: '"', '`', '$' and '\' escaped inside the quotes, '%'
// doubled so that it is no field code.
std::string ExecArgument(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Example: the target /opt/a b%$ becomes "/opt/a b%%\$" here, and EntryValue then doubles the
    // backslash, giving "/opt/a b%%\\$" in the file.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string BaseName(const std::string& system_path) {
  std::size_t slash = system_path.find_last_of('/');
  std::string name = slash == std::string::npos ? system_path : system_path.substr(slash + 1);
  std::size_t dot = name.find_last_of('.');
  // A dot at the start counts as part of the name, so ".hidden" stays whole, while "Morvane.lnk"
  // gives "Morvane".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

class ShellLink final : public IShellLinkA, public IPersistFile {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // IUnknown resolves to the IShellLinkA base, so asking for either gives the same pointer.
    if (iid == IID_IUnknown || iid == IID_IShellLinkA) *out = static_cast<IShellLinkA*>(this);
    else if (iid == IID_IPersistFile) *out = static_cast<IPersistFile*>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    // Each interface handed out carries its own reference, which the caller must release.
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1) + 1; }
  ULONG Release() override {
    ULONG left = refs_.fetch_sub(1) - 1;
    // The object deletes itself when its last reference goes, and no member may be used after
    // that.
    if (left == 0) delete this;
    return left;
  }

  HRESULT SetPath(LPCSTR file) override {
    if (file == nullptr) return E_POINTER;
    // Only stored here; mapping happens at Save, so a change to the drive table in between still
    // applies.
    target_ = file;
    return S_OK;
  }
  HRESULT SetWorkingDirectory(LPCSTR folder) override {
    if (folder == nullptr) return E_POINTER;
    folder_ = folder;
    return S_OK;
  }

  HRESULT Save(const char16_t* file, BOOL remember) override {
    if (file == nullptr) return E_POINTER;
    std::string ansi;
    std::string link;
    // The length in UTF-16 units; the byte view passed on is twice as long.
    const std::size_t units = std::char_traits<char16_t>::length(file);
    // Gives E_FAIL when the name has no ANSI form or its drive is unknown.
    if (!ConvertEncoding(Encoding::Utf16, Encoding::Ansi,
                         std::string_view(reinterpret_cast<const char*>(file), units * 2), &ansi) ||
        !fs::ToSystemPath(ansi, &link))
      return E_FAIL;
    std::string entry;
    if (!Entry(link, &entry)) return E_FAIL;
    // XDG folders that do not exist yet are made private to the user; the entry is
    // executable, so that desktops treat it as a launcher the user made.
    const std::size_t slash = link.find_last_of('/');
    // A link path with no folder part, or one directly under "/", skips making folders.
    if (slash != std::string::npos && slash > 0 &&
        !fs::MakeSystemDirectories(link.substr(0, slash), 0700))
      return E_FAIL;
    if (!fs::WriteFileAtomically(ansi.c_str(), entry, 0755)) return E_FAIL;
    // file_ is recorded only after the write succeeded.
    if (remember) file_ = ansi;
    return S_OK;
  }

 private:
  bool Entry(const std::string& link, std::string* entry) const {
    std::string target;
    std::string folder;
    // The working folder is optional; the Path line is written only when one was set.
    if (!fs::ToSystemPath(target_, &target) || (!folder_.empty() && !fs::ToSystemPath(folder_, &folder)))
      return false;
    *entry = "[Desktop Entry]\nType=Application\nName=" + EntryValue(BaseName(link)) +
             "\nExec=" + EntryValue(ExecArgument(target)) + "\n";
    if (!folder.empty()) *entry += "Path=" + EntryValue(folder) + "\n";
    *entry += "Terminal=false\n";
    return true;
  }

  // Starts at 1 for the creator's reference, which CoCreateInstance drops after QueryInterface.
  std::atomic<ULONG> refs_{1};
  std::string target_;
  std::string folder_;
  std::string file_;
};

}  // namespace

void SetShellLinkAvailable(bool available) { g_available = available; }

}  // namespace platform

// Nothing needs initialising, so this always succeeds.
HRESULT CoInitialize(void* reserved) { return S_OK; }

void CoUninitialize() {}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Only in-process creation without an outer object is served; any other request reports the
  // class as not registered.
  if (!platform::g_available || !(clsid == CLSID_ShellLink) || outer != nullptr ||
      (context & CLSCTX_INPROC_SERVER) == 0)
    return REGDB_E_CLASSNOTREG;
  auto* link = new platform::ShellLink;
  // For an unknown iid, Release then drops the only reference and deletes the object, and *out
  // stays null.
  HRESULT result = link->QueryInterface(iid, out);
  link->Release();
  return result;
}

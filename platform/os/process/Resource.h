#pragma once
// The running program's own resources: files compiled into the executable by
// morvane_embed_resources (cmake/EmbedResources.cmake), found by (type text, numeric id) the
// way the Windows resource functions find them. The bytes live as long as the process.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/system/WinTypes.h"

namespace platform {

// One entry of a generated resource table.
struct EmbeddedResource {
  const char* type;
  unsigned id;
  const unsigned char* begin;
  const unsigned char* end;
};

// A generated table announces itself while the program starts.
class ResourceTableRegistration {
 public:
  ResourceTableRegistration(const EmbeddedResource* table, std::size_t count);
};

// For tests: adds an entry (over an embedded one of the same key) or hides one, for one scope.
class ScopedResource {
 public:
  ScopedResource(const char* type, unsigned id, std::string bytes);
  static ScopedResource Hide(const char* type, unsigned id);
  ~ScopedResource();
  ScopedResource(ScopedResource&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;

 private:
  explicit ScopedResource(int slot) : slot_(slot) {}
  int slot_;
};

}  // namespace platform

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

#define MAKEINTRESOURCEA(i) \
  (reinterpret_cast<LPSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(i))))
#define IS_INTRESOURCE(r) ((reinterpret_cast<std::uintptr_t>(r) >> 16) == 0)

// Only the running program (module null) has resources. A name is a MAKEINTRESOURCEA id or
// "#<id>"; a type is a text (compared without case) or a MAKEINTRESOURCEA number.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources are never unloaded.
BOOL FreeResource(HGLOBAL data);

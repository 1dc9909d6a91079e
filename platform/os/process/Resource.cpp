/*
 * Looks up resources for the Windows-style calls in one shared registry of generated tables and
 * test overrides, guarded by a single mutex. Generated tables add themselves through
 * ResourceTableRegistration; ScopedResource appends an override and switches it off when
 * destroyed. FindResourceA turns name and type into a numeric id and a type text, and Find prefers
 * the newest active override to any table entry. The handle returned is the EmbeddedResource
 * pointer itself, which LoadResource passes on and LockResource and SizeofResource read.
 */
#include "platform/os/process/Resource.h"

#include <errno.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// One test entry. Its entry points into this record's own type and bytes, so the record must stay
// where it was built; hidden makes a lookup of its key find nothing, and active is cleared when
// its scope ends.
struct Override {
  std::string type;
  std::string bytes;
  EmbeddedResource entry;
  bool hidden;
  bool active;
};

// Never destroyed: handles given out stay valid for the whole process, and a test's entries
// are only switched off when their scope ends.
struct Registry {
  std::mutex mutex;
  std::vector<std::pair<const EmbeddedResource*, std::size_t>> tables;
  // A deque, because appending leaves earlier records in place, so their entry pointers and the
  // slot numbers given out stay valid.
  std::deque<Override> overrides;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

bool SameType(const char* a, const char* b) { return ::strcasecmp(a, b) == 0; }

bool ParseId(LPCSTR name, unsigned* id) {
  if (name == nullptr) return false;
  if (IS_INTRESOURCE(name)) {
    *id = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name));
    return true;
  }
  // A text name must be '#' and a digit first: "#12" gives 12, while "#", "#x", "#12a" or "#70000"
  // (above 0xFFFF) are refused.
  if (name[0] != '#' || name[1] < '0' || name[1] > '9') return false;
  char* end = nullptr;
  unsigned long value = std::strtoul(name + 1, &end, 10);
  if (*end != '\0' || value > 0xFFFF) return false;
  *id = static_cast<unsigned>(value);
  return true;
}

std::string TypeText(LPCSTR type) {
  // A numeric type becomes "#<n>", so MAKEINTRESOURCEA(10) and the text "#10" find the same
  // entries.
  if (!IS_INTRESOURCE(type)) return type;
  // Formatted in one step: g++ 12 at -O2 misreads "#" + std::to_string(...) (-Wrestrict).
  char text[24];
  std::snprintf(text, sizeof(text), "#%lu",
                static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(type)));
  return text;
}

const EmbeddedResource* Find(const std::string& type, unsigned id) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Newest first, so the latest active override of a key wins over older ones and over every
  // table; a hidden one ends the search with nothing found.
  for (auto it = r.overrides.rbegin(); it != r.overrides.rend(); ++it) {
    if (it->active && it->entry.id == id && SameType(it->type.c_str(), type.c_str()))
      return it->hidden ? nullptr : &it->entry;
  }
  // Tables in registration order; the first matching entry counts.
  for (const auto& [table, count] : r.tables) {
    for (std::size_t i = 0; i < count; ++i) {
      if (table[i].id == id && SameType(table[i].type, type.c_str())) return &table[i];
    }
  }
  return nullptr;
}

int AddOverride(const char* type, unsigned id, std::string bytes, bool hidden) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The entry is filled only once the record sits in the deque, so its pointers refer to the
  // stored strings rather than to a temporary.
  Override& o = r.overrides.emplace_back(Override{type, std::move(bytes), {}, hidden, true});
  const auto* data = reinterpret_cast<const unsigned char*>(o.bytes.data());
  o.entry = EmbeddedResource{o.type.c_str(), id, data, data + o.bytes.size()};
  // Records are never removed, so this index stays the record's slot.
  return static_cast<int>(r.overrides.size() - 1);
}

}  // namespace

ResourceTableRegistration::ResourceTableRegistration(const EmbeddedResource* table,
                                                     std::size_t count) {
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.tables.emplace_back(table, count);
}

ScopedResource::ScopedResource(const char* type, unsigned id, std::string bytes)
    : slot_(AddOverride(type, id, std::move(bytes), false)) {}

ScopedResource ScopedResource::Hide(const char* type, unsigned id) {
  return ScopedResource(AddOverride(type, id, std::string(), true));
}

ScopedResource::~ScopedResource() {
  // A moved-from object holds -1 and switches nothing off.
  if (slot_ < 0) return;
  Registry& r = TheRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.overrides[static_cast<std::size_t>(slot_)].active = false;
}

}  // namespace platform

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
  unsigned id = 0;
  const platform::EmbeddedResource* found = nullptr;
  // Only module null, a type and a parsable name are looked up; everything else ends as ENOENT
  // with a null handle.
  if (module == nullptr && type != nullptr && platform::ParseId(name, &id))
    found = platform::Find(platform::TypeText(type), id);
  if (found == nullptr) errno = ENOENT;
  return reinterpret_cast<HRSRC>(const_cast<platform::EmbeddedResource*>(found));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  if (module != nullptr || resource == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  // The found entry doubles as the loaded data: there is nothing to load.
  return resource;
}

void* LockResource(HGLOBAL data) {
  if (data == nullptr) return nullptr;
  const auto* entry = static_cast<const platform::EmbeddedResource*>(data);
  return const_cast<unsigned char*>(entry->begin);
}

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  if (module != nullptr || resource == nullptr) return 0;
  const auto* entry = reinterpret_cast<const platform::EmbeddedResource*>(resource);
  return static_cast<DWORD>(entry->end - entry->begin);
}

BOOL FreeResource(HGLOBAL data) { return FALSE; }

#pragma once
// A skin package: a flat zip archive (stored or deflated, no encryption) of layouts and PNG
// images, read from memory. Entries are found by their ANSI names: a name without the
// archive's UTF-8 flag is taken as GBK bytes; of two entries with one name the first wins.
// Images are decoded once and shared by every window that draws from the package.
// Internal to platform/: system code and tools never include it (scripts/check-layers.sh).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;
typedef struct zip zip_t;

namespace platform::skin {

class SkinPackage {
 public:
  // Larger entries are refused with the whole package.
  static constexpr uint64_t kMaxEntrySize = 32ull << 20;

  // Copies the bytes. Null, with one error line (and the reason in *error when given), for
  // bytes that are not a complete zip archive, or that hold an encrypted entry, an entry
  // above kMaxEntrySize or one compressed other than stored or deflated.
  static std::shared_ptr<SkinPackage> Open(const void* data, size_t size,
                                           std::string* error = nullptr);
  ~SkinPackage();
  SkinPackage(const SkinPackage&) = delete;
  SkinPackage& operator=(const SkinPackage&) = delete;

  bool Contains(const std::string& name) const;
  // The entry's bytes; false for a missing entry or one that fails to read (an error line).
  bool Read(const std::string& name, std::string* out) const;
  // The decoded image, owned by the package; null for a missing entry (silently) or one that
  // does not decode as PNG (one error line per name). With a mask, pixels of the mask's RGB
  // are transparent.
  cairo_surface_t* Image(const std::string& name, std::optional<uint32_t> mask = {}) const;

 private:
  SkinPackage() = default;
  bool Index(std::string* error);
  cairo_surface_t* Decode(const std::string& name) const;

  std::vector<unsigned char> bytes_;
  zip_t* archive_ = nullptr;
  std::map<std::string, uint64_t> entries_;  // ANSI name -> index
  mutable std::mutex mutex_;
  mutable std::map<std::pair<std::string, int64_t>, cairo_surface_t*> images_;
};

}  // namespace platform::skin

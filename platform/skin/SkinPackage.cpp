/*
 * Opens a skin package from a copy of its bytes. Open passes the copy to Index, which opens it as
 * a zip from memory and maps each entry's ANSI name to its index. Index refuses the whole package
 * on an encrypted, oversized or otherwise-compressed entry. Read extracts entries under the mutex,
 * because every read goes through one archive handle. Image decodes through Decode and caches each
 * surface by name and mask; the destructor frees the cached surfaces.
 */
#include "platform/skin/SkinPackage.h"

#include <cstring>

#include <cairo.h>
#include <zip.h>

#include "platform/os/system/PlatformError.h"
#include "platform/os/text/CodePage.h"
#include "platform/window/Picture.h"

namespace platform::skin {
namespace {

constexpr const char* kSource = "platform/skin/SkinPackage";

bool HasHighBytes(const char* text) {
  for (; *text != 0; ++text)
    if (static_cast<unsigned char>(*text) >= 0x80) return true;
  return false;
}

// The name as the system holds it: GBK. libzip answers raw bytes, and the name under the
// archive's rules (CP437 converted unless the UTF-8 flag is set): the two agree on a
// non-ASCII name exactly when the flag is set.
std::string AnsiName(zip_t* archive, zip_uint64_t index) {
  const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  if (raw == nullptr) return std::string();
  if (!HasHighBytes(raw)) return raw;
  const char* strict = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
  // The strict name equals the raw bytes only when the archive marks the name UTF-8. Such names
  // are converted to the ANSI code page, and any other name stays as its raw bytes.
  if (strict != nullptr && std::strcmp(strict, raw) == 0) return Utf8ToAnsi(raw);
  return raw;
}

// A copy of the image with every pixel of the mask's RGB made transparent.
cairo_surface_t* Masked(cairo_surface_t* image, uint32_t mask) {
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  // The copy is always ARGB32, so a mask works on an image of any format and its pixels can be
  // cleared to zero.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(copy);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // The surface is flushed before its pixel data is touched directly, and marked dirty afterwards,
  // as cairo requires.
  cairo_surface_flush(copy);
  unsigned char* data = cairo_image_surface_get_data(copy);
  const int stride = cairo_image_surface_get_stride(copy);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t pixel;
      std::memcpy(&pixel, data + y * stride + 4 * x, sizeof pixel);
      // Premultiplied: only fully opaque pixels hold the colour unchanged.
      if ((pixel >> 24) == 0xFF && (pixel & 0xFFFFFF) == (mask & 0xFFFFFF)) {
        pixel = 0;
        std::memcpy(data + y * stride + 4 * x, &pixel, sizeof pixel);
      }
    }
  }
  cairo_surface_mark_dirty(copy);
  return copy;
}

}  // namespace

std::shared_ptr<SkinPackage> SkinPackage::Open(const void* data, size_t size, std::string* error) {
  std::shared_ptr<SkinPackage> package(new SkinPackage);
  const auto* begin = static_cast<const unsigned char*>(data);
  package->bytes_.assign(begin, begin + (data != nullptr ? size : 0));
  std::string reason = package->bytes_.empty() ? "empty" : "";
  if (!reason.empty() || !package->Index(&reason)) {
    ReportPlatformError(kSource, __LINE__, "SkinPackage::Open",
                        ("skin package refused: " + reason).c_str());
    if (error != nullptr) *error = reason;
    return nullptr;
  }
  return package;
}

bool SkinPackage::Index(std::string* error) {
  zip_error_t failure;
  zip_error_init(&failure);
  // With freep 0, libzip never frees bytes_, and the archive reads it in place, so bytes_ must
  // stay unchanged while archive_ lives.
  zip_source_t* source = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &failure);
  // No ZIP_CHECKCONS: it refuses an archive with two entries of one name, where the first
  // must win; damaged data still fails when the entry is read (CRC).
  if (source != nullptr) archive_ = zip_open_from_source(source, ZIP_RDONLY, &failure);
  if (archive_ == nullptr) {
    *error = zip_error_strerror(&failure);
    if (source != nullptr) zip_source_free(source);
    zip_error_fini(&failure);
    return false;
  }
  zip_error_fini(&failure);
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive_, i, ZIP_FL_ENC_RAW, &stat) != 0) {
      *error = zip_strerror(archive_);
      return false;
    }
    const std::string name = AnsiName(archive_, i);
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
      *error = "encrypted entry " + name;
      return false;
    }
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > kMaxEntrySize) {
      *error = "entry " + name + " is larger than 32 MiB";
      return false;
    }
    if ((stat.valid & ZIP_STAT_COMP_METHOD) && stat.comp_method != ZIP_CM_STORE &&
        stat.comp_method != ZIP_CM_DEFLATE) {
      *error = "entry " + name + " is neither stored nor deflated";
      return false;
    }
    if (name.empty() || name.back() == '/') continue;  // folders carry nothing
    // emplace keeps the first index for a repeated name, so the earlier entry wins.
    entries_.emplace(name, static_cast<uint64_t>(i));
  }
  return true;
}

SkinPackage::~SkinPackage() {
  for (auto& [key, image] : images_)
    if (image != nullptr) cairo_surface_destroy(image);
  if (archive_ != nullptr) zip_discard(archive_);
}

bool SkinPackage::Contains(const std::string& name) const { return entries_.count(name) != 0; }

bool SkinPackage::Read(const std::string& name, std::string* out) const {
  // The lookup runs outside the lock because entries_ is filled only while opening.
  auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  // One archive handle serves every caller, so reads through it are serialized.
  std::lock_guard<std::mutex> lock(mutex_);
  zip_stat_t stat;
  zip_file_t* file = nullptr;
  bool read = false;
  if (zip_stat_index(archive_, it->second, 0, &stat) == 0 &&
      (file = zip_fopen_index(archive_, it->second, 0)) != nullptr) {
    out->resize(stat.size);
    zip_int64_t done = stat.size == 0 ? 0 : zip_fread(file, out->data(), stat.size);
    // Reading past the end checks the CRC.
    char extra;
    // A one-byte read past the stated size must return 0. An entry longer than stated, or one
    // whose checksum fails, is refused here.
    read = done == static_cast<zip_int64_t>(stat.size) && zip_fread(file, &extra, 1) == 0;
  }
  if (!read) {
    const std::string message =
        "skin entry " + name +
        " cannot be read: " + (file != nullptr ? zip_file_strerror(file) : zip_strerror(archive_));
    ReportPlatformError(kSource, __LINE__, "SkinPackage::Read", message.c_str());
    out->clear();
  }
  if (file != nullptr) zip_fclose(file);
  return read;
}

cairo_surface_t* SkinPackage::Decode(const std::string& name) const {
  std::string bytes;
  if (!Read(name, &bytes)) return nullptr;
  std::string error;
  cairo_surface_t* image = platform::window::DecodePng(bytes, &error);
  if (image == nullptr) {
    const std::string message = "skin image " + name + " does not decode: " + error;
    ReportPlatformError(kSource, __LINE__, "SkinPackage::Image", message.c_str());
  }
  return image;
}

cairo_surface_t* SkinPackage::Image(const std::string& name, std::optional<uint32_t> mask) const {
  // A name not in the package returns null with no error line and nothing cached.
  if (!Contains(name)) return nullptr;
  // The key drops the mask's alpha, so 0xFFFF00FF and 0x00FF00FF share one cached image. The value
  // -1 means no mask and cannot collide with an RGB value.
  const auto key = std::make_pair(name, mask ? static_cast<int64_t>(mask.value() & 0xFFFFFF) : -1);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = images_.find(key);
    // A cached null is returned too, so an image that failed to decode reports its error only
    // once.
    if (it != images_.end()) return it->second;
  }
  cairo_surface_t* image = nullptr;
  // A masked image is built from the unmasked one, which the recursive call decodes and caches
  // under its own key.
  if (mask) {
    if (cairo_surface_t* plain = Image(name)) image = Masked(plain, *mask);
  } else {
    image = Decode(name);
  }
  // The lock is not held while decoding, so two threads may build the same image. The first one
  // stored wins, and the other is destroyed.
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, added] = images_.emplace(key, image);
  if (!added && image != nullptr) cairo_surface_destroy(image);
  return it->second;
}

}  // namespace platform::skin

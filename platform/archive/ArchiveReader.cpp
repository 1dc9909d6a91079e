#include "platform/archive/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

namespace archive_kit {

Utf8Locale::Utf8Locale() {
  locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) return;
  locale_ = utf8;
  previous_ = ::uselocale(utf8);
}

Utf8Locale::~Utf8Locale() {
  if (locale_ == nullptr) return;
  ::uselocale(static_cast<locale_t>(previous_));
  ::freelocale(static_cast<locale_t>(locale_));
}

ArchiveReader::ArchiveReader() : archive_(archive_read_new()) {}

ArchiveReader::~ArchiveReader() {
  if (archive_ != nullptr) archive_read_free(archive_);
}

bool ArchiveReader::Open(const char* path) {
  path_ = path;
  if (archive_ == nullptr) return false;
  archive_read_support_format_7zip(archive_);
  // The seekable reader takes names and sizes from the central directory, as archivers do.
  archive_read_support_format_zip_seekable(archive_);
  archive_read_support_format_rar(archive_);
  archive_read_support_format_rar5(archive_);
  archive_read_support_format_cab(archive_);
  archive_read_support_format_tar(archive_);
  archive_read_support_filter_gzip(archive_);
  archive_read_support_filter_bzip2(archive_);
  archive_read_support_filter_xz(archive_);
  archive_read_support_filter_zstd(archive_);
  if (archive_read_set_format_option(archive_, "zip", "hdrcharset", "CP936") != ARCHIVE_OK)
    return false;
  return archive_read_open_filename(archive_, path, 64 * 1024) == ARCHIVE_OK;
}

ArchiveReader::Step ArchiveReader::Next(archive_entry** entry) {
  const int result = archive_read_next_header(archive_, entry);
  if (result == ARCHIVE_EOF) return kEnd;
  // A warning (such as a name that did not convert) is judged by the caller from the entry.
  return result == ARCHIVE_OK || result == ARCHIVE_WARN ? kMore : kFailed;
}

ArchiveReader::Step ArchiveReader::ReadBlock(const void** data, std::size_t* size,
                                             std::int64_t* offset) {
  la_int64_t at = 0;
  const int result = archive_read_data_block(archive_, data, size, &at);
  *offset = at;
  if (result == ARCHIVE_EOF) return kEnd;
  // A warning on data (a bad checksum, a size other than the header's) means the item's bytes
  // are not the ones the archive was made from.
  return result == ARCHIVE_OK ? kMore : kFailed;
}

std::string ArchiveReader::Error() const {
  const char* text = archive_ != nullptr ? archive_error_string(archive_) : nullptr;
  // Some readers give up on a cut or damaged archive without a word.
  return text != nullptr ? text : "damaged or truncated archive";
}

std::string ArchiveReader::ArchiveError() const { return path_ + ": " + Error(); }

}  // namespace archive_kit

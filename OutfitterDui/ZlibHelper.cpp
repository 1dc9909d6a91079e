/*
 * Reads an archive's headers once at construction, then unpacks the archive with the archive kit.
 * The kit's byte counts become a clamped fraction, and its UTF-16 file names become ANSI text, for
 * the callbacks the install thread set.
 */
#include "OutfitterDui/ZlibHelper.h"

#include "platform/archive/BitExtractor.h"
#include "platform/os/text/CodePage.h"

ZlibHelper::ZlibHelper(const char* archivePath, const char* library)
    : mArchivePath(archivePath), mLibrary(library) {
  ReadHeaders();
}

ZlibHelper::~ZlibHelper() = default;

void ZlibHelper::ReadHeaders() {
  // Each call loads its own library object from mLibrary; none is kept between ReadHeaders and
  // Extract.
  Bit7zLibrary library(mLibrary.c_str());
  BitArchiveInfo info(library, platform::ToUtf16(platform::Encoding::Ansi, mArchivePath.c_str()),
                      BitFormat::Auto);
  mTotalSize = info.size();
  mNames = info.names();
}

void ZlibHelper::Extract(const char* outputFolder) {
  Bit7zLibrary library(mLibrary.c_str());
  BitExtractor extractor(library, BitFormat::Auto);
  // Both callbacks capture this; extract runs synchronously, so they never outlive the object.
  extractor.setProgressCallback([this](std::uint64_t done) { return OnProgress(done); });
  extractor.setFileCallback([this](const std::u16string& name) { OnFileExtracted(name); });
  extractor.extract(platform::ToUtf16(platform::Encoding::Ansi, mArchivePath.c_str()),
                    platform::ToUtf16(platform::Encoding::Ansi, outputFolder));
  // With a zero total, OnProgress reports nothing, so completion is announced once here.
  if (mTotalSize == 0 && mProgress) mProgress(1.0);
}

bool ZlibHelper::OnProgress(std::uint64_t bytesDone) {
  // Returning false tells the kit to stop the extraction.
  if (mStop && mStop()) return false;
  if (mProgress && mTotalSize > 0) {
    // For example, 300 bytes of 1200 gives 0.25. A count past the header total is clamped to 1.0.
    const double fraction = static_cast<double>(bytesDone) / static_cast<double>(mTotalSize);
    mProgress(fraction < 1.0 ? fraction : 1.0);
  }
  return true;
}

void ZlibHelper::OnFileExtracted(const std::u16string& name) {
  if (mFile) mFile(platform::FromUtf16(platform::Encoding::Ansi, name).c_str());
}

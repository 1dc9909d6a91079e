/*
 * Checks a publisher's Ed25519 signature over a whole package file with OpenSSL. Verify first
 * parses the key (64 lower-case hex digits into 32 bytes) and the signature text (88 base64
 * characters into 64 bytes). It then reads the whole file into memory under a size limit and runs
 * a one-shot check. Each failure leaves a short text in reason.
 */
#include "PlaygateDui/Code/PackageSignature.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "platform/os/files/FileSystem.h"

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kSignatureBytes = 64;
constexpr size_t kSignatureChars = 88;  // 64 bytes in base64, ending in "=="

using Key = std::array<unsigned char, kKeyBytes>;
using Signature = std::array<unsigned char, kSignatureBytes>;

// Only lower-case hex digits count: 'A'-'F' give -1, so a key written in upper case is refused as
// malformed.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Each pair of characters makes one byte, high digit first: "a3" gives 10 << 4 | 3 = 0xa3. A bad
// digit returns false and leaves the key partly written.
bool ParseKey(const char* hex, Key& key) {
  if (hex == nullptr || std::strlen(hex) != kKeyBytes * 2) return false;
  for (size_t i = 0; i < kKeyBytes; ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    key[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

// The text is taken by value, so the trimming never touches the caller's string. At most one line
// end is cut, either "\r\n" or a lone "\n". The rest must then be 86 base64 characters followed by
// "==".
bool ParseSignature(std::string text, Signature& signature) {
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
    text.resize(text.size() - 2);
  else if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.size() != kSignatureChars || text.compare(kSignatureChars - 2, 2, "==") != 0)
    return false;
  for (size_t i = 0; i < kSignatureChars - 2; ++i)
    if (!IsBase64Char(text[i])) return false;
  // The decoder also hands out the two padding bytes.
  unsigned char decoded[kSignatureChars / 4 * 3];
  // For 88 characters the decoder reports 66 bytes (88 / 4 * 3); any other count, including its
  // failure value, refuses the text.
  if (EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size())) != static_cast<int>(sizeof(decoded)))
    return false;
  // Only the first 64 bytes are taken; the two bytes decoded from the padding are dropped.
  std::memcpy(signature.data(), decoded, kSignatureBytes);
  return true;
}

// The unique_ptr calls this deleter only for a file that opened, and it closes the file on every
// return path of ReadPackage.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The whole file, when it opens, is a regular size and fits the limit.
bool ReadPackage(const char* file, std::unique_ptr<unsigned char[]>& bytes, size_t& size,
                 AString& reason) {
  // A file that does not open gives length -1, so it is reported in the same way as a length that
  // cannot be read.
  std::unique_ptr<std::FILE, FileCloser> in(platform::fs::OpenFile(file, "rb"));
  const long long length = in ? platform::fs::FileLength(in.get()) : -1;
  if (length < 0) {
    reason = "package unreadable";
    return false;
  }
  if (length > PackageSignature::kMaxPackageSize) {
    reason = "package too large";
    return false;
  }
  size = static_cast<size_t>(length);
  try {
    // One spare byte lets the read below ask for size + 1 bytes and notice a file that grew. For
    // an empty file the buffer is 1 byte.
    bytes = std::make_unique_for_overwrite<unsigned char[]>(size + 1);
  } catch (const std::bad_alloc&) {
    reason = "package too large for memory";
    return false;
  }
  // One byte more than announced must not come: the file may not change under the check.
  if (std::fread(bytes.get(), 1, size + 1, in.get()) != size || std::ferror(in.get())) {
    reason = "package unreadable";
    return false;
  }
  return true;
}

bool VerifyBytes(const Key& key, const Signature& signature, const unsigned char* bytes,
                 size_t size) {
  // A key the library refuses fails the check in the same way as a bad signature.
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size());
  if (pkey == nullptr) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Ed25519 hashes inside the scheme: no digest is named, and the check is one-shot.
  const bool verified =
      context != nullptr && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
      EVP_DigestVerify(context, signature.data(), signature.size(), bytes, size) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(pkey);
  return verified;
}

}  // namespace

// A null or empty key is "missing"; any other text that does not parse is "malformed". The parsed
// bytes are discarded.
bool PackageSignature::CheckKey(const char* keyHex, AString& reason) {
  Key key;
  if (keyHex == nullptr || *keyHex == '\0') {
    reason = "publisher key missing";
    return false;
  }
  if (!ParseKey(keyHex, key)) {
    reason = "publisher key malformed";
    return false;
  }
  return true;
}

bool PackageSignature::Verify(const char* keyHex, const std::string& signatureText,
                              const char* file, AString& reason) {
  Key key;
  // CheckKey does not hand out the bytes it parsed, so the key is parsed a second time here for
  // the check.
  if (!CheckKey(keyHex, reason) || !ParseKey(keyHex, key)) return false;
  Signature signature;
  if (!ParseSignature(signatureText, signature)) {
    reason = "signature text malformed";
    return false;
  }
  std::unique_ptr<unsigned char[]> bytes;
  size_t size = 0;
  // ReadPackage sets its own reason. The file is read only after the key and signature text have
  // passed.
  if (!ReadPackage(file, bytes, size, reason)) return false;
  if (!VerifyBytes(key, signature, bytes.get(), size)) {
    reason = "signature does not verify";
    return false;
  }
  return true;
}

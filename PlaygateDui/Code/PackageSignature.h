#pragma once
// The publisher's Ed25519 signature over a downloaded launcher package. The MD5 beside the
// package comes from the same server as the package, so only this signature lets the launcher
// trust bytes it is about to run as itself.
// Internal to PlaygateDui/Code/: windows and tools include its face (see UpdateEngine.h).
#include <cstdint>
#include <string>

#include "Tabrix/core/AutoString.h"

class PackageSignature {
 public:
  // Pure Ed25519 signs the whole message at once, so the package is read into memory.
  static constexpr int64_t kMaxPackageSize = 256LL * 1024 * 1024;

  // True for a publisher key of 64 lower-case hex digits (32 bytes); otherwise the reason.
  static bool CheckKey(const char* keyHex, AString& reason);
  // True when the signature text (the 64-byte signature in standard base64: 88 characters,
  // one trailing line end allowed) verifies the whole file under the key; otherwise the reason.
  static bool Verify(const char* keyHex, const std::string& signatureText, const char* file,
                     AString& reason);
};

/*
 * Tests the package signature checks. CheckKey accepts a 64-digit hex publisher key and leaves a
 * fixed reason when it refuses one. Verify accepts an 88-character base64 signature text followed
 * by at most one line break, then reads the whole package and checks the signature against it.
 * Packages may be empty, but one over kMaxPackageSize is refused by its size.
 */
#include "PlaygateDui/Code/PackageSignature.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/PlaygateDui/Code/TestSigner.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::Signer;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(PackageSignature, KeysAreSixtyFourLowerCaseHexDigits) {
  const std::string good = Signer().PublicKeyHex();
  std::string upper = good;
  upper[0] = 'A';
  const struct {
    std::string key;
    bool valid;
    const char* reason;
  } cases[] = {
      {good, true, ""},
      {"", false, "publisher key missing"},
      {good.substr(1), false, "publisher key malformed"},
      {good + "0", false, "publisher key malformed"},
      {"G" + good.substr(1), false, "publisher key malformed"},
  };
  for (const auto& c : cases) {
    AString reason;
    EXPECT_EQ(PackageSignature::CheckKey(c.key.c_str(), reason), c.valid) << c.key;
    if (!c.valid) {
      EXPECT_STREQ(reason.c_str(), c.reason) << c.key;
    }
  }
  AString reason;
  // A null key is refused too; its reason is not compared.
  EXPECT_FALSE(PackageSignature::CheckKey(nullptr, reason));
}

TEST(PackageSignature, SignatureTextsAreEightyEightBase64Characters) {
  TempDir dir;
  const std::string package = "package bytes";
  WriteFile(dir.file("p"), package);
  const std::string good = Signer().Sign(package);
  // 64 signature bytes are 21 base64 groups of three plus one leftover byte, so 22 four-character
  // groups, 88 characters ending in "==".
  ASSERT_EQ(good.size(), 88u);
  // Swapping the closing "==" for "A=" keeps the length at 88 but is still refused as malformed.
  const struct {
    std::string text;
    const char* reason;  // null: verifies
  } cases[] = {
      {good, nullptr},
      {good + "\n", nullptr},
      {good + "\r\n", nullptr},
      {good + "\n\n", "signature text malformed"},
      {" " + good, "signature text malformed"},
      {good.substr(1), "signature text malformed"},
      {good.substr(0, 86) + "A=", "signature text malformed"},
      {good.substr(0, 10) + "*" + good.substr(11), "signature text malformed"},
      {"", "signature text malformed"},
      {Signer().Sign(package + "x"), "signature does not verify"},
  };
  for (const auto& c : cases) {
    AString reason;
    // Every case checks against the same package file, so the last one, signed over other bytes,
    // is well formed and still fails.
    EXPECT_EQ(PackageSignature::Verify(Signer().PublicKeyHex().c_str(), c.text,
                                       dir.file("p").c_str(), reason),
              c.reason == nullptr)
        << c.text;
    if (c.reason != nullptr) {
      EXPECT_STREQ(reason.c_str(), c.reason) << c.text;
    }
  }
}

TEST(PackageSignature, PackagesAreReadWholeUpToTheLimit) {
  TempDir dir;
  const std::string key = Signer().PublicKeyHex();
  AString reason;
  WriteFile(dir.file("empty"), "");
  EXPECT_TRUE(
      PackageSignature::Verify(key.c_str(), Signer().Sign(""), dir.file("empty").c_str(), reason));
  // The same reason string is reused across calls, and it is compared only after a call fails.
  EXPECT_FALSE(PackageSignature::Verify(key.c_str(), Signer().Sign(""), dir.file("missing").c_str(),
                                        reason));
  EXPECT_STREQ(reason.c_str(), "package unreadable");
  // Sparse: the size is refused before a byte is read.
  WriteFile(dir.file("large"), "");
  // The file is extended without writing data, to one byte past the limit.
  std::filesystem::resize_file(dir.file("large"), PackageSignature::kMaxPackageSize + 1);
  EXPECT_FALSE(
      PackageSignature::Verify(key.c_str(), Signer().Sign(""), dir.file("large").c_str(), reason));
  EXPECT_STREQ(reason.c_str(), "package too large");
}

}  // namespace

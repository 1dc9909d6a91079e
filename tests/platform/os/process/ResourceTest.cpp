/*
 * Tests the process's embedded resource lookup. FindResourceA locates an entry by numeric id or
 * "#n" text and by type, LoadResource and LockResource give its bytes, and SizeofResource gives
 * its length. Bytes chains these four calls. ScopedResource adds, replaces or hides entries until
 * it goes out of scope.
 */
#include "platform/os/process/Resource.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The fixtures embedded into this executable (tests/CMakeLists.txt).
constexpr char kFixture[] = "Morvane\0\1\2\xff\xfe resource bytes\r\n";
// Dropping one byte removes only the literal's closing null; giving the length keeps the embedded
// zero bytes, which a plain C-string constructor would stop at.
const std::string kBytes(kFixture, sizeof(kFixture) - 1);

// Answers "<missing>" when the lookup fails, so a missing entry never equals an empty one (see the
// empty entry below).
std::string Bytes(LPCSTR name, LPCSTR type) {
  HRSRC found = FindResourceA(nullptr, name, type);
  if (found == nullptr) return "<missing>";
  HGLOBAL loaded = LoadResource(nullptr, found);
  const char* data = static_cast<const char*>(LockResource(loaded));
  // The locked bytes have no terminator, so their length must come from SizeofResource.
  return std::string(data, SizeofResource(nullptr, found));
}

TEST(Resource, EmbeddedFilesAreFoundWithTheirExactBytes) {
  EXPECT_EQ(Bytes(MAKEINTRESOURCEA(1), "TESTRES"), kBytes);
  EXPECT_EQ(Bytes("#1", "testres"), kBytes);  // name text, type without case
  EXPECT_EQ(Bytes(MAKEINTRESOURCEA(3), "TESTRES"), "\xE4\xB8\xAD\xE6\x96\x87 text\n");
  // An embedded file of zero bytes is still found, giving "" rather than "<missing>".
  EXPECT_EQ(Bytes(MAKEINTRESOURCEA(4), "Other Type"), "");
}

TEST(Resource, AnsiMarkedFilesHoldGbkBytes) {
  EXPECT_EQ(Bytes(MAKEINTRESOURCEA(2), "TESTRES"), "\xD6\xD0\xCE\xC4 text\n");
}

TEST(Resource, BytesStayAtOneAddressForTheProcess) {
  HRSRC a = FindResourceA(nullptr, MAKEINTRESOURCEA(1), "TESTRES");
  HRSRC b = FindResourceA(nullptr, MAKEINTRESOURCEA(1), "TESTRES");
  // Two separate lookups of one entry lock to the same pointer.
  EXPECT_EQ(LockResource(LoadResource(nullptr, a)), LockResource(LoadResource(nullptr, b)));
  EXPECT_FALSE(FreeResource(LoadResource(nullptr, a)));
}

TEST(Resource, MissingEntriesAnswerNull) {
  struct Case {
    const char* what;
    HMODULE module;
    LPCSTR name;
    LPCSTR type;
  };
  // Its address only serves as a non-null module handle that names no loaded module.
  int other = 0;
  const Case cases[] = {
      {"unknown type", nullptr, MAKEINTRESOURCEA(1), "CSVRES"},
      {"unknown id", nullptr, MAKEINTRESOURCEA(99), "TESTRES"},
      {"name text", nullptr, "bytes", "TESTRES"},
      {"bad number", nullptr, "#1x", "TESTRES"},
      {"null type", nullptr, MAKEINTRESOURCEA(1), nullptr},
      {"other module", &other, MAKEINTRESOURCEA(1), "TESTRES"},
  };
  for (const Case& c : cases) EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr) << c.what;
  // A failed lookup feeds null into the next call, and each such call answers null or zero.
  EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

TEST(Resource, TestsAddAndHideEntriesForOneScope) {
  {
    platform::ScopedResource added("CSVRES", 129, "id,name\n");
    platform::ScopedResource replaced("TESTRES", 1, "other");
    EXPECT_EQ(Bytes(MAKEINTRESOURCEA(129), "CSVRES"), "id,name\n");
    EXPECT_EQ(Bytes(MAKEINTRESOURCEA(1), "TESTRES"), "other");
    {
      // Hides the replacement that is current in this scope, not just the embedded bytes.
      auto hidden = platform::ScopedResource::Hide("TESTRES", 1);
      EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(1), "TESTRES"), nullptr);
    }
    // Ending the hide restores the replacement, not the embedded original.
    EXPECT_EQ(Bytes(MAKEINTRESOURCEA(1), "TESTRES"), "other");
  }
  EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(129), "CSVRES"), nullptr);
  // With both outer scopes ended, the added entry is gone and the embedded bytes return.
  EXPECT_EQ(Bytes(MAKEINTRESOURCEA(1), "TESTRES"), kBytes);
}

}  // namespace

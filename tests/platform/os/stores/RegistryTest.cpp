/*
 * Drives the registry functions against a file-backed store and checks both the API results and
 * the text files they leave behind. Each test gets a fresh temporary directory and points
 * XDG_CONFIG_HOME at it, so the HKEY_CURRENT_USER store lives at the path File() returns and every
 * test starts with no keys. Writes are checked by reading the file back verbatim, and reads by
 * first writing a file by hand. Key and value names match without regard to case, handles carry
 * their own access rights, and a handle to a deleted key stays open but reports ERROR_KEY_DELETED.
 */
#include "platform/os/stores/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Points the registry at a temporary XDG config folder.
class RegistryTest : public testing::Test {
 protected:
  // Store file of the HKEY_CURRENT_USER root under the temporary config folder; the hand-written
  // tests create its folder before writing to it.
  std::string File() const { return dir_.file("Morvane/registry/HKEY_CURRENT_USER.reg"); }

  // Creates or opens path under HKEY_CURRENT_USER. The check is non-fatal, so on failure the test
  // records it and goes on with a null key. When disposition is given, it receives
  // REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
  HKEY Create(const char* path, DWORD* disposition = nullptr, REGSAM access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                              nullptr, &key, disposition),
              ERROR_SUCCESS);
    return key;
  }

  // Reads a value into a 256-byte buffer and returns its bytes as stored, including a string's
  // terminator. Any failure, including ERROR_MORE_DATA for larger values, yields an empty string,
  // so callers that must tell a missing value from an empty one pass status.
  static std::string Query(HKEY key, const char* name, DWORD* type, LSTATUS* status = nullptr) {
    BYTE data[256];
    DWORD size = sizeof(data);
    LSTATUS s = RegQueryValueExA(key, name, nullptr, type, data, &size);
    if (status != nullptr) *status = s;
    return s == ERROR_SUCCESS ? std::string(reinterpret_cast<char*>(data), size) : "";
  }

  TempDir dir_;
  // Declared after dir_ so it is built from an existing path. Because it is destroyed first, it
  // restores the variable before the directory goes away.
  testing_support::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path().c_str()};
};

TEST_F(RegistryTest, ValuesOfEachTypeRoundTripThroughTheFile) {
  DWORD disposition = 0;
  HKEY key = Create("Software\\Game\\Game", &disposition);
  // The whole path is new, so the call reports a new key and also writes blocks for Software and
  // Software\Game, as the expected file shows.
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const DWORD width = 1920;
  const char text[] = "\xD6\xD0\"q\\";  // GBK text with a quote and a backslash
  const BYTE blob[] = {0x7B, 0x00, 0xFF};
  // 1920 is 0x780, which the file writes as dword:00000780, always eight hex digits.
  ASSERT_EQ(RegSetValueExA(key, "ResolutionWith_h2112808937", 0, REG_DWORD,
                           reinterpret_cast<const BYTE*>(&width), 4),
            ERROR_SUCCESS);
  // sizeof(text) is 6: five bytes plus the terminator. The file does not show the terminator, but
  // a query returns it.
  ASSERT_EQ(
      RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "EscView_h116277661", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
  // The empty name is the key's default value, which the file writes as @.
  ASSERT_EQ(RegSetValueExA(key, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // The file has a REGEDIT4 header, a blank line before each block, ancestors before descendants,
  // and values in the order they were set. The GBK name comes out re-encoded, while its quote and
  // backslash are escaped.
  EXPECT_EQ(ReadFile(File()),
            "REGEDIT4\n"
            "\n[HKEY_CURRENT_USER\\Software]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Game]\n"
            "\n[HKEY_CURRENT_USER\\Software\\Game\\Game]\n"
            "\"ResolutionWith_h2112808937\"=dword:00000780\n"
            "\"Name\"=\"\xE4\xB8\xAD\\\"q\\\\\"\n"
            "\"EscView_h116277661\"=hex:7b,00,ff\n"
            "@=\"\"\n");

  HKEY again = nullptr;
  // The key path here, and the value names below, differ in case from how they were written, yet
  // resolve to the same entries.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\game\\GAME", 0, KEY_READ, &again),
            ERROR_SUCCESS);
  DWORD type = 0;
  std::string bytes = Query(again, "resolutionwith_h2112808937", &type);
  EXPECT_EQ(type, REG_DWORD);
  ASSERT_EQ(bytes.size(), 4u);
  DWORD back;
  // Uses memcpy rather than a cast, since the string's buffer carries no DWORD alignment.
  std::memcpy(&back, bytes.data(), 4);
  EXPECT_EQ(back, 1920u);
  EXPECT_EQ(Query(again, "NAME", &type), std::string(text, sizeof(text)));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Query(again, "EscView_h116277661", &type), std::string("\x7B\x00\xFF", 3));
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueriesFollowTheWindowsSizeRules) {
  HKEY key = Create("Software\\RUzar\\RUzar");
  ASSERT_EQ(RegSetValueExA(key, "id", 0, REG_BINARY, reinterpret_cast<const BYTE*>("abcdef"), 6),
            ERROR_SUCCESS);
  DWORD size = 0;
  // A null data pointer asks for the size only, so 6 comes back with ERROR_SUCCESS.
  EXPECT_EQ(RegQueryValueExA(key, "id", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  BYTE small[3];
  size = sizeof(small);
  // A three-byte buffer is too small, so the call fails with ERROR_MORE_DATA and still reports the
  // six bytes needed.
  EXPECT_EQ(RegQueryValueExA(key, "id", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(RegQueryValueExA(key, "absent", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  // Deleting matches the name without regard to case, so the second delete finds nothing.
  EXPECT_EQ(RegDeleteValueA(key, "ID"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "id"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, HandlesKeysAndAccessAreChecked) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nope", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  DWORD disposition = 0;
  HKEY first = Create("A\\B", &disposition);
  // Different case and a trailing backslash still name the key made just before, so disposition
  // reports an existing key.
  HKEY second = Create("a\\b\\", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(second);
  HKEY reader = nullptr;
  // A null subkey opens a second handle to the same key, here with read rights only.
  ASSERT_EQ(RegOpenKeyExA(first, nullptr, 0, KEY_READ, &reader), ERROR_SUCCESS);
  // The handle's own rights decide, not the key's, so writes and tree deletes through reader are
  // refused even though first could do them.
  EXPECT_EQ(RegSetValueExA(reader, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(reader, nullptr), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
  // A closed handle is invalid from then on, so a second close fails.
  EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
  // A leading separator, or an empty segment between two separators, makes the path malformed,
  // unlike the single trailing separator accepted above.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "\\A", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A\\\\B", 0, KEY_READ, &key), ERROR_BAD_PATHNAME);
  // A line break in a name is refused as a parameter error rather than as a bad path.
  EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "A\nB", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_INVALID_PARAMETER);
  // first still points at A. After the tree goes, writing through it reports ERROR_KEY_DELETED
  // instead of recreating the key.
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "A"), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(first, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
            ERROR_KEY_DELETED);
  RegCloseKey(first);
  EXPECT_EQ(RegOpenKeyExA(reinterpret_cast<HKEY>(0x80000000), "A", 0, KEY_READ, &key),
            ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, DeleteTreeRemovesTheSubtreeOnly) {
  RegCloseKey(Create("Software\\Game\\Game\\Sub"));
  // GameOther shares Game's prefix and must survive the deletion of Software\Game.
  RegCloseKey(Create("Software\\GameOther"));
  HKEY game = Create("Software\\Game");
  ASSERT_EQ(RegSetValueExA(game, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteTreeA(game, nullptr), ERROR_SUCCESS);  // below and values; key stays
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Game", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Game\\Game", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
  DWORD type;
  LSTATUS status;
  // The value set on game went with the tree, even though game itself was kept.
  Query(game, "v", &type, &status);
  EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
  RegCloseKey(game);
  // Path matching ignores case. Once the key is gone, deleting it again finds nothing.
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "software\\game"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Game"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\GameOther", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryTest, SubKeysAreEnumeratedInNameOrderAndOnlyLeavesDeleted) {
  RegCloseKey(Create("Top\\beta\\Deep"));
  RegCloseKey(Create("Top\\Alpha"));
  RegCloseKey(Create("Top\\\xD6\xD0"));  // a GBK name comes back as it went in
  RegCloseKey(Create("TopOther\\Gamma"));
  HKEY top = Create("Top");
  char name[16];
  std::vector<std::string> names;
  // Indexes from zero until ERROR_NO_MORE_ITEMS. size must be reset before each call because it
  // comes back as the name's length without the terminator.
  for (DWORD index = 0;; ++index) {
    DWORD size = sizeof(name);
    const LSTATUS status =
        RegEnumKeyExA(top, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    EXPECT_EQ(size, std::strlen(name));
    names.emplace_back(name);
  }
  // Only Top's direct children are listed, so Deep and TopOther's Gamma are absent. They come in
  // name order, with the GBK name, whose bytes lie above ASCII, last.
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "\xD6\xD0"}));
  DWORD size = 5;  // "Alpha" needs six with its terminator
  EXPECT_EQ(RegEnumKeyExA(top, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);

  HKEY reader = nullptr;
  // KEY_QUERY_VALUE alone does not allow enumeration, so the call below is refused.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Top", 0, KEY_QUERY_VALUE, &reader), ERROR_SUCCESS);
  size = sizeof(name);
  EXPECT_EQ(RegEnumKeyExA(reader, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(reader);

  EXPECT_EQ(RegDeleteKeyA(top, "BETA"), ERROR_ACCESS_DENIED);  // it still has a sub key
  // A path below the handle deletes just the leaf Deep, and repeating the delete finds nothing.
  EXPECT_EQ(RegDeleteKeyA(top, "beta\\deep"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(top, "beta\\deep"), ERROR_FILE_NOT_FOUND);
  HKEY beta = nullptr;
  ASSERT_EQ(RegOpenKeyExA(top, "Beta", 0, KEY_ALL_ACCESS, &beta), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(beta, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
            ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(beta, nullptr), ERROR_SUCCESS);  // the key itself, values and all
  // beta still holds an open handle, but its key is gone, so writes report ERROR_KEY_DELETED.
  EXPECT_EQ(RegSetValueExA(beta, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
            ERROR_KEY_DELETED);
  RegCloseKey(beta);
  // A root itself cannot be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, nullptr), ERROR_ACCESS_DENIED);
  size = sizeof(name);
  ASSERT_EQ(RegEnumKeyExA(top, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  size = sizeof(name);
  // Only Alpha and the GBK name remain, so index 2 is past the end.
  EXPECT_EQ(RegEnumKeyExA(top, 2, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  RegCloseKey(top);
  HKEY other = nullptr;
  // TopOther shares Top's prefix and is untouched by the deletions under Top.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "TopOther\\Gamma", 0, KEY_READ, &other),
            ERROR_SUCCESS);
  RegCloseKey(other);
}

TEST_F(RegistryTest, AHandWrittenFileIsReadAndItsForeignLinesKept) {
  std::filesystem::create_directories(dir_.file("Morvane/registry"));
  // The file uses CRLF line ends, a comment line, no blank lines, a value continued onto the next
  // line, and a block for another root.
  WriteFile(File(),
            "REGEDIT4\r\n"
            "; a note\r\n"
            "[HKEY_CURRENT_USER\\Software\\RUzar\\RUzar]\r\n"
            "\"DeviceId\"=\"abc\"\r\n"
            "\"Long\"=hex:01,\\\r\n"
            "  02\r\n"
            "[HKEY_CLASSES_ROOT\\x]\r\n"
            "\"y\"=\"z\"\r\n");
  HKEY key = nullptr;
  // Parents of a block count as keys even without blocks of their own.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\RUzar\\RUzar", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  DWORD type = 0;
  // A stored string comes back with a terminator added: four bytes for abc.
  EXPECT_EQ(Query(key, "DeviceId", &type), std::string("abc\0", 4));
  // Set without a terminator, as three bytes, which the file below writes as plain "new".
  ASSERT_EQ(RegSetValueExA(key, "DeviceId", 0, REG_SZ, reinterpret_cast<const BYTE*>("new"), 3),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Rewriting keeps the comment, the continued value and the other root's block as they were, but
  // ends lines with LF and puts a blank line before each block.
  EXPECT_EQ(ReadFile(File()),
            "REGEDIT4\n"
            "; a note\n"
            "\n[HKEY_CURRENT_USER\\Software\\RUzar\\RUzar]\n"
            "\"DeviceId\"=\"new\"\n"
            "\"Long\"=hex:01,\\\n"
            "  02\n"
            "\n[HKEY_CLASSES_ROOT\\x]\n"
            "\"y\"=\"z\"\n");
}

TEST_F(RegistryTest, RootsHaveFilesOfTheirOwn) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\M", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // Each root maps to its own file, named after the root, in the same folder.
  EXPECT_EQ(platform::RegistryFilePath(HKEY_LOCAL_MACHINE),
            dir_.file("Morvane/registry/HKEY_LOCAL_MACHINE.reg"));
  EXPECT_NE(ReadFile(dir_.file("Morvane/registry/HKEY_LOCAL_MACHINE.reg")).find("\\Software\\M]"),
            std::string::npos);
  // Keys written under one root are not visible from another.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\M", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

// A store that exists but cannot be read is not an empty one: nothing reads from it and no
// write replaces it with only the new value.
TEST_F(RegistryTest, AStoreThatCannotBeReadIsNeverRewritten) {
  const std::string before =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\RUzar\\RUzar]\n\"id\"=hex:01,02\n";
  std::filesystem::create_directories(dir_.file("Morvane/registry"));
  WriteFile(File(), before);
  // The unprivileged user gets the folder so that, once the mode is restored, it can write the
  // store there.
  testing_support::GiveToUnprivileged(dir_.path());
  // Mode 0 leaves the file readable only by a privileged user, so the calls below run
  // unprivileged.
  ASSERT_EQ(::chmod(File().c_str(), 0), 0);
  // Every call is refused with ERROR_ACCESS_DENIED rather than treating the store as empty,
  // whether it reads or writes and whether the key exists or is new.
  testing_support::RunUnprivileged([&] {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\RUzar\\RUzar", 0, KEY_ALL_ACCESS, &key),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Game\\Game", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "flag", 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_ACCESS_DENIED);
    DWORD type = 0;
    LSTATUS status = ERROR_SUCCESS;
    Query(HKEY_CURRENT_USER, "flag", &type, &status);
    EXPECT_EQ(status, ERROR_ACCESS_DENIED);
  });
  // Neither the content nor the mode changed, so no write replaced the file.
  EXPECT_EQ(ReadFile(File()), before);
  EXPECT_EQ(testing_support::FileMode(File()), 0u);

  // The same caller writes once it can read, and the stored key stays.
  ASSERT_EQ(::chmod(File().c_str(), 0600), 0);
  // With mode 0600, the same user can both read and write the file.
  testing_support::RunUnprivileged([&] {
    HKEY key = Create("Software\\Game\\Game");
    RegCloseKey(key);
  });
  // The old value and the new key are both present, so the write merged into the stored content
  // rather than replacing it.
  EXPECT_NE(ReadFile(File()).find("\"id\"=hex:01,02"), std::string::npos);
  EXPECT_NE(ReadFile(File()).find("Software\\Game\\Game]"), std::string::npos);
}

}  // namespace

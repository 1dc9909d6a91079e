#pragma once
// AString, the library's one string type: a packed 9-byte value that keeps up to 7 characters
// inside itself and longer texts in a pooled block shared between copies (copy-on-write).
// Table records reserve exactly these 9 bytes for a text cell, so size and form are fixed.
// One thread at a time: an AString and the copies sharing its block are not locked.
#include <cstring>

#include "Tabrix/core/Array.h"
#include "Tabrix/core/Log.h"
#include "Tabrix/core/TypeName.h"

#pragma pack(push, 1)
class AString {
 public:
  AString() = default;
  AString(const char* text) { assign(text); }
  AString(const AString& other) { *this = other; }
  AString(AString&& other) noexcept { take(other); }
  // A string with room for n bytes and no characters.
  explicit AString(int n) { Alloc(n); }
  explicit AString(const char16_t* wide) { fromWide(wide); }
  ~AString() { release(); }

  AString& operator=(const AString& other);
  AString& operator=(AString&& other) noexcept;
  AString& operator=(const char* text) {
    assign(text);
    return *this;
  }

  void assign(const char* text);
  void assign(const char* text, int len);
  void Alloc(int n);
  void release() {
    if (isBlock()) dropShare();
    std::memset(static_cast<void*>(this), 0, sizeof(AString));
  }
  void AddUse();

  const char* c_str() const { return isBlock() ? blockChars() : mData; }
  // Writable characters; only for filling a string that Alloc has just made (unshared).
  char* data() { return isBlock() ? blockChars() : mData; }
  // Room for n bytes (terminator included) that no other string shares: the inline bytes when
  // n fits them, else a new block. Null when the pool gives nothing; the string is then empty.
  char* freshRoom(long long n);
  int length() const { return static_cast<int>(std::strlen(c_str())); }
  bool empty() const { return !isBlock() && mData[0] == '\0'; }
  unsigned short useCount() const;
  int capacity() const;

  AString& append(const char* text);
  AString& operator+=(const char* text) { return append(text); }
  AString& operator+=(const AString& other) { return append(other.c_str()); }
  AString& operator+=(int value);
  AString& operator+=(float value);
  AString& operator+=(unsigned long long value);
  const char* Format(const char* format, ...) TABRIX_PRINTF(2, 3);

  bool operator==(const AString& other) const { return std::strcmp(c_str(), other.c_str()) == 0; }
  bool operator==(const char* text) const;
  bool operator!=(const AString& other) const { return !(*this == other); }
  bool operator!=(const char* text) const { return !(*this == text); }
  bool operator<(const AString& other) const { return std::strcmp(c_str(), other.c_str()) < 0; }
  bool operator>(const AString& other) const { return std::strcmp(c_str(), other.c_str()) > 0; }
  unsigned int hashCode() const;

  static int Split(const char* text, Array<AString>& out, const char* separator, int maxCount = 0);
  AString SplitLeft(const char* separator);
  AString SplitBlock(char open, char close, bool keepDelimiters, bool* found = nullptr);
  // The block SplitBlock would cut (delimiters dropped), read at a cursor that moves past it
  // instead of cutting a copy: false when no complete block follows.
  static bool NextBlock(const char*& cursor, char open, char close, AString& block);
  int replace(char from, char to);
  int replace(const char* pattern, const char* with);

  Array<char16_t> toWide(unsigned int codePage = 0) const;
  void fromWide(const char16_t* wide);
  static AString getUTF8(const char* text, unsigned int codePage = 0);
  static AString getANSI(const char* utf8);
  const char* toANSI();

 private:
  static constexpr char kBlockTag = 'P';

  bool isBlock() const { return mTag == kBlockTag; }
  char* blockChars() const {
    char* chars;
    std::memcpy(&chars, mData, sizeof(chars));
    return chars;
  }
  void setBlock(char* chars) {
    std::memcpy(mData, &chars, sizeof(chars));
    mTag = kBlockTag;
  }
  // Moves the other's 9 bytes (and its share) into this empty string.
  void take(AString& other) {
    std::memcpy(static_cast<void*>(this), &other, sizeof(AString));
    std::memset(static_cast<void*>(&other), 0, sizeof(AString));
  }
  void dropShare();
  void setChars(const char* text, long long len);
  bool makePrivate();

  char mData[8] = {};  // inline characters, or the address of the block's characters
  char mTag = 0;       // 'P' in block form
};
#pragma pack(pop)
static_assert(sizeof(AString) == 9, "record memory holds an AString in 9 bytes");

TABRIX_TYPE_NAME(AString, "class AString");

unsigned int HashText(const char* text);
// 32 bytes are enough for every int and float text; longer float texts are cut.
char* IntToString(int value, char* buffer);
char* FloatToString(float value, char* buffer);

int EncodeUTF8(char16_t unit, char* out);
int DecodeUTF8(const char* src, int len, char16_t* dst, int maxUnits);

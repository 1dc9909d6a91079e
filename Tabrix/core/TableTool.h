#pragma once
// Stable 32-bit identifiers of texts: key codes, text-key ids and schema check codes. The
// values are stored and compared across runs and programs, so the hash never changes.

class TableTool {
 public:
  // 0 for a null text and, after an error line, for a text of 10240 bytes or more.
  static int GenerateID(const char* text);
};

constexpr unsigned kMaxIdTextLength = 10240;  // texts this long or longer give 0

// The word-mixing hash behind GenerateID; works on the stack, never allocates.
unsigned GenerateIDHash(const char* text);

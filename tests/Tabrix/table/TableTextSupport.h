#pragma once
// Loading text into tables and reading tables back as plain strings, for the table suites.
#include <string>
#include <vector>

#include "Tabrix/core/Auto.h"

class tBaseTable;

namespace table_text {

enum class Form { kCsv, kTxt };

// Loads the bytes through a TempDataBuffer, as the programs load their resources.
bool Load(tBaseTable* table, const std::string& text, Form form = Form::kCsv);
// What the loader writes into a fresh buffer; *ok gets the loader's answer.
std::string Save(tBaseTable* table, Form form = Form::kCsv, bool* ok = nullptr);

// "INT {} id,STRING {32} name"
std::string Fields(tBaseTable* table);
// One "cell|cell|..." per record, in walk order.
std::vector<std::string> Rows(tBaseTable* table);

// Empty when there are as many lines as pieces and line i holds piece i; else what differs.
std::string Mismatch(const std::vector<std::string>& lines, const std::vector<std::string>& pieces);

inline std::string FromUtf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace table_text

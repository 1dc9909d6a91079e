/*
 * Builds one report message as a list of fields kept in the order they are added. Each field holds
 * the text the signature hashes and the value the form body and the JSON copy carry. Sign hashes
 * the listed fields' texts and then the key, and appends "sign", so every field it should cover
 * must be added before it. Body and Copy must be called after Sign to include the signature.
 * Numbers keep their decimal text for hashing and an int for the form.
 */
#include "Common/reports/ReportForm.h"

#include <cstring>

#include "Common/files/UpdateCommon.h"
#include "Tabrix/core/MD5.h"
#include "platform/os/text/CodePage.h"

std::string AnsiToUtf8(const char* ansi) {
  if (ansi == nullptr || ansi[0] == '\0') return {};
  return platform::AnsiToUtf8(ansi);
}

int32_t ReportForm::TimeLow32(long long seconds) {
  // Converting through uint64 and then uint32 keeps only the low 32 bits, and the last cast reads
  // them as signed. For example, 4294967297 gives 1, and 2147483648 gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds)));
}

void ReportForm::AddText(const char* name, const char* ansiValue) {
  fields_.push_back({name, AnsiToUtf8(ansiValue), true, 0});
}

void ReportForm::AddUtf8(const char* name, std::string utf8Value) {
  fields_.push_back({name, std::move(utf8Value), true, 0});
}

void ReportForm::AddInt(const char* name, int value) {
  fields_.push_back({name, std::to_string(value), false, value});
}

void ReportForm::AddTime(const char* name, long long seconds) {
  // The text keeps the full decimal value for the signature, and the number keeps the cut one. For
  // 2147483648 seconds, the hash covers "2147483648" while the form and the copy carry
  // -2147483648.
  fields_.push_back({name, std::to_string(seconds), false, TimeLow32(seconds)});
}

const ReportForm::Field* ReportForm::find(const char* name) const {
  // A linear scan from the front, so with duplicate names the field added first is the one found.
  for (const Field& field : fields_)
    if (std::strcmp(field.name, name) == 0) return &field;
  return nullptr;
}

void ReportForm::Sign(const char* const* signingOrder, size_t count, const std::string& key) {
  MD5 md5;
  for (size_t i = 0; i < count; ++i) {
    const Field* field = find(signingOrder[i]);
    // A listed name that was never added adds nothing to the hash; it is not hashed as an empty
    // text.
    if (field != nullptr) md5.update(field->text.data(), field->text.size());
  }
  md5.update(key.data(), key.size());
  fields_.push_back({"sign", md5.toString().c_str(), true, 0});
}

std::string ReportForm::Body() const {
  std::string body;
  body.reserve(512);
  for (const Field& field : fields_) {
    if (field.name[0] == '\0') continue;
    if (!body.empty()) body += '&';
    body += field.name;
    body += '=';
    // Texts are URL-encoded here; numbers are written from the int, so a time shows only its low
    // 32 bits.
    if (field.isText) body += UpdateCommon::UrlEncode(field.text.c_str()).c_str();
    else body += std::to_string(field.number);
  }
  return body;
}

Json::Value ReportForm::Copy() const {
  Json::Value copy(Json::objectValue);
  for (const Field& field : fields_) {
    if (field.name[0] == '\0') continue;
    // A duplicate name overwrites the earlier member, so the copy keeps the last field of that
    // name while find keeps the first.
    if (field.isText) copy[field.name] = field.text;
    else copy[field.name] = field.number;
  }
  return copy;
}

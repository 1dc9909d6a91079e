/*
 * Parses an image descriptor by reading key='value' pairs from left to right with ReadPair and
 * applying each one with Apply. The first pair that does not parse ends the scan. When no pair set
 * the file, the whole text becomes the entry name.
 */
#include "platform/skin/ImageDescriptor.h"

#include "platform/skin/SkinValues.h"

namespace platform::skin {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipBlanks(std::string_view text, size_t* i) {
  while (*i < text.size() && IsBlank(text[*i])) ++*i;
}

// One key='value' pair at i; false (i unchanged meaning nothing) on any deviation.
bool ReadPair(std::string_view text, size_t* i, std::string_view* key, std::string_view* value) {
  size_t p = *i;
  SkipBlanks(text, &p);
  const size_t start = p;
  while (p < text.size() && text[p] != '=' && !IsBlank(text[p])) ++p;
  *key = text.substr(start, p - start);
  SkipBlanks(text, &p);
  if (key->empty() || p >= text.size() || text[p] != '=') return false;
  ++p;
  SkipBlanks(text, &p);
  if (p >= text.size() || text[p] != '\'') return false;
  // A value cannot hold a quote, because the first quote after the opening one closes it. For
  // a='b' c='d', the first call reads a and b and leaves i just past the closing quote.
  const size_t end = text.find('\'', p + 1);
  if (end == std::string_view::npos) return false;
  *value = text.substr(p + 1, end - p - 1);
  *i = end + 1;
  return true;
}

void Apply(ImageDescriptor* d, std::string_view key, std::string_view value, bool* hasFile) {
  if (key == "file") {
    d->file = std::string(value);
    *hasFile = true;
  } else if (key == "source") {
    d->source = ClampRect(ParseRect(value));
  } else if (key == "corner") {
    d->corner = ClampRect(ParseRect(value));
  } else if (key == "mask") {
    d->mask = ParseColor(value);
  } else if (key == "xtiled") {
    d->xtiled = ParseBool(value);
  } else if (key == "ytiled") {
    d->ytiled = ParseBool(value);
  }
}

}  // namespace

ImageDescriptor ParseImageDescriptor(std::string_view text) {
  ImageDescriptor d;
  bool hasFile = false;
  size_t i = 0;
  std::string_view key;
  std::string_view value;
  while (ReadPair(text, &i, &key, &value)) Apply(&d, key, value, &hasFile);
  // "button.png" yields no pair, since no '=' follows the name, so it becomes the file.
  // "source='0,0,4,4'" alone sets source but also becomes the file, whole.
  if (!hasFile) d.file = std::string(text);
  return d;
}

}  // namespace platform::skin

#pragma once
// The fields of a URL-encoded form, as a report server receives them.
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// '+' is a blank, "%XY" the byte XY; anything else stays.
std::string UrlDecode(const std::string& text);
// Every field in the order sent, values decoded.
FormFields ParseForm(const std::string& body);
// The first field of that name, decoded; empty when the form has none.
std::string FormValue(const std::string& body, const std::string& name);

}  // namespace testing_support

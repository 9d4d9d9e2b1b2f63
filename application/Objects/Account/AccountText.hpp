#pragma once

#include <glibmm/ustring.h>

#include <string>
#include <string_view>

// Readings of the text the account pages show and the account tables hold, shared by the pages and
// the statements built from them.
namespace Tavrin::Objects::AccountText {

// Without leading and trailing spaces, tabs and line ends.
inline std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// A flag of the account tables: "true" in any case.
inline bool is_true(const std::string& value) { return Glib::ustring(value).lowercase() == "true"; }

} // namespace Tavrin::Objects::AccountText

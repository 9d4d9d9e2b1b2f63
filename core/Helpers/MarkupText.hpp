#pragma once

// Texts from the database or the user put into HTML or Markdown so that they read back as they
// are and can never add markup of their own.

#include <string>
#include <string_view>

namespace Tavrin::Verdane::Helpers::Markup {

// &, <, >, " and ' as character references: safe in text and in quoted attribute values.
void append_html(std::string& out, std::string_view text);
std::string html(std::string_view text);

// A Markdown table cell: "\" and "|" with a backslash before them, "&" and "<" as character
// references (so no text turns into a tag or an entity), and each line break (CR LF, LF or CR) as
// "<br>", so that the text stays one cell of one row.
void append_markdown(std::string& out, std::string_view text);
std::string markdown(std::string_view text);

} // namespace Tavrin::Verdane::Helpers::Markup

#pragma once

// Column lists and ENUM/SET member lists as SQL text. Designer fields hold them the way the
// server's catalogue gives them (`a`(10) DESC, `b` and 'x','it''s'), and people type them with
// or without quotes: both are read through the lexer, so a comma, quote or blank inside a quoted
// name or a literal never splits or cuts it.

#include "core/Foundation/Sql/Lexer.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::Foundation::Sql {

// The longest prefix an index column takes (bytes of an InnoDB key part).
inline constexpr std::uint32_t max_prefix_length = 3072;

struct ListColumn {
    std::string name;         // a column's name, or an expression's SQL as written
    std::uint32_t length = 0; // a prefix length; 0 for none
    std::string order;        // "ASC", "DESC" or ""
    bool expression = false;  // `name` is SQL ("(a + b)", "LEFT(a, 3)"), written as it is
    bool operator==(const ListColumn&) const = default;
};

// The entries of a list: "`a`(10) DESC, b ASC, `na,me`, (a + b) DESC". Each comma-separated piece
// is a name (a quoted name unquoted, else the piece as typed) or, when it holds a bracket, an
// expression kept as written; then an optional "(n)" and an optional ASC or DESC (any case, kept
// upper-case). A length that is no decimal in 0..max_prefix_length reads 0. Empty pieces give no
// entry.
std::vector<ListColumn> parse_column_list(std::string_view text);
// One piece without length or order, read as a name or an expression as above ("" gives "").
ListColumn parse_list_name(std::string_view text);
// A prefix length as typed: "" is 0 (none), a decimal in 0..max_prefix_length its value, anything
// else none.
std::optional<std::uint32_t> parse_prefix_length(std::string_view digits);
// `name` (an expression as written), then "(n)" when n > 0, then " ASC" or " DESC".
std::string write_list_column(const ListColumn& column);
// The entries written and joined by ", "; entries without a name are left out.
std::string write_column_list(const std::vector<ListColumn>& columns);
// Just the names of a list.
std::vector<std::string> column_names(std::string_view text);

// The value of a string literal ('it''s', 'a\\b'), read with backslash escapes as the server
// always prints them; "\%" and "\_" keep their backslash, as the server does.
std::string literal_value(std::string_view literal);

// The members of an ENUM or SET list ('a','it''s','x\\y'): each string literal read into its
// value (backslash escapes as the catalogue writes them). A bare word counts as a member as typed.
std::vector<std::string> parse_members(std::string_view text);
// The members as literals in the catalogue's backslash form, joined by ",". An empty member stays.
std::string write_members(const std::vector<std::string>& members);

} // namespace Tavrin::Verdane::Foundation::Sql

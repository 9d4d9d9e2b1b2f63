#pragma once

// One entry of an index's column list as SQL text: a name or expression, an optional prefix
// length and an optional sort order ("`title`(20) DESC", "`code`", "(a + b) ASC"). Index designers
// show the three parts apart and write them back as one entry.

#include <string>
#include <string_view>

namespace Tavrin::Verdane::Helpers::Sql {

struct IndexPart {
    std::string name;   // as written: a quoted identifier or an expression
    std::string length; // digits, "" for none
    std::string order;  // "ASC", "DESC" or ""
};

// The parts of an entry. The order is a trailing ASC or DESC word, the length a trailing "(digits)"
// before it; quoted names and expressions are kept whole (a quote's inside is never read as one).
IndexPart parse_index_part(std::string_view entry);

// The entry of the parts: name, "(length)" when given, " ORDER" when given.
std::string compose_index_part(const IndexPart& part);

// The bare column a name part names: the identifier inside a single quoted name ("`a``b`" gives
// "a`b"), a plain word as it is; "" for an expression.
std::string index_part_column(std::string_view name);

} // namespace Tavrin::Verdane::Helpers::Sql

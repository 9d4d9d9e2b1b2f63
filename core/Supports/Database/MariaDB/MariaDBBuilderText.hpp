#pragma once

// Text helpers the MariaDB builder's and adapter's files share.

#include "core/Helpers/SqlQuote.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Verdane::MetaModel {
class MetaObject;
}

namespace Tavrin::Verdane::Supports::Database::MariaDB {

// ASCII upper case.
std::string upper(std::string_view text);
// Without surrounding white space.
std::string strip(std::string_view text);
bool contains(std::string_view text, std::string_view part);
std::string join(const std::vector<std::string>& items, std::string_view separator);
// The database that holds the object: its schema, or its database when the schema is empty.
const std::string& database_of(const MetaModel::MetaObject& object);
// The attribute's value when the object has it.
const std::string* attribute(const MetaModel::MetaObject& object, const std::string& key);
// A body as one statement, without a closing ";": a compound statement or a single statement as
// it stands (so the server stores the body the metadata holds), several statements wrapped in
// BEGIN ... END.
std::string routine_body(std::string_view body);
// The text of a string literal the server printed ('it''s', 'a\\b', with backslash escapes as
// the server always writes them), without its quotes.
std::string unquote_literal(std::string_view literal);
// SQL the server printed (defaults, checks, generation expressions, view queries, partitioning),
// whose string literals are written with backslash escapes whatever the session's mode, with
// each literal written again for `escapes`; unchanged for Escapes::backslash.
std::string server_text(std::string_view sql, Helpers::Sql::Escapes escapes);
// An ENUM or SET member list as the server prints it ('a','it''s','g\\h'), each member written
// again for `escapes`.
std::string requote_members(std::string_view members, Helpers::Sql::Escapes escapes);
// A comma list split at its top-level commas, each item trimmed (commas inside parentheses,
// strings and quoted names stay); an empty list gives none.
std::vector<std::string> split_list(std::string_view list);
// Digits with at most one ".": a value that may stand in SQL unquoted.
bool is_plain_number(std::string_view text);

} // namespace Tavrin::Verdane::Supports::Database::MariaDB

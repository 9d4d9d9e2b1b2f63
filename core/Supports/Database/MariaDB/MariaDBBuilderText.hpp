#pragma once

// Text helpers the MariaDB builder's files share.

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
std::string join(const std::vector<std::string>& items, std::string_view separator);
// The database that holds the object: its schema, or its database when the schema is empty.
const std::string& database_of(const MetaModel::MetaObject& object);
// A body as one statement, without a closing ";": a compound statement or a single statement as
// it stands (so the server stores the body the metadata holds), several statements wrapped in
// BEGIN ... END.
std::string routine_body(std::string_view body);
// Digits with at most one ".": a value that may stand in SQL unquoted.
bool is_plain_number(std::string_view text);

} // namespace Tavrin::Verdane::Supports::Database::MariaDB

#pragma once

#include <glib-object.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Contracts::Database {

// What a generated statement does to the data or the structure.
enum class SqlAction : std::int32_t {
    Nothing = 0,
    Insert = 1,
    Update = 2,
    Delete = 3,
    Schema = 4,
    Feature = 5,
};

// The registered GLib enumeration "TavrinVerdaneContractsDatabaseSqlAction".
GType sql_action_get_type();

// The member's nick ("update" for Update); "" for a value that is not a member.
std::string to_string(SqlAction value);
std::optional<SqlAction> sql_action_from_string(std::string_view nick);

} // namespace Tavrin::Verdane::Contracts::Database

#pragma once

#include <glib-object.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Contracts::Database {

// The state of a connection's driver connection.
enum class DBStatus : std::int32_t {
    Unknown = 0, // new, never opened
    Closed = 1,  // closed by close()
    Opened = 2,  // the driver accepted the open
    Failed = 3,  // the driver's open or the version read failed
};

// The registered GLib enumeration "TavrinVerdaneContractsDatabaseDBStatus".
GType db_status_get_type();

// The member's nick ("opened" for Opened); "" for a value that is not a member.
std::string to_string(DBStatus value);
std::optional<DBStatus> db_status_from_string(std::string_view nick);

} // namespace Tavrin::Verdane::Contracts::Database

#pragma once

#include <glib.h>
#include <glib-object.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Exceptions {

// The database layer's declared error vocabulary. The connection operations report failures in the
// driver's domain ("MariaDB") or, from background calls, in "default"; these codes are public
// vocabulary for callers that need a code of their own.
enum class SQLError : std::int32_t {
    APP_ERROR_START = 0,
    CRYPTOGRAPHY = 1,
    MYSQL_ERROR_START = 10000,
    POSTGRESQL_ERROR_START = 20000,
    SQLITE_ERROR_START = 30000,
    UNKNOWN = 30001,
    ERROR = 30002,
    INTERNAL = 30003,
    ACCESS_DENIED = 30004,
    ABORTED = 30005,
    BUSY = 30006,
    LOCKED = 30007,
    NO_MEMORY = 30008,
    READ_ONLY = 30009,
    INTERRUPTED = 30010,
    IO = 30011,
    CORRUPT = 30012,
    NOT_FOUND = 30013,
    FULL = 30014,
    CAN_NOT_OPEN = 30015,
    PROTOCOL = 30016,
    EMPTY = 30017,
    SCHEMA = 30018,
    TOO_BIG = 30019,
    CONSTRAINT = 30020,
    MISMATCH = 30021,
    MISUSE = 30022,
    NOLFS = 30023,
    AUTH = 30024,
    FORMAT = 30025,
    RANGE = 30026,
    NOTADB = 30027,
    DATA_TYPE = 30028,
    THREAD = 30029,
    TRANSACTION = 30030,
    FEATURE_NOT_SUPPORTED = 30031,
    NO_SQL = 30032,
    MISSING_PARAMETER = 30033,
};

// The domain text of these errors, "tavrin-verdane-exceptions-sql-error-quark".
inline constexpr std::string_view sql_error_domain = "tavrin-verdane-exceptions-sql-error-quark";
GQuark sql_error_quark();

// The registered GLib enumeration "TavrinVerdaneExceptionsSQLError".
GType sql_error_get_type();

// The member's nick ("no-sql" for NO_SQL); "" for a value that is not a member.
std::string to_string(SQLError value);
std::optional<SQLError> sql_error_from_string(std::string_view nick);

} // namespace Tavrin::Verdane::Exceptions

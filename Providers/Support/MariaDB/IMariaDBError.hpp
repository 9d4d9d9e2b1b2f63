#pragma once

#include "Providers/Contract/Error.hpp"

typedef struct st_mysql MYSQL;

namespace Tavrin::Providers::Support {

// Errors of the client library in the "MariaDB" domain, with the library's error number.
class IMariaDBError {
public:
    static constexpr const char* domain = ErrorDomain::mariadb;

    // When `code` (the failed call's result, or -1 to report whatever is pending) is non-zero and
    // the library reports an error number for the handle, logs the option dump and throws that
    // error. Otherwise returns.
    static void raise_error(MYSQL* connection, long long code);
    // Logs the handle's options at warning level; no secret is part of it.
    static void dump(MYSQL* connection);
};

} // namespace Tavrin::Providers::Support

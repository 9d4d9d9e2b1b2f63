#pragma once

#include "Providers/Contract/LateLibrary.hpp"

#include <string>

namespace Tavrin::Providers::Support {

// The database client library this build was made against: "MariaDB Connector/C 3.3.20".
std::string client_library_version();

// The client library (and OpenSSL under it) is opened by the first connection, not with the
// program; its functions are called through LATE_MARIADB(name).
LateLibrary& client_library();

} // namespace Tavrin::Providers::Support

#define LATE_MARIADB(fn) TAVRIN_LATE_FUNCTION(::Tavrin::Providers::Support::client_library(), fn)

#pragma once

#include <string>

namespace Tavrin::Providers::Support {

// The database client library this build was made against: "MariaDB Connector/C 3.3.20".
std::string client_library_version();

} // namespace Tavrin::Providers::Support

#include "Providers/Support/MariaDB/ClientLibrary.hpp"

#include <mariadb_version.h>

namespace Tavrin::Providers::Support {

std::string client_library_version() { return "MariaDB Connector/C " MARIADB_PACKAGE_VERSION; }

} // namespace Tavrin::Providers::Support

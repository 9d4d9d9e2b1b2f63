/*
 * Reports the build-time client version and keeps one process-wide library object, created on the
 * first client_library() call.
 */
#include "Providers/Support/MariaDB/ClientLibrary.hpp"

#include <mariadb_version.h>

namespace Tavrin::Providers::Support {

std::string client_library_version() { return "MariaDB Connector/C " MARIADB_PACKAGE_VERSION; }

LateLibrary& client_library() {
    static LateLibrary library("libmariadb.so.3");
    return library;
}

} // namespace Tavrin::Providers::Support

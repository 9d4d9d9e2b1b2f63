#include "application/Business/ManagedConnection.hpp"

#include "core/Foundation/LoggingService.hpp"

#include <glib.h>

namespace Tavrin::Business {

void ManagedConnection::write_log(LogLevel level, const std::string& line) {
    using Verdane::Foundation::LoggingService;
    if (!LoggingService::get_manager()) {
        // Before logging has started the base class's fallback serves as well.
        MariaDBConnection::write_log(level, line);
        return;
    }
    LoggingService::log(level, log_key_, line);
}

} // namespace Tavrin::Business

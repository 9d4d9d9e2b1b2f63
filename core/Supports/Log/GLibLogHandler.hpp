#pragma once

#include "core/Supports/Log/LogHandlerBase.hpp"

namespace Tavrin::Verdane::Supports::Log {

// Forwards records to GLib's log (default domain): level 0 as a warning, 1 as a message, 2 as a
// debug message; other levels are dropped. Threshold and formatter are not used.
//
// A record raised while this thread is already forwarding one (a GLib log handler that feeds GLib's
// messages back into our logging) is dropped, so the two logs never chase each other.
class GLibLogHandler : public LogHandlerBase {
public:
    GLibLogHandler();

    void publish(LogLevel level, std::string_view server, std::string_view name, const LogMessage& message) override;
    void close() override {}
};

} // namespace Tavrin::Verdane::Supports::Log

#pragma once

#include "core/Contracts/Log/LogLevel.hpp"

#include <string>
#include <string_view>

namespace Tavrin::Verdane::Contracts::Log {

// Turns one record into the text of one log line. Formatters keep no state, so one instance may
// serve several handlers and threads at once.
class IFormatter {
public:
    virtual ~IFormatter() = default;

    // The complete line, ending with a line feed. `message` is the expanded message text, placed
    // verbatim.
    virtual std::string format(LogLevel level, std::string_view server, std::string_view name,
                               std::string_view message) const = 0;
};

} // namespace Tavrin::Verdane::Contracts::Log

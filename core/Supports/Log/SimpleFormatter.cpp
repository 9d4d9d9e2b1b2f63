/*
 * Builds a line from the time and message alone, dropping level, server and name; seconds and
 * milliseconds come from the same `usec`.
 */
#include "core/Supports/Log/SimpleFormatter.hpp"

namespace Tavrin::Verdane::Supports::Log {

std::string SimpleFormatter::format_at(std::int64_t usec, LogLevel, std::string_view, std::string_view,
                                       std::string_view message) const {
    std::string line = local_time(usec, "%H:%M:%S");
    line += '.';
    line += milliseconds(usec);
    line += ' ';
    line += message;
    line += '\n';
    return line;
}

} // namespace Tavrin::Verdane::Supports::Log

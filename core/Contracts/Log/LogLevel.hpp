#pragma once

#include <string>

namespace Tavrin::Verdane::Contracts::Log {

// Severity of a record. A smaller value is more severe: a handler writes a record when the record's
// level is at most the handler's threshold (compared as unsigned numbers).
enum class LogLevel : unsigned {
    RISKY = 0, // error, critical, warning
    PLAIN = 1, // message, info
    DEBUG = 2, // debug
};

// "risky", "plain", "debug"; a value outside the enumeration yields its decimal number.
std::string to_string(LogLevel level);
// The value as decimal text.
std::string to_number(LogLevel level);
// A colour name for display: "red", "blue", "green", and "black" for any other value.
std::string to_color(LogLevel level);

// True when a handler with `threshold` keeps a record of `level`.
constexpr bool passes(LogLevel level, LogLevel threshold) noexcept {
    return static_cast<unsigned>(level) <= static_cast<unsigned>(threshold);
}

} // namespace Tavrin::Verdane::Contracts::Log

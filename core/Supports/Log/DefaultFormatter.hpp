#pragma once

#include "core/Contracts/Log/IFormatter.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace Tavrin::Verdane::Supports::Log {

using Contracts::Log::LogLevel;

// "20260314 09:26:53.005 [server][name][PLAIN] message\n": the line of the main log files.
class DefaultFormatter : public Contracts::Log::IFormatter {
public:
    std::string format(LogLevel level, std::string_view server, std::string_view name,
                       std::string_view message) const override;

    // The line for a record stamped `usec` microseconds after the epoch (local time). Subclasses
    // change the line by overriding this and `get_level_name`.
    virtual std::string format_at(std::int64_t usec, LogLevel level, std::string_view server,
                                  std::string_view name, std::string_view message) const;
    // "RISKY", "PLAIN", "DEBUG"; any other value yields "".
    virtual std::string get_level_name(LogLevel level) const;

protected:
    // `layout` (strftime) of the local time at `usec`, and the millisecond field ("005").
    static std::string local_time(std::int64_t usec, const char* layout);
    static std::string milliseconds(std::int64_t usec);
};

} // namespace Tavrin::Verdane::Supports::Log

#pragma once

#include "core/Supports/Log/DefaultFormatter.hpp"

namespace Tavrin::Verdane::Supports::Log {

using Contracts::Log::LogLevel;

// For a terminal: labels padded to 12 characters, the level name in colour.
class ColorFormatter : public DefaultFormatter {
public:
    std::string format_at(std::int64_t usec, LogLevel level, std::string_view server, std::string_view name,
                          std::string_view message) const override;
    std::string get_level_name(LogLevel level) const override;
};

} // namespace Tavrin::Verdane::Supports::Log

#pragma once

#include "core/Supports/Log/DefaultFormatter.hpp"

namespace Tavrin::Verdane::Supports::Log {

using Contracts::Log::LogLevel;

// "09:26:53.005 message\n": the line of the per-connection logs.
class SimpleFormatter : public DefaultFormatter {
public:
    std::string format_at(std::int64_t usec, LogLevel level, std::string_view server, std::string_view name,
                          std::string_view message) const override;
};

} // namespace Tavrin::Verdane::Supports::Log

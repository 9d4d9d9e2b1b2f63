/*
 * Gives log severities their display text from one small table, with fallbacks for values outside
 * it.
 */
#include "core/Contracts/Log/LogLevel.hpp"

#include <array>

namespace Tavrin::Verdane::Contracts::Log {

namespace {

struct LevelInfo {
    const char* nick;
    const char* color;
};

// Indexed by the numeric level, so the rows must keep the enumeration's order.
constexpr std::array<LevelInfo, 3> kLevels{{
    {"risky", "red"},
    {"plain", "blue"},
    {"debug", "green"},
}};

const LevelInfo* info(LogLevel level) {
    // Being unsigned, one upper-bound check covers every out-of-range value.
    const auto i = static_cast<unsigned>(level);
    return i < kLevels.size() ? &kLevels[i] : nullptr;
}

} // namespace

std::string to_string(LogLevel level) {
    if (const auto* i = info(level)) return i->nick;
    return to_number(level);
}

std::string to_number(LogLevel level) { return std::to_string(static_cast<int>(level)); }

std::string to_color(LogLevel level) {
    if (const auto* i = info(level)) return i->color;
    return "black";
}

} // namespace Tavrin::Verdane::Contracts::Log

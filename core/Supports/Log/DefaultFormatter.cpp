/*
 * Turns a record into a line of text stamped with local time. format reads the clock once and
 * hands the microseconds to the virtual format_at, which joins the time, the labels, the level
 * name and the message. The helpers are static and hold no state, so subclasses reuse them with
 * another layout.
 */
#include "core/Supports/Log/DefaultFormatter.hpp"

#include <glib.h>

#include <cstdio>
#include <ctime>

namespace Tavrin::Verdane::Supports::Log {

std::string DefaultFormatter::local_time(std::int64_t usec, const char* layout) {
    // One clock reading serves both fields, so the milliseconds always belong to the printed second.
    std::int64_t secs = usec / G_USEC_PER_SEC;
    // Division truncates toward zero, so a time before the epoch is moved down to the second it
    // lies in: -5000 gives second -1, not 0.
    if (usec < 0 && usec % G_USEC_PER_SEC != 0) --secs;
    const std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    // The reentrant form fills our own tm, so threads that format at once do not share a buffer.
    localtime_r(&t, &tm);
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, layout, &tm);
    // strftime returns 0 when the result does not fit and leaves the buffer unspecified; using the
    // count then gives an empty string.
    return std::string(buf, n);
}

std::string DefaultFormatter::milliseconds(std::int64_t usec) {
    long long ms = (usec / 1000) % 1000;
    // Matches the lowered second above: -5000 gives -5, then 995.
    if (ms < 0) ms += 1000;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03lld", ms);
    return buf;
}

std::string DefaultFormatter::format(LogLevel level, std::string_view server, std::string_view name,
                                     std::string_view message) const {
    return format_at(g_get_real_time(), level, server, name, message);
}

std::string DefaultFormatter::format_at(std::int64_t usec, LogLevel level, std::string_view server,
                                        std::string_view name, std::string_view message) const {
    std::string line = local_time(usec, "%Y%m%d %H:%M:%S");
    line += '.';
    line += milliseconds(usec);
    line += " [";
    line += server;
    line += "][";
    line += name;
    line += "][";
    line += get_level_name(level);
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

std::string DefaultFormatter::get_level_name(LogLevel level) const {
    switch (level) {
    case LogLevel::RISKY: return "RISKY";
    case LogLevel::PLAIN: return "PLAIN";
    case LogLevel::DEBUG: return "DEBUG";
    }
    return {};
}

} // namespace Tavrin::Verdane::Supports::Log

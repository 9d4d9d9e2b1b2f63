/*
 * Builds a one-line record for a terminal, using the time helpers inherited from DefaultFormatter.
 * The inherited format supplies the clock reading and reaches format_at here, which pads the
 * labels and colours the level, so columns line up.
 */
#include "core/Supports/Log/ColorFormatter.hpp"

namespace Tavrin::Verdane::Supports::Log {

namespace {

// Counts bytes and never cuts: a longer text is returned whole and pushes the rest of the line
// right.
std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    if (out.size() < width) out.append(width - out.size(), ' ');
    return out;
}

} // namespace

std::string ColorFormatter::format_at(std::int64_t usec, LogLevel level, std::string_view server,
                                      std::string_view name, std::string_view message) const {
    std::string line = local_time(usec, "%H:%M:%S");
    line += '.';
    line += milliseconds(usec);
    line += " [";
    line += padded(server, 12);
    line += "][";
    line += padded(name, 12);
    line += "][";
    // The width includes 12 bytes of escape codes: a coloured "RISKY" is 17 bytes, gets 3 blanks
    // and shows as 8 columns.
    line += padded(get_level_name(level), 20);
    line += "] ";
    line += message;
    line += '\n';
    return line;
}

std::string ColorFormatter::get_level_name(LogLevel level) const {
    // Bold white remains for a level outside the three cases, whose name is empty.
    const char* color = "\033[1;37m";
    switch (level) {
    case LogLevel::RISKY: color = "\033[1;31m"; break;
    case LogLevel::PLAIN: color = "\033[1;34m"; break;
    case LogLevel::DEBUG: color = "\033[1;32m"; break;
    }
    return color + DefaultFormatter::get_level_name(level) + "\033[00m";
}

} // namespace Tavrin::Verdane::Supports::Log

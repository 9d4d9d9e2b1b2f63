#pragma once

// The current local time and time spans as text. Spans are microseconds; "now" is read once per
// call, so the seconds and the milliseconds of a stamp come from the same instant.

#include <glibmm/datetime.h>

#include <cstdint>
#include <string>

namespace Tavrin::Verdane::Helpers {

class DateTimeHelper {
public:
    DateTimeHelper() = delete;

    // Now, in a GLib date-time format.
    static std::string datetime_as_string(const std::string& format);
    // Now in format, ".", then ms_format applied to the milliseconds of the second. ms_format must
    // hold exactly one integer conversion for a long long ("%03lli"); any other gives "".
    static std::string datetime_as_string_ms(const std::string& format, const std::string& ms_format);

    static std::string datetime_as_normal();   // %Y-%m-%d %H:%M:%S
    static std::string datetime_as_compact();  // %Y%m%d%H%M%S
    static std::string datetime_as_iso8601();  // %Y-%m-%dT%H:%M:%S
    static std::string datetime_with_ms_normal();
    static std::string datetime_with_ms_compact();
    static std::string datetime_with_ms_iso8601();

    // hh:mm:ss, the hours not wrapped at 24.
    static std::string format_time_span(std::int64_t span);
    // hh:mm:ss.mmm
    static std::string format_time_span_micro(std::int64_t span);
    // "1H 2M 3S 4ms", "2M 3S 4ms", "3S 4ms" or "4ms", translated.
    static std::string format_time_span_unit(std::int64_t span);

    // The stamp functions for a given instant rather than now.
    static std::string format_with_ms(const Glib::DateTime& at, const std::string& format,
                                      const std::string& ms_format);
};

} // namespace Tavrin::Verdane::Helpers

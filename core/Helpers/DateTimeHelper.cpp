/*
 * Turns the current local time, a given instant or a span in microseconds into text. The stamp
 * functions pass a GLib format to one of two small helpers, and those with milliseconds all end in
 * format_with_ms. The span functions first cut the span into hours, minutes, seconds and
 * milliseconds, then print the parts through a shared printf wrapper. Nothing is kept between
 * calls.
 */
#include "core/Helpers/DateTimeHelper.hpp"

#include <glib.h>

#include <cstdio>
#include <cstring>

namespace Tavrin::Verdane::Helpers {

namespace {

constexpr std::int64_t usec_per_hour = 3'600'000'000LL;
constexpr std::int64_t usec_per_minute = 60'000'000LL;
constexpr std::int64_t usec_per_second = 1'000'000LL;

const char* text_domain = "tavrin";

struct Span {
    long long hours, minutes, seconds, millis;
};

// Negative spans (no caller makes them) show with the magnitude of each part.
Span split(std::int64_t span) {
    // Negating in unsigned arithmetic keeps the smallest 64-bit value from overflowing. A span of
    // 3,723,004,000 gives 1 hour, 2 minutes, 3 seconds and 4 milliseconds; microseconds below a
    // full millisecond are dropped.
    std::uint64_t u = span < 0 ? 0ULL - static_cast<std::uint64_t>(span) : static_cast<std::uint64_t>(span);
    return {static_cast<long long>(u / usec_per_hour), static_cast<long long>((u % usec_per_hour) / usec_per_minute),
            static_cast<long long>((u % usec_per_minute) / usec_per_second),
            static_cast<long long>((u % usec_per_second) / 1000)};
}

// Whether fmt has exactly one conversion and it takes a long long ("%03lli", "%lld", "%llx").
bool is_one_long_long_format(const std::string& fmt) {
    int conversions = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') continue;
        // A doubled percent sign prints one percent sign and takes no argument, so it is not
        // counted.
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < fmt.size() && std::strchr("-+ #0", fmt[j])) ++j;
        while (j < fmt.size() && g_ascii_isdigit(fmt[j])) ++j;
        // After flags and width only "ll" may follow, so a precision or a "*" width, which would
        // take an argument of its own, is refused. For a lone "%" at the end, j equals the size,
        // which compare accepts as an empty rest, and the result is false.
        if (fmt.compare(j, 2, "ll") != 0) return false;
        j += 2;
        if (j >= fmt.size() || !std::strchr("diouxX", fmt[j])) return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

template <class... Args>
std::string printf_text(const char* fmt, Args... args) {
    // A span's text fits the buffer; a translated format may need more.
    char buffer[64];
    // snprintf returns the full length even when the buffer is too small, so n tells whether the
    // text was cut.
    const int n = std::snprintf(buffer, sizeof buffer, fmt, args...);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<size_t>(n));
    // The second pass needs one more byte for the terminating zero, which the resize then takes
    // off.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), fmt, args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string now_as(const char* format) {
    return Glib::DateTime::create_now_local().format(format);
}

std::string now_with_ms(const char* format) {
    return DateTimeHelper::format_with_ms(Glib::DateTime::create_now_local(), format, "%03lli");
}

} // namespace

std::string DateTimeHelper::format_with_ms(const Glib::DateTime& at, const std::string& format,
                                           const std::string& ms_format) {
    // The format reaches snprintf with a single long long argument, so its shape has to be checked
    // before it is used.
    if (!is_one_long_long_format(ms_format)) return {};
    // Integer division truncates: 123,999 microseconds give 123, so the value stays within 0 to
    // 999.
    long long ms = at.get_microsecond() / 1000;
    return at.format(format) + "." + printf_text(ms_format.c_str(), ms);
}

std::string DateTimeHelper::datetime_as_string(const std::string& format) {
    return now_as(format.c_str());
}

std::string DateTimeHelper::datetime_as_string_ms(const std::string& format, const std::string& ms_format) {
    return format_with_ms(Glib::DateTime::create_now_local(), format, ms_format);
}

std::string DateTimeHelper::datetime_as_normal() { return now_as("%Y-%m-%d %H:%M:%S"); }
std::string DateTimeHelper::datetime_as_compact() { return now_as("%Y%m%d%H%M%S"); }
std::string DateTimeHelper::datetime_as_iso8601() { return now_as("%Y-%m-%dT%H:%M:%S"); }
std::string DateTimeHelper::datetime_with_ms_normal() { return now_with_ms("%Y-%m-%d %H:%M:%S"); }
std::string DateTimeHelper::datetime_with_ms_compact() { return now_with_ms("%Y%m%d%H%M%S"); }
std::string DateTimeHelper::datetime_with_ms_iso8601() { return now_with_ms("%Y-%m-%dT%H:%M:%S"); }

std::string DateTimeHelper::format_time_span(std::int64_t span) {
    Span s = split(span);
    return printf_text("%02lli:%02lli:%02lli", s.hours, s.minutes, s.seconds);
}

std::string DateTimeHelper::format_time_span_micro(std::int64_t span) {
    Span s = split(span);
    return printf_text("%02lli:%02lli:%02lli.%03lli", s.hours, s.minutes, s.seconds, s.millis);
}

std::string DateTimeHelper::format_time_span_unit(std::int64_t span) {
    Span s = split(span);
    // The largest unit is tested first, so leading units that would be zero are left out:
    // 1,500,000 gives "1S 500ms" and 999,999 gives "999ms". A translation has to take the same
    // long long arguments as the text it replaces.
    if (span >= usec_per_hour)
        return printf_text(g_dgettext(text_domain, "%lliH %lliM %lliS %llims"), s.hours, s.minutes, s.seconds, s.millis);
    if (span >= usec_per_minute)
        return printf_text(g_dgettext(text_domain, "%lliM %lliS %llims"), s.minutes, s.seconds, s.millis);
    if (span < usec_per_second)
        return printf_text(g_dgettext(text_domain, "%llims"), static_cast<long long>(span / 1000));
    return printf_text(g_dgettext(text_domain, "%lliS %llims"), s.seconds, s.millis);
}

} // namespace Tavrin::Verdane::Helpers

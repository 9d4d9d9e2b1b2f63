/*
 * Checks the text forms of time spans, of one fixed moment with milliseconds, and of the current
 * time. The fixed moment allows exact strings to be compared, while results read from the clock
 * can only be checked for their shape.
 */
#include "core/Helpers/DateTimeHelper.hpp"

#include <glibmm/timezone.h>
#include <gtest/gtest.h>

#include <regex>

using Tavrin::Verdane::Helpers::DateTimeHelper;

TEST(DateTimeHelper, Spans) {
    struct Case { std::int64_t span; const char* plain; const char* micro; const char* unit; };
    // Spans count microseconds: 3'723'000'000 is 3723 seconds, hence 01:02:03. Hours do not roll
    // over into days, and fractions are cut, not rounded, so 3'599'999'999 stays at 00:59:59.999.
    // The unit form starts at the largest nonzero unit and keeps the zero units below it.
    const Case cases[] = {
        {0, "00:00:00", "00:00:00.000", "0ms"},
        {999'999, "00:00:00", "00:00:00.999", "999ms"},
        {1'000'000, "00:00:01", "00:00:01.000", "1S 0ms"},
        {1'500'000, "00:00:01", "00:00:01.500", "1S 500ms"},
        {61'500'000, "00:01:01", "00:01:01.500", "1M 1S 500ms"},
        {3'600'000'000, "01:00:00", "01:00:00.000", "1H 0M 0S 0ms"},
        {3'723'000'000, "01:02:03", "01:02:03.000", "1H 2M 3S 0ms"},
        {108'000'000'000, "30:00:00", "30:00:00.000", "30H 0M 0S 0ms"},
        {3'599'999'999, "00:59:59", "00:59:59.999", "59M 59S 999ms"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeHelper::format_time_span(c.span), c.plain) << c.span;
        EXPECT_EQ(DateTimeHelper::format_time_span_micro(c.span), c.micro) << c.span;
        EXPECT_EQ(DateTimeHelper::format_time_span_unit(c.span), c.unit) << c.span;
    }
}

TEST(DateTimeHelper, StampsWithMilliseconds) {
    auto at = Glib::DateTime::create(Glib::TimeZone::create_utc(), 2024, 3, 5, 14, 3, 27.009);
    EXPECT_EQ(DateTimeHelper::format_with_ms(at, "%Y-%m-%d %H:%M:%S", "%03lli"), "2024-03-05 14:03:27.009");
    // The padding comes from the caller's format: 9 ms reads 009 with %03lli and a bare 9 with
    // %lli.
    EXPECT_EQ(DateTimeHelper::format_with_ms(at, "%H:%M:%S", "%lli"), "14:03:27.9");
    // Only a single long long conversion is accepted as the millisecond format.
    for (const char* bad : {"%s", "%d", "%lli%lli", "", "ms", "%n"})
        EXPECT_EQ(DateTimeHelper::format_with_ms(at, "%H", bad), "") << bad;
    // A doubled percent sign is literal text, so one conversion remains and the format is
    // accepted.
    EXPECT_EQ(DateTimeHelper::format_with_ms(at, "%H", "%%%03lli"), "14.%009");
}

TEST(DateTimeHelper, NowInEachForm) {
    struct Case { std::string text; const char* pattern; };
    const Case cases[] = {
        {DateTimeHelper::datetime_as_normal(), R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"},
        {DateTimeHelper::datetime_as_compact(), R"(\d{14})"},
        {DateTimeHelper::datetime_as_iso8601(), R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)"},
        {DateTimeHelper::datetime_with_ms_normal(), R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})"},
        {DateTimeHelper::datetime_with_ms_compact(), R"(\d{14}\.\d{3})"},
        {DateTimeHelper::datetime_with_ms_iso8601(), R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3})"},
        {DateTimeHelper::datetime_as_string_ms("%H:%M:%S", "%03lli"), R"(\d\d:\d\d:\d\d\.\d{3})"},
        {DateTimeHelper::datetime_as_string("%Y"), R"(\d{4})"},
    };
    for (const auto& c : cases) EXPECT_TRUE(std::regex_match(c.text, std::regex(c.pattern))) << c.text;
}

/*
 * Reads, checks, splits and prints wall-clock dates and times for ValueDateTime, ValueDate and
 * ValueTime. Text runs through a Cursor, on which read_date, read_clock and read_zone work in that
 * order, and ends as a DateTimeFields. The constructors of ValueDate and ValueTime pass such
 * fields through date_part or time_part, which blank the other half. Output goes through date_text
 * and time_text, while GLib objects are made from fields only when valid_calendar accepts the
 * date, as zero dates have no counterpart there.
 */
#include "Providers/Contract/ValueDateTime.hpp"

#include "Providers/Contract/ValueDate.hpp"
#include "Providers/Contract/ValueText.hpp"
#include "Providers/Contract/ValueTime.hpp"

#include <glibmm/value.h>

#include <cmath>

namespace Tavrin::Providers::Contract {

namespace {

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; valid_calendar tests that first. February of
// 2024 has 29 days, that of 1900 has 28, since a century year is a leap year only when 400 divides
// it.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

bool valid_calendar(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month);
}

// Digits are taken from the low end into buf and written out backwards after the padding. The
// value 7 at width 2 gives "07"; a value wider than the width is written whole, so hour 838 at
// width 2 stays "838".
void put_digits(std::string& out, unsigned value, int width) {
    char buf[12];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i) out += '0';
    while (n > 0) out += buf[--n];
}

// A left-to-right reader over the text of a date or time.
class Cursor {
public:
    explicit Cursor(std::string_view text) : s_(text) {}

    bool done() const { return i_ == s_.size(); }
    bool eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
        return false;
    }
    bool eat_any(std::string_view chars) {
        if (i_ < s_.size() && chars.find(s_[i_]) != std::string_view::npos) return ++i_, true;
        return false;
    }
    // Between `min` and `max` decimal digits; their count goes to `count` when asked.
    std::optional<unsigned> digits(int min, int max, int* count = nullptr) {
        // Stops at max digits even when more follow, and leaves those for the next read. Digits
        // taken before a failure are not given back.
        unsigned value = 0;
        int n = 0;
        while (n < max && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
            value = value * 10 + static_cast<unsigned>(s_[i_] - '0');
            ++i_, ++n;
        }
        if (n < min) return std::nullopt;
        if (count) *count = n;
        return value;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// Checks ranges but not the length of the month: month 0, day 0 and 2023-02-31 all read, and
// is_calendar_date tells them apart later. The fields are written only after all three parts have
// read, so a failure leaves f as it was.
bool read_date(Cursor& c, DateTimeFields& f) {
    auto y = c.digits(4, 4);
    if (!y || !c.eat('-')) return false;
    auto m = c.digits(1, 2);
    if (!m || *m > 12 || !c.eat('-')) return false;
    auto d = c.digits(1, 2);
    if (!d || *d > 31) return false;
    f.year = static_cast<std::int32_t>(*y);
    f.month = static_cast<std::uint8_t>(*m);
    f.day = static_cast<std::uint8_t>(*d);
    return true;
}

// "H:MM[:SS[.f]]" with at most `max_hour` hours.
bool read_clock(Cursor& c, DateTimeFields& f, unsigned max_hour, int hour_digits) {
    auto h = c.digits(1, hour_digits);
    if (!h || *h > max_hour || !c.eat(':')) return false;
    auto m = c.digits(2, 2);
    if (!m || *m > 59) return false;
    unsigned s = 0;
    unsigned micro = 0;
    int digits = 0;
    if (c.eat(':')) {
        auto sec = c.digits(2, 2);
        if (!sec || *sec > 59) return false;
        s = *sec;
        if (c.eat('.')) {
            auto frac = c.digits(1, 6, &digits);
            if (!frac) return false;
            micro = *frac;
            // Scales the digits read to microseconds: ".25" gives 25 with two digits, and four
            // multiplications make it 250000.
            for (int i = digits; i < 6; ++i) micro *= 10;
        }
    }
    f.hour = static_cast<std::uint16_t>(*h);
    f.minute = static_cast<std::uint8_t>(*m);
    f.second = static_cast<std::uint8_t>(s);
    f.microsecond = micro;
    f.fraction_digits = static_cast<std::uint8_t>(digits);
    return true;
}

// "Z" or "+HH[[:]MM]"; the offset is read and dropped.
bool read_zone(Cursor& c) {
    if (c.eat_any("Zz")) return true;
    if (!c.eat_any("+-")) return false;
    if (!c.digits(2, 2)) return false;
    c.eat(':');
    c.digits(2, 2);
    return true;
}

// A date alone is complete and gets 00:00:00. After a separator the clock must read, and whatever
// follows it must be a zone that ends the text.
std::optional<DateTimeFields> parse_datetime_text(std::string_view text) {
    Cursor c(ValueText::trim(text));
    DateTimeFields f;
    if (!read_date(c, f)) return std::nullopt;
    if (c.done()) return f;
    if (!c.eat_any(" Tt") || !read_clock(c, f, 23, 2)) return std::nullopt;
    if (!c.done() && !read_zone(c)) return std::nullopt;
    if (!c.done()) return std::nullopt;
    return f;
}

// Leaves microsecond and fraction_digits at 0, so the current time is held in whole seconds.
DateTimeFields from_glib(GDateTime* dt) {
    DateTimeFields f;
    f.year = g_date_time_get_year(dt);
    f.month = static_cast<std::uint8_t>(g_date_time_get_month(dt));
    f.day = static_cast<std::uint8_t>(g_date_time_get_day_of_month(dt));
    f.hour = static_cast<std::uint16_t>(g_date_time_get_hour(dt));
    f.minute = static_cast<std::uint8_t>(g_date_time_get_minute(dt));
    f.second = static_cast<std::uint8_t>(g_date_time_get_second(dt));
    return f;
}

// False for times such as -00:30:00 or 25:00:00, which the GLib date-time constructors cannot
// take.
bool is_time_of_day(const DateTimeFields& f) { return !f.negative && f.hour < 24; }

} // namespace

// ---- DateTimeFields -----------------------------------------------------------------------------

std::string DateTimeFields::date_text() const {
    std::string out;
    out.reserve(10);
    put_digits(out, static_cast<unsigned>(year), 4);
    out += '-';
    put_digits(out, month, 2);
    out += '-';
    put_digits(out, day, 2);
    return out;
}

std::string DateTimeFields::time_text() const {
    std::string out;
    out.reserve(16);
    if (negative) out += '-';
    put_digits(out, hour, 2);
    out += ':';
    put_digits(out, minute, 2);
    out += ':';
    put_digits(out, second, 2);
    // The microseconds are padded to six digits before the cut, which keeps leading zeros: 5000
    // with three fraction digits becomes "005000" and then ".005".
    if (fraction_digits > 0) {
        std::string frac;
        put_digits(frac, microsecond, 6);
        out += '.';
        out.append(frac, 0, fraction_digits);
    }
    return out;
}

bool DateTimeFields::is_calendar_date() const { return valid_calendar(year, month, day); }

// ---- ValueDateTime ------------------------------------------------------------------------------

DateTimeFields ValueDateTime::now(bool local) {
    GDateTime* dt = local ? g_date_time_new_now_local() : g_date_time_new_now_utc();
    DateTimeFields f = from_glib(dt);
    g_date_time_unref(dt);
    return f;
}

ValueDateTime::ValueDateTime() : fields_(now(true)) {}

std::optional<DateTimeFields> ValueDateTime::parse(std::string_view text) { return parse_datetime_text(text); }

std::shared_ptr<ValueDateTime> ValueDateTime::iso8601(std::string_view text) {
    return std::make_shared<ValueDateTime>(parse(text).value_or(DateTimeFields{}));
}

std::shared_ptr<ValueDateTime> ValueDateTime::utc(int year, int month, int day, int hour, int minute,
                                                  int second) {
    // The checks come before the casts to narrower types, where month 257 would turn into 1. Zero
    // dates are refused too, since valid_calendar starts at year 1.
    if (!valid_calendar(year, month, day) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return std::make_shared<ValueDateTime>(std::nullopt);
    DateTimeFields f;
    f.year = year;
    f.month = static_cast<std::uint8_t>(month);
    f.day = static_cast<std::uint8_t>(day);
    f.hour = static_cast<std::uint16_t>(hour);
    f.minute = static_cast<std::uint8_t>(minute);
    f.second = static_cast<std::uint8_t>(second);
    return std::make_shared<ValueDateTime>(f);
}

void ValueDateTime::set_itsvalue(std::optional<DateTimeFields> fields) {
    fields_ = std::move(fields);
    notify("itsvalue");
}

std::string ValueDateTime::format(std::string_view format) const {
    if (!fields_) return {};
    const auto& f = *fields_;
    std::string fmt(format);
    if (f.is_calendar_date() && is_time_of_day(f)) {
        // UTC has no daylight-saving changes, so the wall-clock time is taken as it stands. The
        // object is used only for printing and then released.
        GDateTime* dt = g_date_time_new_utc(f.year, f.month, f.day, f.hour, f.minute,
                                            f.second + f.microsecond / 1e6);
        char* text = dt ? g_date_time_format(dt, fmt.c_str()) : nullptr;
        std::string out = text ? text : "";
        g_free(text);
        if (dt) g_date_time_unref(dt);
        return out;
    }
    // No calendar holds zero dates and long times: the numeric fields are written by hand.
    std::string out;
    // Hour 25 and minute 0 with "%H:%M" give "25:00". A lone % at the end and codes without a
    // case, such as %j, are copied unchanged.
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%' || i + 1 == fmt.size()) {
            out += fmt[i];
            continue;
        }
        switch (fmt[++i]) {
        case 'Y': put_digits(out, static_cast<unsigned>(f.year), 4); break;
        case 'm': put_digits(out, f.month, 2); break;
        case 'd': put_digits(out, f.day, 2); break;
        case 'H': put_digits(out, f.hour, 2); break;
        case 'M': put_digits(out, f.minute, 2); break;
        case 'S': put_digits(out, f.second, 2); break;
        case 'f': put_digits(out, f.microsecond, 6); break;
        case '%': out += '%'; break;
        default: out += '%', out += fmt[i];
        }
    }
    return out;
}

std::string ValueDateTime::to_string() const {
    if (!fields_) return {};
    return fields_->date_text() + ' ' + fields_->time_text();
}

Glib::ValueBase ValueDateTime::to_value() const {
    Glib::ValueBase value;
    value.init(G_TYPE_DATE_TIME);
    if (fields_ && fields_->is_calendar_date() && is_time_of_day(*fields_)) {
        const auto& f = *fields_;
        GDateTime* dt = g_date_time_new_local(f.year, f.month, f.day, f.hour, f.minute, f.second);
        // The value takes over the reference to dt, so there is no unref here.
        if (dt) g_value_take_boxed(value.gobj(), dt);
    }
    return value;
}

// ---- ValueDate ----------------------------------------------------------------------------------

namespace {

// Starts from fresh fields instead of clearing the old ones, so sign, clock and fraction digits go
// back to their defaults, and the fields of two moments on one day compare equal. An absent
// payload stays absent.
std::optional<DateTimeFields> date_part(std::optional<DateTimeFields> f) {
    if (f) {
        DateTimeFields d;
        d.year = f->year;
        d.month = f->month;
        d.day = f->day;
        return d;
    }
    return f;
}

std::optional<DateTimeFields> time_part(std::optional<DateTimeFields> f) {
    if (f) {
        f->year = 0;
        f->month = 0;
        f->day = 0;
        // Drops the sign of a zero time, so "-00:00:00" is held and printed as "00:00:00".
        if (f->hour == 0 && f->minute == 0 && f->second == 0 && f->microsecond == 0) f->negative = false;
    }
    return f;
}

} // namespace

ValueDate::ValueDate() : ValueDateTime(date_part(now(true))) {}

ValueDate::ValueDate(std::optional<DateTimeFields> fields) : ValueDateTime(date_part(std::move(fields))) {}

// The whole text must read, although the time is dropped: "2024-05-01 99:00" gives nothing.
std::optional<DateTimeFields> ValueDate::parse(std::string_view text) { return date_part(parse_datetime_text(text)); }

std::shared_ptr<ValueDate> ValueDate::dmy(int year, int month, int day) {
    // Has to come before valid_calendar, which refuses year 0.
    if (year == 0 && month == 0 && day == 0) return std::make_shared<ValueDate>(DateTimeFields{});
    if (!valid_calendar(year, month, day)) return std::make_shared<ValueDate>(std::nullopt);
    DateTimeFields f;
    f.year = year;
    f.month = static_cast<std::uint8_t>(month);
    f.day = static_cast<std::uint8_t>(day);
    return std::make_shared<ValueDate>(f);
}

std::shared_ptr<ValueDate> ValueDate::iso8601(std::string_view text) { return std::make_shared<ValueDate>(parse(text)); }

std::string ValueDate::to_string() const {
    const auto& f = get_itsvalue();
    return f ? f->date_text() : std::string();
}

Glib::ValueBase ValueDate::to_value() const {
    Glib::ValueBase value;
    value.init(G_TYPE_DATE);
    const auto& f = get_itsvalue();
    // g_date_new_dmy must be given a real date, hence the check; the value then owns the new
    // GDate.
    if (f && f->is_calendar_date())
        g_value_take_boxed(value.gobj(), g_date_new_dmy(static_cast<GDateDay>(f->day),
                                                        static_cast<GDateMonth>(f->month),
                                                        static_cast<GDateYear>(f->year)));
    return value;
}

// ---- ValueTime ----------------------------------------------------------------------------------

ValueTime::ValueTime() : ValueDateTime(time_part(now(true))) {}

ValueTime::ValueTime(Utc) : ValueDateTime(time_part(now(false))) {}

ValueTime::ValueTime(std::optional<DateTimeFields> fields) : ValueDateTime(time_part(std::move(fields))) {}

std::optional<DateTimeFields> ValueTime::parse(std::string_view text) {
    // A clock is tried first, with an optional sign and up to 838 hours. For "2024-05-01 12:30" it
    // takes "202", finds no colon and fails; the date-time reader then starts again from the
    // beginning with its own Cursor, and time_part zeroes the date.
    auto trimmed = ValueText::trim(text);
    Cursor c(trimmed);
    DateTimeFields f;
    f.negative = c.eat('-');
    if (read_clock(c, f, 838, 3) && c.done()) return time_part(f);
    return time_part(parse_datetime_text(trimmed));
}

std::shared_ptr<ValueTime> ValueTime::hms(int hour, int minute, double seconds) {
    // The seconds test is written as a negation so that NaN, which fails both comparisons, is
    // refused as well.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || !(seconds >= 0 && seconds < 60))
        return std::make_shared<ValueTime>(std::nullopt);
    DateTimeFields f;
    f.hour = static_cast<std::uint16_t>(hour);
    f.minute = static_cast<std::uint8_t>(minute);
    double whole = std::floor(seconds);
    f.second = static_cast<std::uint8_t>(whole);
    // Rounding can reach a full second: 59.9999999 leaves 0.9999999, which rounds to 1000000 and
    // is cut to 999999 rather than carried into the next minute.
    f.microsecond = static_cast<std::uint32_t>(std::min(999999.0, std::round((seconds - whole) * 1e6)));
    return std::make_shared<ValueTime>(f);
}

std::string ValueTime::to_string() const {
    const auto& f = get_itsvalue();
    return f ? f->time_text() : std::string();
}

} // namespace Tavrin::Providers::Contract

/*
 * Presents one result set as a forward-only cursor: the constructor caches the column metadata and
 * mapped types, read() moves to the next row and its field lengths, and the getters convert the
 * current row's bytes on request. Number and date getters go through field(), which logs a
 * critical message when there is nothing to convert; text, binary and generic getters go through
 * get_raw(), which stays silent. Both return views into the client library's row, so a value must
 * be copied before the next read(). Outside a row the getters fall back to zero, empty or null
 * values.
 */
#include "Providers/Support/MariaDB/MariaDBReader.hpp"

#include "Providers/Support/MariaDB/IMariaDBError.hpp"
#include "Providers/Support/MariaDB/IMariaDBType.hpp"

#include "Providers/Support/MariaDB/ClientLibrary.hpp"

#include <glib.h>
#include <mysql.h>

#include <charconv>
#include <cstdio>
#include <limits>

namespace Tavrin::Providers::Support {

using Contract::DataType;

namespace {

// "YYYY-MM-DD", "HH:MM:SS" and an optional fraction, read strictly; the server sends no other form.
bool read_digits(std::string_view& s, std::size_t n, int& out) {
    // A failure leaves both s and out untouched. On success the digits are cut off the front: n =
    // 4 on "2024-05-01" gives 2024 and leaves "-05-01" for the next call.
    if (s.size() < n) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    s.remove_prefix(n);
    return true;
}

bool read_char(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// Checks the form only, so "2024-13-40" passes here and the callers test the ranges. Whatever
// follows the date stays in s, and after a failure s may be partly consumed.
bool read_date(std::string_view& s, int& y, int& m, int& d) {
    return read_digits(s, 4, y) && read_char(s, '-') && read_digits(s, 2, m) && read_char(s, '-') &&
           read_digits(s, 2, d);
}

// Needs exactly two hour digits, so "100:00:00" fails at its third character and a negative time
// at its sign. Text after the seconds stays in s for the caller to judge.
bool read_time(std::string_view& s, int& h, int& mi, double& sec) {
    int whole;
    if (!(read_digits(s, 2, h) && read_char(s, ':') && read_digits(s, 2, mi) && read_char(s, ':') &&
          read_digits(s, 2, whole)))
        return false;
    sec = whole;
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        // Each digit counts a tenth of the one before: "56.25" becomes 56 + 2 * 0.1 + 5 * 0.01.
        double scale = 0.1;
        std::size_t n = 0;
        while (!s.empty() && s.front() >= '0' && s.front() <= '9') {
            sec += (s.front() - '0') * scale;
            scale /= 10;
            s.remove_prefix(1);
            ++n;
        }
        // A point with no digit after it is malformed.
        if (n == 0) return false;
    }
    return true;
}

// Wall-clock fields in a UTC date-time; null for the zero date-time and for what does not read.
Glib::DateTime utc(int y, int m, int d, int h, int mi, double sec) {
    // No test for negative fields is needed, since read_digits() accepts no sign. A day the month
    // lacks, such as 30 February, passes this line and is refused by GLib, which also gives a null
    // date-time.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec >= 60) return {};
    return Glib::DateTime::create_utc(y, m, d, h, mi, sec);
}

// Wants a date, one separator and a time with nothing behind it: a bare date or a trailing "Z"
// gives a null date-time.
Glib::DateTime parse_datetime(std::string_view s) {
    int y, m, d, h, mi;
    double sec;
    if (!read_date(s, y, m, d)) return {};
    if (s.empty() || (s.front() != ' ' && s.front() != 'T' && s.front() != 't')) return {};
    s.remove_prefix(1);
    if (!read_time(s, h, mi, sec) || !s.empty()) return {};
    return utc(y, m, d, h, mi, sec);
}

} // namespace

// A null result makes a reader that has no columns and is already at its end, so read() never
// reaches the library with a null pointer. The field array belongs to the result and must not be
// used after the result is freed.
MariaDBReader::MariaDBReader(MYSQL_RES* result, bool owns_result, MYSQL* streaming)
    : result_(result), owns_(owns_result), streaming_(streaming) {
    fields_ = result_ ? LATE_MARIADB(mysql_fetch_fields)(result_) : nullptr;
    count_ = result_ ? LATE_MARIADB(mysql_num_fields)(result_) : 0;
    types_.reserve(count_);
    for (unsigned i = 0; i < count_; ++i) types_.push_back(IMariaDBType::map_field(fields_[i]));
    if (!result_) done_ = true;
}

MariaDBReader::~MariaDBReader() {
    if (owns_ && result_) LATE_MARIADB(mysql_free_result)(result_);
}

// Must return true before any field can be read; at the end row_ is null, which the getters test.
bool MariaDBReader::read() {
    if (done_) return false;
    row_ = LATE_MARIADB(mysql_fetch_row)(result_);
    if (!row_) {
        // Set before the error below can be raised, so a further read() returns false instead of
        // fetching from a failed stream.
        done_ = true;
        lengths_ = nullptr;
        // A streamed result also ends this way when the connection failed midway.
        if (streaming_) IMariaDBError::raise_error(streaming_, -1);
        return false;
    }
    // The lengths hold for this row only and are needed because a value may contain zero bytes.
    lengths_ = LATE_MARIADB(mysql_fetch_lengths)(result_);
    return true;
}

// Reads off the remaining rows, because a streamed connection takes no new statement until its
// result is used up. It can therefore throw just as read() does; the result itself is freed by the
// destructor.
void MariaDBReader::close() {
    while (read()) {
    }
}

std::string MariaDBReader::get_name(std::uint16_t index) {
    if (index >= count_) return {};
    return std::string(fields_[index].name, fields_[index].name_length);
}

std::string MariaDBReader::get_dbms_type(std::uint16_t index) {
    if (index >= count_) return {};
    return IMariaDBType::map_dbms_type(fields_[index].type, fields_[index].flags);
}

DataType MariaDBReader::get_data_type(std::uint16_t index) {
    return index < count_ ? types_[index] : DataType::Unknown;
}

std::optional<std::string_view> MariaDBReader::get_raw(std::uint16_t index) const {
    // A null pointer is SQL NULL, while an empty string is a valid pointer with length 0, so the
    // two stay distinct here.
    if (!row_ || index >= count_ || !row_[index]) return std::nullopt;
    return std::string_view(row_[index], lengths_[index]);
}

bool MariaDBReader::is_null(std::uint16_t index) { return !get_raw(index); }

// Same lookup as get_raw(), but for callers that need a value: the log names the getter, which
// then returns its fallback.
std::optional<std::string_view> MariaDBReader::field(std::uint16_t index, const char* getter) const {
    if (!row_ || index >= count_) {
        g_critical("MariaDBReader::%s: no field %u in the current row", getter, index);
        return std::nullopt;
    }
    if (!row_[index]) {
        g_critical("MariaDBReader::%s: field %u is NULL", getter, index);
        return std::nullopt;
    }
    return std::string_view(row_[index], lengths_[index]);
}

// Base 10; a number out of the type's range is clamped to it.
template <class T>
T MariaDBReader::integer(std::uint16_t index, const char* getter) const {
    auto text = field(index, getter);
    if (!text) return 0;
    // std::from_chars takes neither leading blanks nor a plus sign, so they are skipped first.
    const char* begin = text->data();
    const char* end = begin + text->size();
    while (begin < end && (*begin == ' ' || *begin == '+')) ++begin;
    using Wide = std::conditional_t<std::is_signed_v<T>, long long, unsigned long long>;
    // Parsed in the widest type of the same signedness, then narrowed: get_int8 turns "300" into
    // 127 and "-300" into -128. Parsing stops at the first non-digit, so "12.7" gives 12. An
    // unsigned getter finds no number in "-5" and returns 0.
    Wide v = 0;
    auto [ptr, ec] = std::from_chars(begin, end, v);
    // On overflow from_chars leaves v unchanged, so the sign character decides which limit
    // applies.
    if (ec == std::errc::result_out_of_range)
        v = (begin < end && *begin == '-') ? std::numeric_limits<Wide>::min() : std::numeric_limits<Wide>::max();
    else if (ec != std::errc{})
        return 0;
    if (v > static_cast<Wide>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    if constexpr (std::is_signed_v<T>)
        if (v < static_cast<Wide>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    return static_cast<T>(v);
}

bool MariaDBReader::get_boolean(std::uint16_t index) {
    auto text = field(index, "get_boolean");
    return text && *text == "true";
}
std::int8_t MariaDBReader::get_int8(std::uint16_t i) { return integer<std::int8_t>(i, "get_int8"); }
std::uint8_t MariaDBReader::get_uint8(std::uint16_t i) { return integer<std::uint8_t>(i, "get_uint8"); }
std::int16_t MariaDBReader::get_int16(std::uint16_t i) { return integer<std::int16_t>(i, "get_int16"); }
std::uint16_t MariaDBReader::get_uint16(std::uint16_t i) { return integer<std::uint16_t>(i, "get_uint16"); }
std::int32_t MariaDBReader::get_int32(std::uint16_t i) { return integer<std::int32_t>(i, "get_int32"); }
std::uint32_t MariaDBReader::get_uint32(std::uint16_t i) { return integer<std::uint32_t>(i, "get_uint32"); }
std::int64_t MariaDBReader::get_int64(std::uint16_t i) { return integer<std::int64_t>(i, "get_int64"); }
std::uint64_t MariaDBReader::get_uint64(std::uint16_t i) { return integer<std::uint64_t>(i, "get_uint64"); }

float MariaDBReader::get_decimal(std::uint16_t index) {
    auto text = field(index, "get_decimal");
    float v = 0;
    if (text) std::from_chars(text->data(), text->data() + text->size(), v);
    return v;
}

// std::from_chars ignores the locale, so the decimal separator is always a point. Text that is not
// a number leaves the value at 0.
float MariaDBReader::get_float(std::uint16_t index) {
    auto text = field(index, "get_float");
    float v = 0;
    if (text) std::from_chars(text->data(), text->data() + text->size(), v);
    return v;
}

double MariaDBReader::get_double(std::uint16_t index) {
    auto text = field(index, "get_double");
    double v = 0;
    if (text) std::from_chars(text->data(), text->data() + text->size(), v);
    return v;
}

// Only the front of the text is read, so "2024-05-01 12:00:00" gives 1 May 2024. NULL,
// "0000-00-00" and impossible days return a default, invalid Glib::Date; the validity check comes
// first because set_dmy() requires a real date.
Glib::Date MariaDBReader::get_date(std::uint16_t index) {
    Glib::Date date;
    auto text = field(index, "get_date");
    int y, m, d;
    std::string_view s = text.value_or("");
    if (read_date(s, y, m, d) && g_date_valid_dmy(static_cast<GDateDay>(d), static_cast<GDateMonth>(m),
                                                  static_cast<GDateYear>(y)))
        date.set_dmy(static_cast<Glib::Date::Day>(d), static_cast<Glib::Date::Month>(m),
                     static_cast<Glib::Date::Year>(y));
    return date;
}

Glib::DateTime MariaDBReader::get_time(std::uint16_t index) {
    // A time of day on the first day of year 1; durations beyond a day have no date-time form.
    auto text = field(index, "get_time");
    std::string_view s = text.value_or("");
    int h, mi;
    double sec;
    // "25:00:00" still reads as a time and is turned away by utc(), whose hours end at 23.
    if (!read_time(s, h, mi, sec) || !s.empty()) return {};
    return utc(1, 1, 1, h, mi, sec);
}

Glib::DateTime MariaDBReader::get_datetime(std::uint16_t index) {
    return parse_datetime(field(index, "get_datetime").value_or(""));
}

// The fields are taken as sent and labelled UTC; no time zone conversion happens.
Glib::DateTime MariaDBReader::get_timestamp(std::uint16_t index) {
    return parse_datetime(field(index, "get_timestamp").value_or(""));
}

std::int64_t MariaDBReader::get_timespan(std::uint16_t index) {
    if (auto text = get_raw(index)) {
        std::string copy(*text);
        g_warning("MariaDBReader.cpp:%d: timespan raw value: %s", __LINE__, copy.c_str());
    }
    return integer<std::int64_t>(index, "get_timespan");
}

// NULL comes back as an empty string without a message; is_null() tells the two apart.
std::string MariaDBReader::get_string(std::uint16_t index) { return std::string(get_raw(index).value_or("")); }

std::optional<std::string> MariaDBReader::get_string16(std::uint16_t index) {
    std::string_view bytes = get_raw(index).value_or("");
    // Two bytes make one unit; an odd last byte is dropped.
    std::vector<gunichar2> units(bytes.size() / 2);
    // Low byte first: AC 20 becomes 0x20AC. The casts to unsigned char keep bytes above 0x7F from
    // being sign-extended.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<gunichar2>(static_cast<unsigned char>(bytes[2 * i]) |
                                          (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    // The text ends at the first zero unit, or at the end of the field if there is none.
    std::size_t n = 0;
    while (n < units.size() && units[n] != 0) ++n;
    gchar* utf8 = g_utf16_to_utf8(units.data(), static_cast<glong>(n), nullptr, nullptr, nullptr);
    // The conversion fails on ill-formed UTF-16, such as an unpaired surrogate.
    if (!utf8) return std::nullopt;
    std::string out(utf8);
    g_free(utf8);
    return out;
}

std::string MariaDBReader::get_guid(std::uint16_t index) { return get_string(index); }

std::vector<std::uint8_t> MariaDBReader::get_binary(std::uint16_t index) {
    std::string_view bytes = get_raw(index).value_or("");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// NULL is passed on as an empty optional, so the value object can tell it from empty text.
Contract::ValueObjectPtr MariaDBReader::get_value(std::uint16_t index) {
    return Contract::ValueObject::from_field(get_data_type(index), get_raw(index));
}

unsigned long MariaDBReader::get_data_size(std::uint16_t index) const {
    return index < count_ ? fields_[index].max_length : 0;
}

unsigned MariaDBReader::get_decimals_size(std::uint16_t index) const {
    return index < count_ ? fields_[index].decimals : 0;
}

} // namespace Tavrin::Providers::Support

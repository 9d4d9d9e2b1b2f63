/*
 * Works out the row order for sorting a table column. Cells are gathered as text in a ColumnCells,
 * sort_kind() picks the way to compare from the data type, and sort_order() turns the texts into
 * 64-bit keys where it can, or compares them directly, and returns row numbers. Sorting rearranges
 * the entries and may change their keys and text in place, so lookups with at() and further
 * appends belong before it.
 */
#include "services/DataGrid/CellOrder.hpp"

#include "Providers/Contract/TableModel.hpp"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tavrin::DataGrid {

using Providers::Contract::DataType;

// The range tests rely on the order of the DataType enumerators: one added between Boolean and
// UInt64, or between Date and Timestamp, joins that group. A type that is not listed sorts as
// text.
SortKind sort_kind(DataType type) {
    if (type >= DataType::Boolean && type <= DataType::UInt64) return SortKind::Integer;
    if (type == DataType::Money) return SortKind::Decimal;
    if (type == DataType::Float || type == DataType::Double) return SortKind::Floating;
    if (type == DataType::Time || type == DataType::TimeNTZ || type == DataType::TimeSpan) return SortKind::Time;
    // Dates and date-times in their fixed-width text, and bytes, in byte order.
    if ((type >= DataType::Date && type <= DataType::Timestamp) || type == DataType::Binary || type == DataType::Blob ||
        type == DataType::Geometry || type == DataType::Geography)
        return SortKind::Bytes;
    return SortKind::Text;
}

void ColumnCells::add(std::optional<std::string_view> cell, bool last) {
    // NULLs are counted too, so the numbers stay in step with the table's rows.
    const std::uint32_t row = rows++;
    if (!cell) {
        nulls.push_back(row);
        return;
    }
    const char* data = cell->data();
    // Only a cell flagged `last` is referenced where it lies; others are copied. A null data
    // pointer is replaced by that of an empty string, so an entry has a real pointer. `own` must
    // keep its strings in place as it grows, since entries point into them.
    if (!last || !data) data = own.emplace_back(*cell).data();
    entries.push_back({0, data, static_cast<std::uint32_t>(cell->size()), row});
}

std::optional<std::string_view> ColumnCells::at(std::uint32_t row) const {
    // The binary search needs entries in ascending row order, as add() leaves them. The result is
    // nullopt for a NULL cell and for a row not yet added.
    auto it = std::lower_bound(entries.begin(), entries.end(), row,
                               [](const Entry& e, std::uint32_t r) { return e.row < r; });
    if (it == entries.end() || it->row != row) return std::nullopt;
    return it->text();
}

void append_rows(const Providers::Contract::TableModel& table, int column, std::size_t first, std::size_t count,
                 ColumnCells& cells) {
    // Done on the first portion only: the hold is taken before any pointer into the table is
    // stored. Portions must be appended in order and without gaps, because add() counts the rows
    // itself and does not see `first`.
    if (!cells.held) {
        cells.held = table.hold_cells();
        cells.entries.reserve(table.get_n_items());
    }
    table.visit_column(column, first, count,
                       [&](std::optional<std::string_view> cell, bool last) { cells.add(cell, last); });
}

ColumnCells copy_column(const Providers::Contract::TableModel& table, int column) {
    ColumnCells cells;
    append_rows(table, column, 0, table.get_n_items(), cells);
    return cells;
}

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A whole number (either sign, up to the range of BIGINT UNSIGNED and beyond int64), or a truth
// value's text; anything else reads as 0.
__int128 integer_key(std::string_view s) {
    s = trim(s);
    if (s == "true" || s == "TRUE") return 1;
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // The magnitude is read as unsigned and the sign applied in 128 bits, so both
    // -9223372036854775808 and 18446744073709551615 keep their value.
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    // The whole text must be a number: "12abc", a lone sign and a magnitude beyond 64 bits read as
    // 0.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return 0;
    const __int128 v = static_cast<__int128>(magnitude);
    return negative ? -v : v;
}

// from_chars() does not accept a leading plus, so it is removed first. Text that is not wholly a
// number, or is out of range for a double, gives 0. NaN shares the key of positive infinity, and
// their ties go by row.
double floating_key(std::string_view s) {
    s = trim(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return 0;
    // NaN after every number, so that the order stays a strict weak order.
    if (std::isnan(v)) return std::numeric_limits<double>::infinity();
    return v;
}

// Turns a time or a span into signed microseconds; hours may exceed 24. "-01:02:03.5" gives 3723
// seconds, then 3723500000, then its negative. Parts fill from the left, so "12:30" is 12 hours
// and 30 minutes.
std::int64_t time_key(std::string_view s) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    std::int64_t parts[3] = {0, 0, 0};
    int part = 0;
    std::int64_t micros = 0;
    std::size_t i = 0;
    for (; i < s.size() && part < 3; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') parts[part] = parts[part] * 10 + (c - '0');
        else if (c == ':') ++part;
        else if (c == '.') break;
        else return 0;
    }
    if (i < s.size() && s[i] == '.') {
        // The first fraction digit is worth 100000 microseconds: ".25" gives 200000 + 50000 =
        // 250000. Digits after the sixth are not read.
        std::int64_t scale = 100000;
        for (++i; i < s.size() && scale > 0; ++i, scale /= 10) {
            if (s[i] < '0' || s[i] > '9') return 0;
            micros += (s[i] - '0') * scale;
        }
    }
    const std::int64_t v = ((parts[0] * 60 + parts[1]) * 60 + parts[2]) * 1000000 + micros;
    return negative ? -v : v;
}

// The sign, integer digits (no leading zeros) and fraction digits (no trailing zeros) of a decimal.
struct Decimal {
    bool negative = false;
    // Both parts are views into the parsed text, which must outlive them.
    std::string_view whole;
    std::string_view fraction;
};

// "-007.50" becomes negative, "7" and "5". Either side of the point may be missing, but not both.
// On false `d` may be half filled, so the caller has to reset it.
bool parse_decimal(std::string_view s, Decimal& d) {
    s = trim(s);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        d.negative = s.front() == '-';
        s.remove_prefix(1);
    }
    const std::size_t point = s.find('.');
    d.whole = s.substr(0, point);
    d.fraction = point == std::string_view::npos ? std::string_view() : s.substr(point + 1);
    for (std::string_view part : {d.whole, d.fraction})
        for (char c : part)
            if (c < '0' || c > '9') return false;
    if (d.whole.empty() && d.fraction.empty()) return false;
    while (!d.whole.empty() && d.whole.front() == '0') d.whole.remove_prefix(1);
    while (!d.fraction.empty() && d.fraction.back() == '0') d.fraction.remove_suffix(1);
    if (d.whole.empty() && d.fraction.empty()) d.negative = false; // -0 is 0
    return true;
}

// Relies on the zeros having been stripped. More integer digits then mean a larger number, as with
// "100" and "99"; at equal length byte order is numeric order. For fractions "25" sorts before
// "3", as 0.25 is less than 0.3.
int compare_magnitude(const Decimal& a, const Decimal& b) {
    if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
    if (int c = a.whole.compare(b.whole)) return c < 0 ? -1 : 1;
    // Fractions without trailing zeros: the shorter one is a prefix or differs at a digit.
    if (int c = a.fraction.compare(b.fraction)) return c < 0 ? -1 : 1;
    return 0;
}

// Case-insensitive form of text that is not plain ASCII: GLib's Unicode upper-casing. Plain ASCII
// (and bytes that are not UTF-8) is compared with its letters upper-cased on the fly, as a
// general_ci collation weighs them; upper-casing leaves no ASCII lower-case letter behind, so a
// folded copy compares the same way.
bool needs_folded_copy(std::string_view s) {
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    // The check matters because g_utf8_strup() requires valid UTF-8.
    return !ascii && g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr);
}

unsigned char upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// The first byte lands in the highest position, so comparing the numbers compares the bytes in
// order. Short text is padded with zeros: "AB" gives 0x4142000000000000.
template <bool Fold>
std::uint64_t prefix_of(std::string_view s) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned char c = i < s.size() ? static_cast<unsigned char>(s[i]) : 0u;
        v = (v << 8) | (Fold ? upper(c) : c);
    }
    return v;
}

// Must weigh bytes exactly as prefix_of() does, or keys and full comparisons would contradict each
// other within one sort. Bytes compare as unsigned in both branches.
template <bool Fold>
int compare_text(std::string_view a, std::string_view b) {
    if constexpr (!Fold) {
        return a.compare(b);
    } else {
        const std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char x = upper(static_cast<unsigned char>(a[i])), y = upper(static_cast<unsigned char>(b[i]));
            if (x != y) return x < y ? -1 : 1;
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
}

// A signed number's bits in an order that compares as unsigned.
std::uint64_t ordered_bits(std::int64_t v) { return static_cast<std::uint64_t>(v) ^ (std::uint64_t(1) << 63); }

// Positive numbers get the top bit and so rank above negative ones, whose bits are all flipped
// because a larger magnitude must rank lower. The keys of -2, -1 and 1 begin with 0x3FFF, 0x400F
// and 0xBFF0.
std::uint64_t ordered_bits(double v) {
    if (v == 0) v = 0; // -0 equals 0
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits & (std::uint64_t(1) << 63) ? ~bits : bits | (std::uint64_t(1) << 63);
}

using Entry = ColumnCells::Entry;

// Reads the flag once every 65536 entries, starting with entry 0, which keeps the cost in the
// loops low. A null pointer means the work cannot be cancelled.
bool cancelled(const std::atomic<bool>* cancel, std::size_t i) { return cancel && (i & 0xFFFF) == 0 && cancel->load(); }

// NULLs first, then the entries as sorted, reversed for descending.
std::vector<std::uint32_t> lay_out(const ColumnCells& cells, bool descending) {
    std::vector<std::uint32_t> order;
    order.reserve(cells.size());
    order.insert(order.end(), cells.nulls.begin(), cells.nulls.end());
    for (const auto& e : cells.entries) order.push_back(e.row);
    // Reverses the whole list, so descending order puts NULLs last and equal values in falling row
    // order. With NULL, "b", "a" in rows 0 to 2, ascending gives 0, 2, 1 and descending 1, 2, 0.
    if (descending) std::reverse(order.begin(), order.end());
    return order;
}

// Entries whose keys decide alone (ties by row).
std::vector<std::uint32_t> sort_keys(ColumnCells& cells, bool descending) {
    // std::sort is not stable; the row as last criterion makes the order of equal keys definite.
    std::sort(cells.entries.begin(), cells.entries.end(), [](const Entry& a, const Entry& b) {
        return a.key != b.key ? a.key < b.key : a.row < b.row;
    });
    return lay_out(cells, descending);
}

// Entries compared by their text each time (decimals, integers beyond 64 bits).
template <class Compare>
std::vector<std::uint32_t> sort_by(ColumnCells& cells, bool descending, Compare compare) {
    std::sort(cells.entries.begin(), cells.entries.end(), [&](const Entry& a, const Entry& b) {
        const int c = compare(a.text(), b.text());
        return c ? c < 0 : a.row < b.row;
    });
    return lay_out(cells, descending);
}

// Byte strings: an 8-byte prefix as a number decides most comparisons without touching the text.
template <bool Fold>
std::vector<std::uint32_t> sort_text(ColumnCells& cells, bool descending, const std::atomic<bool>* cancel) {
    for (std::size_t i = 0; i < cells.entries.size(); ++i) {
        if (cancelled(cancel, i)) return {};
        auto& e = cells.entries[i];
        if (Fold && needs_folded_copy(e.text())) {
            // The upper-cased text replaces the entry's pointer and size, so later comparisons
            // need no further Unicode work. GLib's buffer is copied into `own` and then freed.
            char* up = g_utf8_strup(e.data, static_cast<gssize>(e.size));
            const std::string& copy = cells.own.emplace_back(up);
            g_free(up);
            e.data = copy.data();
            e.size = static_cast<std::uint32_t>(copy.size());
        }
        e.key = prefix_of<Fold>(e.text());
    }
    // Last chance to stop: the sort that follows does not look at the flag.
    if (cancel && cancel->load()) return {};
    std::sort(cells.entries.begin(), cells.entries.end(), [](const Entry& a, const Entry& b) {
        if (a.key != b.key) return a.key < b.key;
        // With equal keys, texts of up to 8 bytes can differ only in trailing zero bytes, so the
        // length decides; longer ones need the full comparison.
        if (a.size > 8 || b.size > 8) {
            if (int c = compare_text<Fold>(a.text(), b.text())) return c < 0;
        } else if (a.size != b.size) {
            return a.size < b.size; // "A" before "A\0"
        }
        return a.row < b.row;
    });
    return lay_out(cells, descending);
}

} // namespace

int compare_decimal(std::string_view a, std::string_view b) {
    Decimal x, y;
    const bool okx = parse_decimal(a, x), oky = parse_decimal(b, y);
    // Text that is not a decimal counts as zero, so "abc" and "0" compare equal.
    if (!okx) x = Decimal{};
    if (!oky) y = Decimal{};
    if (x.negative != y.negative) return x.negative ? -1 : 1;
    const int m = compare_magnitude(x, y);
    // Among negatives the larger magnitude is the smaller number: for -5 and -3 the magnitudes
    // give 1, the result is -1.
    return x.negative ? -m : m;
}

// Overwrites keys and reorders `cells`. A cancelled run returns an empty list, as a column without
// rows does, so the caller has to look at the flag to tell them apart. Decimals do not consult the
// flag at all.
std::vector<std::uint32_t> sort_order(ColumnCells& cells, SortKind kind, bool descending,
                                      const std::atomic<bool>* cancel) {
    auto& entries = cells.entries;
    switch (kind) {
    case SortKind::Integer: {
        // Most columns fit 64 bits and sort on the entries' own keys.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (cancelled(cancel, i)) return {};
            const __int128 v = integer_key(entries[i].text());
            // A single value outside the signed 64-bit range, such as 18446744073709551615, moves
            // the whole column to comparison by text; keys already set are then ignored.
            if (v < std::numeric_limits<std::int64_t>::min() || v > std::numeric_limits<std::int64_t>::max())
                return sort_by(cells, descending, [](std::string_view a, std::string_view b) {
                    const __int128 x = integer_key(a), y = integer_key(b);
                    return x < y ? -1 : x > y ? 1 : 0;
                });
            entries[i].key = ordered_bits(static_cast<std::int64_t>(v));
        }
        return sort_keys(cells, descending);
    }
    case SortKind::Floating:
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (cancelled(cancel, i)) return {};
            entries[i].key = ordered_bits(floating_key(entries[i].text()));
        }
        return sort_keys(cells, descending);
    case SortKind::Time:
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (cancelled(cancel, i)) return {};
            entries[i].key = ordered_bits(time_key(entries[i].text()));
        }
        return sort_keys(cells, descending);
    case SortKind::Decimal:
        return sort_by(cells, descending, compare_decimal);
    case SortKind::Bytes: return sort_text<false>(cells, descending, cancel);
    // Text leaves the switch for the return below, which also gives the function a result for a
    // value outside the enumeration.
    case SortKind::Text: break;
    }
    return sort_text<true>(cells, descending, cancel);
}

} // namespace Tavrin::DataGrid

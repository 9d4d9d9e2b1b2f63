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

namespace {
void fold_into(std::string_view s, std::string& out);
}

void append_rows(const Providers::Contract::TableModel& table, int column, std::size_t first, std::size_t count,
                 ColumnCells& cells, bool folded) {
    if (cells.ends.empty()) {
        // A column's bytes are never more than the table's: no growing copies on the way.
        const std::size_t n = table.get_n_items();
        cells.ends.reserve(n);
        cells.nulls.reserve(n);
        cells.bytes.reserve(table.get_arena_bytes());
    }
    table.visit_column(column, first, count, [&](std::optional<std::string_view> cell) {
        if (cell && folded) fold_into(*cell, cells.bytes);
        else if (cell) cells.bytes.append(cell->data(), cell->size());
        cells.ends.push_back(cells.bytes.size());
        cells.nulls.push_back(cell ? 0 : 1);
    });
}

ColumnCells copy_column(const Providers::Contract::TableModel& table, int column, bool folded) {
    ColumnCells cells;
    append_rows(table, column, 0, table.get_n_items(), cells, folded);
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
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return 0;
    const __int128 v = static_cast<__int128>(magnitude);
    return negative ? -v : v;
}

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
    std::string_view whole;
    std::string_view fraction;
};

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

int compare_magnitude(const Decimal& a, const Decimal& b) {
    if (a.whole.size() != b.whole.size()) return a.whole.size() < b.whole.size() ? -1 : 1;
    if (int c = a.whole.compare(b.whole)) return c < 0 ? -1 : 1;
    // Fractions without trailing zeros: the shorter one is a prefix or differs at a digit.
    if (int c = a.fraction.compare(b.fraction)) return c < 0 ? -1 : 1;
    return 0;
}

// Case-insensitive form: ASCII letters upper-cased (as a general_ci collation weighs them), other
// text through GLib's Unicode upper-casing.
void fold_into(std::string_view s, std::string& out) {
    bool ascii = true;
    for (unsigned char c : s)
        if (c >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii || !g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
        for (unsigned char c : s) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c));
        return;
    }
    char* up = g_utf8_strup(s.data(), static_cast<gssize>(s.size()));
    out.append(up);
    g_free(up);
}

std::uint64_t prefix_of(std::string_view s) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v = (v << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
    return v;
}

template <class Key>
struct Keyed {
    Key key;
    std::uint32_t row;
};

// Sorts keyed rows with `less` on keys (ties by row), then lays out NULLs first and reverses for
// descending.
template <class Key, class Less>
std::vector<std::uint32_t> finish(std::vector<Keyed<Key>>& keyed, std::vector<std::uint32_t>& nulls, bool descending,
                                  Less less) {
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed<Key>& a, const Keyed<Key>& b) {
        if (less(a.key, b.key)) return true;
        if (less(b.key, a.key)) return false;
        return a.row < b.row;
    });
    std::vector<std::uint32_t> order;
    order.reserve(keyed.size() + nulls.size());
    order.insert(order.end(), nulls.begin(), nulls.end());
    for (const auto& k : keyed) order.push_back(k.row);
    if (descending) std::reverse(order.begin(), order.end());
    return order;
}

template <class Key, class Make, class Less>
std::vector<std::uint32_t> sort_by(const ColumnCells& cells, bool descending, Make make, Less less) {
    std::vector<Keyed<Key>> keyed;
    std::vector<std::uint32_t> nulls;
    keyed.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells.nulls[i]) nulls.push_back(static_cast<std::uint32_t>(i));
        else keyed.push_back({make(cells.at(i)), static_cast<std::uint32_t>(i)});
    }
    return finish(keyed, nulls, descending, less);
}

// Byte strings: an 8-byte prefix as a number decides most comparisons without touching the text.
std::vector<std::uint32_t> sort_bytes(const ColumnCells& cells, bool fold, bool descending,
                                      const std::atomic<bool>* cancel) {
    std::string folded;
    std::vector<std::uint64_t> ends;
    const std::string* text = &cells.bytes;
    if (fold) {
        folded.reserve(cells.bytes.size());
        ends.reserve(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (cancel && (i & 0xFFFF) == 0 && cancel->load()) return {};
            fold_into(cells.at(i), folded);
            ends.push_back(folded.size());
        }
        text = &folded;
    }
    const auto& end_of = fold ? ends : cells.ends;
    auto at = [&](std::uint32_t row) {
        const std::uint64_t begin = row ? end_of[row - 1] : 0;
        return std::string_view(*text).substr(begin, end_of[row] - begin);
    };
    std::vector<Keyed<std::uint64_t>> keyed;
    std::vector<std::uint32_t> nulls;
    keyed.reserve(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto row = static_cast<std::uint32_t>(i);
        if (cells.nulls[i]) nulls.push_back(row);
        else keyed.push_back({prefix_of(at(row)), row});
    }
    if (cancel && cancel->load()) return {};
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed<std::uint64_t>& a, const Keyed<std::uint64_t>& b) {
        if (a.key != b.key) return a.key < b.key;
        const std::string_view x = at(a.row), y = at(b.row);
        if (x.size() > 8 || y.size() > 8) {
            if (int c = x.compare(y)) return c < 0;
        } else if (x.size() != y.size()) {
            return x.size() < y.size(); // "A" before "A\0"
        }
        return a.row < b.row;
    });
    std::vector<std::uint32_t> order;
    order.reserve(cells.size());
    order.insert(order.end(), nulls.begin(), nulls.end());
    for (const auto& k : keyed) order.push_back(k.row);
    if (descending) std::reverse(order.begin(), order.end());
    return order;
}

} // namespace

int compare_decimal(std::string_view a, std::string_view b) {
    Decimal x, y;
    const bool okx = parse_decimal(a, x), oky = parse_decimal(b, y);
    if (!okx) x = Decimal{};
    if (!oky) y = Decimal{};
    if (x.negative != y.negative) return x.negative ? -1 : 1;
    const int m = compare_magnitude(x, y);
    return x.negative ? -m : m;
}

std::vector<std::uint32_t> sort_order(const ColumnCells& cells, SortKind kind, bool descending,
                                      const std::atomic<bool>* cancel) {
    switch (kind) {
    case SortKind::Integer: {
        // Keys as wide as the column needs: most fit 64 bits, in half the memory.
        bool narrow = true;
        for (std::size_t i = 0; i < cells.size() && narrow; ++i) {
            if (cells.nulls[i]) continue;
            const __int128 v = integer_key(cells.at(i));
            narrow = v >= std::numeric_limits<std::int64_t>::min() && v <= std::numeric_limits<std::int64_t>::max();
        }
        if (narrow)
            return sort_by<std::int64_t>(
                cells, descending, [](std::string_view s) { return static_cast<std::int64_t>(integer_key(s)); },
                std::less<std::int64_t>());
        return sort_by<__int128>(cells, descending, integer_key, std::less<__int128>());
    }
    case SortKind::Floating:
        return sort_by<double>(cells, descending, floating_key, std::less<double>());
    case SortKind::Time:
        return sort_by<std::int64_t>(cells, descending, time_key, std::less<std::int64_t>());
    case SortKind::Decimal:
        return sort_by<std::string_view>(cells, descending, [](std::string_view s) { return s; },
                                         [](std::string_view a, std::string_view b) { return compare_decimal(a, b) < 0; });
    case SortKind::Bytes: return sort_bytes(cells, false, descending, cancel);
    case SortKind::Text: break;
    }
    return sort_bytes(cells, true, descending, cancel);
}

} // namespace Tavrin::DataGrid

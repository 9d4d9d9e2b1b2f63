// Exact sorting of grid columns: numbers by their value (never through int64 or double), times
// past 24 hours and negative, text without regard to case, NULLs together.
#include "services/DataGrid/CellOrder.hpp"

#include "Providers/Contract/TableModel.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <string>
#include <vector>

using namespace Tavrin::DataGrid;
using Tavrin::Providers::Contract::DataType;
using Tavrin::Providers::Contract::TableModel;

namespace {

using Cell = std::optional<std::string>;

ColumnCells cells_of(const std::vector<Cell>& values) {
    ColumnCells cells;
    for (const auto& v : values) cells.add(v ? std::optional<std::string_view>(*v) : std::nullopt);
    return cells;
}

std::vector<Cell> sorted(const std::vector<Cell>& values, SortKind kind, bool descending = false) {
    auto cells = cells_of(values);
    std::vector<Cell> out;
    for (auto i : sort_order(cells, kind, descending)) out.push_back(values[i]);
    return out;
}

} // namespace

TEST(CellOrder, DecimalComparisonIsExact) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"1", "2", -1},
        {"10", "9", 1},
        {"-12.5", "-0012.50", 0},
        {"-0", "0.000", 0},
        {"-1", "1", -1},
        {"-2", "-1", -1},
        {"0.1", "0.09", 1},
        {"12345678901234567890123456789012345.000000000000000000000000000001",
         "12345678901234567890123456789012345", 1},
        {"99999999999999999999999999999999999.9", "100000000000000000000000000000000000", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compare_decimal(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(compare_decimal(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(CellOrder, EachKindSortsByItsExactValueWithNullsTogether) {
    struct Case {
        SortKind kind;
        std::vector<Cell> values;
        std::vector<Cell> ascending;
    };
    const std::optional<std::string> null;
    const std::vector<Case> cases = {
        // BIGINT UNSIGNED above 2^63 and BIGINT below 0 in one column; 2 before 10.
        {SortKind::Integer,
         {"18446744073709551615", null, "10", "-9223372036854775808", "9223372036854775808", "2", null},
         {null, null, "-9223372036854775808", "2", "10", "9223372036854775808", "18446744073709551615"}},
        // Within 64 bits, both ends of BIGINT.
        {SortKind::Integer,
         {"9223372036854775807", "10", null, "-9223372036854775808", "2", "-3"},
         {null, "-9223372036854775808", "-3", "2", "10", "9223372036854775807"}},
        // Decimals that a double cannot tell apart.
        {SortKind::Decimal,
         {"0.30000000000000000001", "0.3", null, "-1.5", "0.30000000000000000002"},
         {null, "-1.5", "0.3", "0.30000000000000000001", "0.30000000000000000002"}},
        {SortKind::Floating, {"1e10", "-2.5", null, "3", "0"}, {null, "-2.5", "0", "3", "1e10"}},
        // -0 equals 0 (so the two keep their order); NaN after every number.
        {SortKind::Floating, {"nan", "-0", "1", "-1e300", "0"}, {"-1e300", "-0", "0", "1", "nan"}},
        {SortKind::Time,
         {"100:00:00", "-838:59:59", "09:00:00", "10:00:00.5", "10:00:00", null},
         {null, "-838:59:59", "09:00:00", "10:00:00", "10:00:00.5", "100:00:00"}},
        {SortKind::Bytes,
         {"2024-01-02 00:00:00", "0000-00-00 00:00:00", std::string("a\0b", 3), std::string("a", 1), null},
         {null, "0000-00-00 00:00:00", "2024-01-02 00:00:00", std::string("a", 1), std::string("a\0b", 3)}},
        // Without case; "_" after the letters, as a general_ci collation and sort -f put it.
        {SortKind::Text,
         {"banana", "Apple", null, "_x", "apple pie", "Zebra", "ÉCOLE", "école"},
         {null, "Apple", "apple pie", "banana", "Zebra", "_x", "ÉCOLE", "école"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(sorted(c.values, c.kind), c.ascending);
        // Descending is the exact reverse: NULLs last, as the server's ORDER BY ... DESC.
        auto descending = sorted(c.values, c.kind, true);
        std::vector<Cell> reversed(c.ascending.rbegin(), c.ascending.rend());
        if (c.kind != SortKind::Text) EXPECT_EQ(descending, reversed);
        else EXPECT_EQ(descending.back(), null);
    }
}

TEST(CellOrder, EqualCellsKeepTheirOrder) {
    const std::vector<Cell> values = {"b", "A", "a", "B", "a"};
    auto cells = cells_of(values);
    EXPECT_EQ(sort_order(cells, SortKind::Text, false), (std::vector<std::uint32_t>{1, 2, 4, 0, 3}));
}

TEST(CellOrder, ColumnCopyHoldsServerBytesAndEditedValues) {
    auto table = TableModel::create_with_types({DataType::Int32, DataType::String});
    const DataType types[] = {DataType::Int32, DataType::String};
    const std::optional<std::string_view> first[] = {"7", std::nullopt};
    const std::optional<std::string_view> second[] = {std::nullopt, std::string_view("x\0y", 3)};
    table->push_fields(types, first, 2);
    table->push_fields(types, second, 2);
    table->set_value_at(0, 1, Tavrin::Providers::Contract::ValueObject::factory(DataType::Int32, "42"));

    const auto ints = copy_column(*table, 0);
    ASSERT_EQ(ints.size(), 2u);
    EXPECT_EQ(ints.at(0), "7");
    EXPECT_EQ(ints.at(1), "42");
    const auto texts = copy_column(*table, 1);
    EXPECT_FALSE(texts.at(0));
    EXPECT_EQ(texts.at(1), std::string_view("x\0y", 3));
}

// Plain ASCII is compared with its letters upper-cased as it goes, other text through a folded
// copy: together they take the order of every cell folded and compared byte by byte.
TEST(CellOrder, TextOrderIsTheFoldedByteOrder) {
    auto table = TableModel::create_with_types({DataType::String});
    const DataType type = DataType::String;
    const char* const values[] = {"banana", "Apple", nullptr, "_x", "apple pie", "Zebra", "ÉCOLE", "école",
                                  "straße", "STRASSE", "b", "\xff\xfe" "bad", "a\xe9", "apple pie "};
    for (const char* v : values) {
        const std::optional<std::string_view> f[] = {v ? std::optional<std::string_view>(v) : std::nullopt};
        table->push_fields(&type, f, 1);
    }
    auto fold = [](const char* v) {
        std::string s = v;
        if (g_utf8_validate(v, -1, nullptr)) {
            char* up = g_utf8_strup(v, -1);
            s = up;
            g_free(up);
        }
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return s;
    };
    std::vector<std::uint32_t> expected;
    for (std::uint32_t i = 0; i < std::size(values); ++i) expected.push_back(i);
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (!values[a] || !values[b]) return !values[a] && values[b];
        return fold(values[a]) < fold(values[b]);
    });
    for (bool descending : {false, true}) {
        auto cells = copy_column(*table, 0);
        auto want = expected;
        if (descending) std::reverse(want.begin(), want.end());
        EXPECT_EQ(sort_order(cells, SortKind::Text, descending), want) << descending;
    }
}

// The cells are views of the table's own bytes: they stay readable after the table lets its rows
// go (a worker may still be sorting them), and a second sort of the same cells agrees.
TEST(CellOrder, CellsOutliveTheTablesRows) {
    auto table = TableModel::create_with_types({DataType::String});
    const DataType type = DataType::String;
    const std::size_t rows = 40000; // arena blocks past the size mapped straight from the kernel
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string v = "row " + std::to_string((i * 7919) % rows) + std::string(40, 'x');
        const std::optional<std::string_view> f[] = {v};
        table->push_fields(&type, f, 1);
    }
    auto cells = copy_column(*table, 0);
    EXPECT_EQ(cells.own.size(), 0u); // nothing copied
    const auto before = sort_order(cells, SortKind::Text, false);
    table->clear(true);
    table.reset();
    EXPECT_EQ(sort_order(cells, SortKind::Text, false), before);
    EXPECT_EQ(sort_order(cells, SortKind::Text, true), std::vector<std::uint32_t>(before.rbegin(), before.rend()));
    ASSERT_EQ(before.size(), rows);
    EXPECT_EQ(before.front(), 0u); // "row 0x..."
}

#pragma once

#include "Providers/Contract/DataType.hpp"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Providers::Contract {
class TableModel;
}

namespace Tavrin::DataGrid {

// How the cells of a column compare when the grid sorts by it. Numbers compare by their exact
// value (a BIGINT UNSIGNED above 2^63, a DECIMAL of 65 digits), never through a double.
enum class SortKind {
    Integer,  // whole numbers and truth values
    Decimal,  // exact decimal text
    Floating, // FLOAT and DOUBLE
    Time,     // [-]H:MM:SS[.ffffff], hours past 24 and negative times included
    Bytes,    // byte order: dates and date-times in their fixed-width text, binary data
    Text,     // case-insensitive
};

SortKind sort_kind(Providers::Contract::DataType type);

// One column's cells for a worker to sort while the table is used on the main loop: views of the
// table's own bytes (held in place, so no cell is copied), and copies only of cells that are not
// the table's bytes (edited values). A worker's sort reorders the entries and keeps its keys there.
struct ColumnCells {
    struct Entry {
        std::uint64_t key = 0; // the sort's own: a text prefix, or a number's bits
        const char* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t row = 0;
        std::string_view text() const { return {data, size}; }
    };
    std::shared_ptr<const void> held;
    std::deque<std::string> own;
    std::vector<Entry> entries;       // the cells that are not NULL
    std::vector<std::uint32_t> nulls; // the rows that are, in order
    std::uint32_t rows = 0;

    std::size_t size() const { return rows; }
    // Adds the next row's cell; bytes that do not `last` while `held` lives are copied.
    void add(std::optional<std::string_view> cell, bool last = false);
    // The cell of `row` before any sort (none for NULL).
    std::optional<std::string_view> at(std::uint32_t row) const;
};

// Reads a column's cells (main loop; no value object is made for a cell read from the server); a
// slice of rows at a time with append_rows.
ColumnCells copy_column(const Providers::Contract::TableModel& table, int column);
void append_rows(const Providers::Contract::TableModel& table, int column, std::size_t first, std::size_t count,
                 ColumnCells& cells);

// The rows in sorted order, as positions in the column. Ascending puts NULLs first and descending
// last, as the server's ORDER BY does; equal cells keep their order. Stops early (with an empty
// result) when `cancel` becomes true. Reorders the cells' entries.
std::vector<std::uint32_t> sort_order(ColumnCells& cells, SortKind kind, bool descending,
                                      const std::atomic<bool>* cancel = nullptr);

// Exact comparison of two decimal numbers in text ("-0012.50" equals "-12.5"): -1, 0 or 1. Text
// that is not a number compares as 0.
int compare_decimal(std::string_view a, std::string_view b);

} // namespace Tavrin::DataGrid

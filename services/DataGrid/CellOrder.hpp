#pragma once

#include "Providers/Contract/DataType.hpp"

#include <atomic>
#include <cstdint>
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

// One column's cells copied out of a table so that a worker can sort them while the table is used
// on the main loop: the cell bytes back to back, and per row where they end and whether it is NULL.
struct ColumnCells {
    std::string bytes;
    std::vector<std::uint64_t> ends;
    std::vector<std::uint8_t> nulls;

    std::size_t size() const { return ends.size(); }
    std::string_view at(std::size_t row) const {
        const std::uint64_t begin = row ? ends[row - 1] : 0;
        return std::string_view(bytes).substr(begin, ends[row] - begin);
    }
};

// Copies a column (main loop; no value object is made for a cell read from the server); a slice of
// rows at a time with append_rows. A folded copy holds text in the case-insensitive form that
// SortKind::Text compares: sorted as SortKind::Bytes it takes the same order without a second copy.
ColumnCells copy_column(const Providers::Contract::TableModel& table, int column, bool folded = false);
void append_rows(const Providers::Contract::TableModel& table, int column, std::size_t first, std::size_t count,
                 ColumnCells& cells, bool folded = false);

// The rows in sorted order, as positions in the copied column. Ascending puts NULLs first and
// descending last, as the server's ORDER BY does; equal cells keep their order. Stops early (with
// an empty result) when `cancel` becomes true.
std::vector<std::uint32_t> sort_order(const ColumnCells& cells, SortKind kind, bool descending,
                                      const std::atomic<bool>* cancel = nullptr);

// Exact comparison of two decimal numbers in text ("-0012.50" equals "-12.5"): -1, 0 or 1. Text
// that is not a number compares as 0.
int compare_decimal(std::string_view a, std::string_view b);

} // namespace Tavrin::DataGrid

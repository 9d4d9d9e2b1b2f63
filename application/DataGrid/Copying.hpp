#pragma once

#include "Providers/Contract/ColumnModel.hpp"
#include "Providers/Contract/RowModel.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::DataGrid {

// What a delimited copy holds.
enum class DataAction { DataOnly = 0, ColumnOnly = 1, ColumnData = 2 };

// The text forms of copied grid rows. Every function takes the model's columns and the copied rows
// in order; a row's loaded form (its values before the user edited it), when given, is what SQL
// statements find the stored row by.
namespace Copying {

using Providers::Contract::ColumnModelPtr;
using Providers::Contract::RowModelPtr;
using Columns = std::vector<ColumnModelPtr>;

struct Row {
    RowModelPtr row;
    RowModelPtr loaded; // null when the row was not edited
};
using Rows = std::vector<Row>;

// One statement per row, each on its own line. Names are quoted, values are literals of the one
// literal function. UPDATE and DELETE find a row by `key_columns` (a primary or unique key from the
// table's metadata); without a key they match every column and end in LIMIT 1. A row of the wrong
// length is skipped with a warning.
std::string as_sql_insert(std::string_view schema, std::string_view object, const Columns& columns, const Rows& rows,
                          Verdane::Helpers::Sql::Escapes escapes = Verdane::Helpers::Sql::Escapes::backslash);
std::string as_sql_update(std::string_view schema, std::string_view object, const Columns& columns, const Rows& rows,
                          const std::vector<std::string>& key_columns,
                          Verdane::Helpers::Sql::Escapes escapes = Verdane::Helpers::Sql::Escapes::backslash);
std::string as_sql_delete(std::string_view schema, std::string_view object, const Columns& columns, const Rows& rows,
                          const std::vector<std::string>& key_columns,
                          Verdane::Helpers::Sql::Escapes escapes = Verdane::Helpers::Sql::Escapes::backslash);

// Each cell escaped as C escapes it (g_strescape), cells separated by tabs, rows by newlines; no
// header, no newline after the last row; NULL is empty.
std::string as_text(const Columns& columns, const Rows& rows);

// A header of the column names and/or a line per row ending in a newline. With a tab delimiter
// the text is tab-separated values that paste back unchanged: a backslash, tab, newline and
// carriage return inside a cell are written \\ \t \n \r, and NULL is \N. With another delimiter the
// text is comma separated values (RFC 4180 quoting, rows end in "\n"): a cell holding the delimiter,
// a double quote, CR or LF is quoted with its quotes doubled, an empty text is "" and NULL is an
// empty field. Either way bytes are in their text form (ValueBinary::to_string: the bytes when they
// are UTF-8 text without a zero byte, else "0x" and hexadecimal), which reads back to the same bytes.
std::string as_dsv(const Columns& columns, const Rows& rows, std::string_view delimiter, DataAction action);

// A PHP array (strings single-quoted, binary values through hex2bin), a Lua table (strings as Lua
// quotes them, binary values as \x escapes) and JSON (numbers exact, binary values as hexadecimal
// text, every column kept even when two share a name).
std::string as_array(const Columns& columns, const Rows& rows);
std::string as_table(const Columns& columns, const Rows& rows);
std::string as_json(const Columns& columns, const Rows& rows);

// Clipboard text as rows of cells: lines end at "\n" (a "\r" before it is dropped, and a final
// newline makes no empty row), cells at "\t"; a cell of \N is NULL (none), escapes as_dsv and
// as_text write are read back.
std::vector<std::vector<std::optional<std::string>>> parse_rows(std::string_view text);

} // namespace Copying

} // namespace Tavrin::DataGrid

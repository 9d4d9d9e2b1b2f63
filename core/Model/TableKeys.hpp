#pragma once

// Which columns find one row of a table: for writing edited rows back, ordering pages and reading
// a table a page at a time.

#include <string>
#include <vector>

namespace Tavrin::Verdane::MetaModel {

class MetaTable;

// What finds one stored row of a table.
struct RowIdentity {
    enum class Kind {
        primary,     // every column of the primary key
        unique,      // a unique key whose columns are all NOT NULL
        all_columns, // no such key: every column of the table, one row at most
        none,        // the loaded columns cannot find a row: editing is refused
    };
    Kind kind = Kind::none;
    std::vector<std::string> columns; // the key's columns, or every column
    std::string reason;               // for none: why, in words for the user
};

// The identity of rows loaded with `loaded` columns (the result's names, in order): the primary key
// when the result holds all its columns, else the first unique key over NOT NULL columns it holds,
// else every column when the result holds all the table's columns.
RowIdentity identify_rows(const MetaTable& meta, const std::vector<std::string>& loaded);

// The columns of the key that holds one row at most: the primary key, else the first unique key
// over NOT NULL columns; empty when the table has neither.
std::vector<std::string> row_key(const MetaTable& meta);

// That key as a quoted ORDER BY list, for pages when the user chose no order; empty without one.
std::string default_order(const MetaTable& meta);
// A key's columns as a quoted ORDER BY list.
std::string order_list(const std::vector<std::string>& key);

// The column names of a key's index entries (`name`(10) DESC -> name).
std::vector<std::string> key_column_names(const std::vector<std::string>& index_columns);

} // namespace Tavrin::Verdane::MetaModel

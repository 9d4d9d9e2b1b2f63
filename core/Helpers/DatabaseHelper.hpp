#pragma once

// Value and SQL-text helpers. Every name and value in the SQL these functions write goes through
// the one quoting facility (SqlQuote.hpp).

#include "Providers/Contract/DataType.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <glib-object.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Glib {
class ValueBase;
}

namespace Tavrin::Providers::Contract {
class TableModel;
class ValueBinary;
}

namespace Tavrin::Verdane::MetaModel {
class MetaTable;
}

namespace Tavrin::Verdane::Helpers {

class DatabaseHelper {
public:
    DatabaseHelper() = delete;

    // Text of a GLib value, chosen by its type's registered name; null_value for a string value
    // holding null, an invalid date, an empty date-time or an unset value. Numbers are written
    // independently of the locale, floating ones in the shortest form that reads back the same.
    static std::string glib_value_to_text(const Glib::ValueBase& value, std::string_view null_value);
    // A GLib value of the type, parsed from the text (locale-independent).
    static Glib::ValueBase string_to_glib_value(GType type, std::string_view text);
    // True and the number when the value holds a signed integer type.
    static bool glib_value_to_int64(const Glib::ValueBase& value, std::int64_t& result);
    // True and the number when the value holds an unsigned integer or an enumeration.
    static bool glib_value_to_uint64(const Glib::ValueBase& value, std::uint64_t& result);
    // True and the number when the value holds any numeric type.
    static bool glib_value_to_double(const Glib::ValueBase& value, double& result);

    // The SQL literal of a cell: NULL for SQL NULL; bytes (binary values, binary and blob data
    // types, spatial values in the server's binary form) as X'hex'; numbers as they stand when
    // their text is a numeric literal; everything else as a quoted string, escaped for the
    // connection's sql_mode. Called on nothing it logs a critical message and gives "".
    static std::string format_sql_value(Providers::Contract::DataType data_type,
                                        const Providers::Contract::ValueObjectPtr& data_value,
                                        Sql::Escapes escapes = Sql::Escapes::backslash);
    // What format_sql_value writes for a number whose text is a numeric literal, appended to
    // `out` straight from the server's text (no value made: writers of many rows); false, with
    // nothing appended, for any other type or text.
    static bool append_number_literal(std::string& out, Providers::Contract::DataType data_type, std::string_view text);

    // Appends one column per model column (name and data type, in model order) to the table; true
    // when the table then has as many columns as the model. Called on nothing: critical, false.
    static bool update_schema_with_model(const std::shared_ptr<MetaModel::MetaTable>& table,
                                         const std::shared_ptr<Providers::Contract::TableModel>& model);

    // "1000 Byte" up to 1000 bytes, else whole kilobytes grouped by three: "1,234,567 KB".
    static std::string format_size(std::uint64_t size);
    // A binary cell in short: "" for no bytes, the bytes when they are text (UTF-8, no zero byte),
    // else its guessed MIME type and size ("image/png(12 KB)").
    static std::string summary(const std::shared_ptr<Providers::Contract::ValueBinary>& value,
                               std::string_view null_value);

    // `user`@`host` (split at the last "@"), or `user`.
    static std::string make_fullname_mysql(std::string_view username);
    // `schema`.`table`, or `table` without a schema.
    static std::string format_object_name(std::string_view schema, std::string_view table);

    // One-row statements: the one place they are written (IStatement's builders and the table
    // writer use them). Names are quoted here; values are SQL literals from format_sql_value.
    // The key identifies the row: key values that are NULL (the literal, in any case) compare with
    // IS NULL. UPDATE and DELETE end in LIMIT 1 unless the caller passes unique_key = true for a key
    // it knows to be unique (a primary key, or a unique key over NOT NULL columns), as IStatement's
    // forwards do: a statement that might reach a second row never does. A statement without a key, with
    // lists of unequal length, without columns or without a table is never written: the result is
    // "" (and a warning is logged).
    static std::string build_sql_update(std::string_view schema, std::string_view table,
                                        const std::vector<std::string>& columns, const std::vector<std::string>& values,
                                        const std::vector<std::string>& key_columns,
                                        const std::vector<std::string>& key_values, bool unique_key = false);
    static std::string build_sql_insert(std::string_view schema, std::string_view table,
                                        const std::vector<std::string>& columns, const std::vector<std::string>& values);
    // build_sql_insert up to the first value: "INSERT INTO `s`.`t`(`a`, `b`) VALUES(".
    static std::string build_sql_insert_head(std::string_view schema, std::string_view table,
                                             const std::vector<std::string>& columns);
    // "`k`=v AND `n` IS NULL": the key columns matched with their literals (the WHERE of the
    // statements above, for reads that find a row the same way).
    static std::string row_condition(const std::vector<std::string>& key_columns,
                                     const std::vector<std::string>& key_values);
    // Where the key columns stand among `names`; every column, with unique_key = false, when the
    // key is empty or names a column that is not there (the rule of every "copy as UPDATE").
    static std::vector<std::size_t> key_places(const std::vector<std::string>& names,
                                               const std::vector<std::string>& key, bool& unique_key);
    static std::string build_sql_delete(std::string_view schema, std::string_view table,
                                        const std::vector<std::string>& key_columns,
                                        const std::vector<std::string>& key_values, bool unique_key = false);
};

} // namespace Tavrin::Verdane::Helpers

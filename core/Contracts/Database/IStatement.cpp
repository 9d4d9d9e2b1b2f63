/*
 * Turns cell values into SQL literals and passes them to DatabaseHelper's text builders for
 * one-row INSERT, UPDATE and DELETE statements and for a row's condition. The cell forms first run
 * their values through pack_cells, then give the texts to the plain forms or, for a condition,
 * straight to the helper. One value that cannot be packed makes the whole result empty, so no
 * partial statement comes out. Nothing is stored here: the escaping is asked of get_escapes() for
 * each cell.
 */
#include "core/Contracts/Database/IStatement.hpp"

#include "Providers/Contract/ValueObject.hpp"
#include "core/Helpers/DatabaseHelper.hpp"

#include <glib.h>

namespace Tavrin::Verdane::Contracts::Database {

std::string IStatement::pack_cell(const ValueObjectPtr& value) const {
    if (!value) {
        g_critical("pack_cell: value != NULL");
        return {};
    }
    return Helpers::DatabaseHelper::format_sql_value(value->get_data_type(), value, get_escapes());
}

// An empty list packs to an empty but present list; nullopt means only that some value gave no
// literal.
std::optional<IStatement::Texts> IStatement::pack_cells(const Cells& values) const {
    Texts out;
    out.reserve(values.size());
    for (const auto& value : values) {
        out.push_back(pack_cell(value));
        // Stops at the first failure: with a null pointer second of three values, the third is
        // never packed, and the list cannot reach a builder one literal short.
        if (out.back().empty()) return std::nullopt;
    }
    return out;
}

std::string IStatement::build_sql_update(std::string_view schema, std::string_view table, const Texts& columns,
                                         const Texts& values, const Texts& keys, const Texts& key_values,
                                         bool unique_key) const {
    return Helpers::DatabaseHelper::build_sql_update(schema, table, columns, values, keys, key_values, unique_key);
}

std::string IStatement::build_sql_insert(std::string_view schema, std::string_view table, const Texts& columns,
                                         const Texts& values) const {
    return Helpers::DatabaseHelper::build_sql_insert(schema, table, columns, values);
}

std::string IStatement::build_sql_insert_head(std::string_view schema, std::string_view table,
                                              const Texts& columns) const {
    return Helpers::DatabaseHelper::build_sql_insert_head(schema, table, columns);
}

std::string IStatement::build_sql_delete(std::string_view schema, std::string_view table, const Texts& keys,
                                         const Texts& key_values, bool unique_key) const {
    return Helpers::DatabaseHelper::build_sql_delete(schema, table, keys, key_values, unique_key);
}

std::string IStatement::build_sql_insert_cells(std::string_view schema, std::string_view table, const Texts& columns,
                                               const Cells& values) const {
    auto packed = pack_cells(values);
    return packed ? build_sql_insert(schema, table, columns, *packed) : std::string();
}

std::string IStatement::build_sql_update_cells(std::string_view schema, std::string_view table, const Texts& columns,
                                               const Cells& values, const Texts& keys, const Cells& key_values,
                                               bool unique_key) const {
    auto packed = pack_cells(values);
    // Packed even when the values above failed, so a missing key value is logged in the same call.
    auto packed_keys = pack_cells(key_values);
    return packed && packed_keys ? build_sql_update(schema, table, columns, *packed, keys, *packed_keys, unique_key)
                                 : std::string();
}

std::string IStatement::build_sql_delete_cells(std::string_view schema, std::string_view table, const Texts& keys,
                                               const Cells& key_values, bool unique_key) const {
    auto packed_keys = pack_cells(key_values);
    return packed_keys ? build_sql_delete(schema, table, keys, *packed_keys, unique_key) : std::string();
}

std::string IStatement::row_condition_cells(const Texts& keys, const Cells& key_values) const {
    auto packed_keys = pack_cells(key_values);
    // No keys and no values would pass the size comparison as 0 == 0, hence the separate test for
    // empty keys. The optional is tested before it is dereferenced; two keys with one value give
    // no text.
    if (keys.empty() || !packed_keys || packed_keys->size() != keys.size()) return {};
    return Helpers::DatabaseHelper::row_condition(keys, *packed_keys);
}

} // namespace Tavrin::Verdane::Contracts::Database

#pragma once

#include "Providers/Contract/DBObject.hpp"
#include "Providers/Contract/DataType.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tavrin::Providers::Contract {
class ServerSetting;
class ValueObject;
}

namespace Tavrin::Verdane::Contracts::Database {

// The SQL text factory of one connection: catalogue listings, table paging, account rights,
// renaming and dropping objects, single-row data changes, and the driver connection string.
//
// It only builds text: it never runs SQL, never throws, and may be used from any thread. Every
// result is a new string; an empty result means "nothing to run" (an object kind the dialect has
// no text for, or arguments that cannot make a sound statement) and callers must not run it.
//
// Names (`database`, `user_schema`, `table`, account names, ...) are always quoted or escaped by
// the texts themselves. Arguments documented as fragments (`columns`, `where`, `order`,
// `parameters`, `rights`, `object`, `statements`, the `statement` of explain and analyze) are SQL
// written by the caller and are placed unchanged.
//
// Listing queries store in `column` the index (from 0) of the result column that holds the names.
class IStatement {
public:
    using DataType = Tavrin::Providers::Contract::DataType;
    using DBObject = Tavrin::Providers::Contract::DBObject;
    using ServerSetting = Tavrin::Providers::Contract::ServerSetting;
    using Texts = std::vector<std::string>;
    using ValueObjectPtr = std::shared_ptr<Tavrin::Providers::Contract::ValueObject>;
    using Cells = std::vector<ValueObjectPtr>;

    virtual ~IStatement() = default;

    // How string literals in the texts escape a backslash: as the session reads them.
    virtual Helpers::Sql::Escapes get_escapes() const = 0;
    // A statement of the same connection whose texts escape as given, whatever the session reads
    // (a script that sets its own mode).
    virtual std::shared_ptr<IStatement> with_escapes(Helpers::Sql::Escapes escapes) const = 0;

    // Key=value pairs for the driver's open. Never carries the password in clear.
    virtual std::string build_connection_string(const std::shared_ptr<const ServerSetting>& server) const = 0;

    virtual std::string show_databases(int& column) const = 0;
    virtual std::string show_tables(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string show_views(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string change_database(std::string_view database) const = 0;
    // `statement` is one statement without its semicolon; `format` an output format word (JSON).
    virtual std::string build_explain(std::string_view statement, std::string_view format) const = 0;
    virtual std::string build_analyze(std::string_view statement, std::string_view format) const = 0;
    virtual std::string show_table_spaces(std::string_view database, int& column) const = 0;
    virtual std::string show_table_schemas(std::string_view database, int& column) const = 0;
    virtual std::string show_checks(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string show_excludes(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string show_foreigns(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string show_rules(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string show_uniques(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string show_indexes(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string show_triggers(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string show_functions(std::string_view database, std::string_view user_schema,
                                       int& column) const = 0;
    virtual std::string show_procedures(std::string_view database, std::string_view user_schema,
                                        int& column) const = 0;
    // `parameters` is the parenthesised argument list, e.g. "(1, 'a')".
    virtual std::string call_function(std::string_view database, std::string_view user_schema,
                                      std::string_view function, std::string_view parameters) const = 0;
    virtual std::string call_procedure(std::string_view database, std::string_view user_schema,
                                       std::string_view procedure, std::string_view parameters) const = 0;
    // A query whose `column` holds the object's CREATE text.
    virtual std::string show_source(DBObject object_kind, std::string_view database, std::string_view user_schema,
                                    std::string_view name, int& column) const = 0;
    virtual std::string show_structure(std::string_view database, std::string_view user_schema,
                                       std::string_view table, int& column) const = 0;
    // One page of rows: `columns` is the select list, `where` and `order` come without their
    // keywords (empty for none); no LIMIT clause when `limit` is 0 or less.
    virtual std::string show_content(std::string_view database, std::string_view user_schema, std::string_view table,
                                     std::string_view columns, std::string_view where, std::string_view order,
                                     std::int64_t offset, std::int32_t limit) const = 0;

    // Account operations take names as the object tree shows them: user@host or a bare user name
    // (host "%"). Roles are addressed by the user part alone.
    virtual std::string show_users(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string show_roles(std::string_view database, std::string_view user_schema, int& column) const = 0;
    virtual std::string show_user_detail(std::string_view database, std::string_view user_schema,
                                         std::string_view username) const = 0;
    virtual std::string show_role_detail(std::string_view database, std::string_view user_schema,
                                         std::string_view rolename) const = 0;
    virtual std::string show_user_rights(std::string_view database, std::string_view user_schema,
                                         std::string_view username) const = 0;
    virtual std::string show_role_rights(std::string_view database, std::string_view user_schema,
                                         std::string_view rolename) const = 0;
    // `rights` is a privilege list ("SELECT, INSERT"), `object` a privilege level ("`shop`.*").
    virtual std::string grant_user_rights(std::string_view database, std::string_view user_schema,
                                          std::string_view username, std::string_view object,
                                          std::string_view rights) const = 0;
    virtual std::string revoke_user_rights(std::string_view database, std::string_view user_schema,
                                           std::string_view username, std::string_view object,
                                           std::string_view rights) const = 0;
    virtual std::string grant_role_rights(std::string_view database, std::string_view user_schema,
                                          std::string_view rolename, std::string_view object,
                                          std::string_view rights) const = 0;
    virtual std::string revoke_role_rights(std::string_view database, std::string_view user_schema,
                                           std::string_view rolename, std::string_view object,
                                           std::string_view rights) const = 0;
    // `column` holds the privilege names, `context_column` their contexts.
    virtual std::string show_privileges(int& column, int& context_column) const = 0;
    virtual std::string flush_privileges() const = 0;
    // One row with the number of rows of the table (matching `where` when it is not empty).
    virtual std::string show_effected(std::string_view database, std::string_view user_schema, std::string_view table,
                                      std::string_view where) const = 0;
    virtual std::string show_relations(std::string_view database, std::string_view user_schema,
                                       std::string_view table) const = 0;
    virtual std::string rename_object(DBObject object_kind, std::string_view database, std::string_view user_schema,
                                      std::string_view old_name, std::string_view new_name) const = 0;
    // `object_target` names the index when dropping an index (`object_name` is then its table).
    virtual std::string drop_object(DBObject object_kind, std::string_view database, std::string_view user_schema,
                                    std::string_view object_name, std::string_view object_target) const = 0;
    virtual std::string empty_table(std::string_view database, std::string_view user_schema,
                                    std::string_view table) const = 0;

    virtual std::string transaction(std::string_view name) const = 0;
    virtual std::string rollback(std::string_view name) const = 0;
    virtual std::string commit(std::string_view name) const = 0;

    // The SQL literal of a cell given by its data type and text form (no text: SQL NULL).
    virtual std::string pack_value(DataType data_type, std::optional<std::string_view> value) const = 0;
    // The same literal written at the end of `out` (writers of many rows reuse one buffer).
    virtual void append_value(std::string& out, DataType data_type, std::optional<std::string_view> value) const = 0;
    // `schema`.`identifier`, `identifier` when the schema is empty.
    virtual std::string quote_identifier(std::string_view identifier, std::string_view schema) const = 0;

    // One-row statements, written by DatabaseHelper's builders for every dialect (the one place
    // they are made). Column and key names are quoted by the builders; values are literals as
    // pack_value writes them. A key whose value is NULL is matched with IS NULL. UPDATE and DELETE
    // need at least one key and change at most one row: unless the caller knows the key is unique
    // (a primary key, or a unique key over NOT NULL columns), they end in LIMIT 1. Lists of
    // unequal length give no text.
    std::string build_sql_update(std::string_view schema, std::string_view table, const Texts& columns,
                                 const Texts& values, const Texts& keys, const Texts& key_values,
                                 bool unique_key = false) const;
    std::string build_sql_insert(std::string_view schema, std::string_view table, const Texts& columns,
                                 const Texts& values) const;
    // build_sql_insert up to the first value ("INSERT INTO … VALUES("): the values, each after
    // ", " but the first, and ");" complete it.
    std::string build_sql_insert_head(std::string_view schema, std::string_view table, const Texts& columns) const;
    std::string build_sql_delete(std::string_view schema, std::string_view table, const Texts& keys,
                                 const Texts& key_values, bool unique_key = false) const;
    // CREATE VIEW ... AS `statements` (no closing semicolon).
    virtual std::string build_sql_view(std::string_view user_schema, std::string_view view_name,
                                       std::string_view statements) const = 0;

    // The literal of a cell value, as DatabaseHelper::format_sql_value writes it with this
    // session's escaping (the one function that turns a cell into a literal). A missing value logs
    // a critical message and gives no text.
    std::string pack_cell(const ValueObjectPtr& value) const;
    // The row statements from cell values (for example a result row's values), each packed with
    // pack_cell. No text when a value is missing or the lists cannot make a sound statement.
    std::string build_sql_insert_cells(std::string_view schema, std::string_view table, const Texts& columns,
                                       const Cells& values) const;
    std::string build_sql_update_cells(std::string_view schema, std::string_view table, const Texts& columns,
                                       const Cells& values, const Texts& keys, const Cells& key_values,
                                       bool unique_key = false) const;
    std::string build_sql_delete_cells(std::string_view schema, std::string_view table, const Texts& keys,
                                       const Cells& key_values, bool unique_key = false) const;
    // The WHERE condition of those statements, for reads that find the same row ("`k`=7 AND `n`
    // IS NULL"); no text when there is no key or a value is missing.
    std::string row_condition_cells(const Texts& keys, const Cells& key_values) const;

private:
    // Every value packed; nothing when one is missing.
    std::optional<Texts> pack_cells(const Cells& values) const;
};

using IStatementPtr = std::shared_ptr<IStatement>;

} // namespace Tavrin::Verdane::Contracts::Database

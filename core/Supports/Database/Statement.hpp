#pragma once

#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"

#include <atomic>

namespace Tavrin::Verdane::Contracts::Database {
class IConnection;
}

namespace Tavrin::Verdane::Supports::Database {

// The dialect-neutral statement texts. Operations a dialect has no text for give the empty text;
// the transaction words, pack_value and build_sql_view are complete here (the row builders are
// IStatement's own) and are
// what a dialect inherits. Names are quoted with the one quoting facility (core/Helpers/SqlQuote).
//
// The only state is how string literals escape a backslash: the connection that owns the statement
// sets it from the session's sql_mode (NO_BACKSLASH_ESCAPES) and may change it at any time.
class Statement : public Contracts::Database::IStatement {
public:
    using IConnection = Contracts::Database::IConnection;
    using Escapes = Helpers::Sql::Escapes;

    // `connection` is not owned (the connection owns its statement) and may be null for a
    // statement that is not attached to a connection.
    explicit Statement(IConnection* connection) : connection(connection) {}

    // A statement of the connection; a null connection logs a critical message and gives nothing.
    static std::shared_ptr<Statement> create(IConnection* connection);

    IConnection* const connection;

    Escapes get_escapes() const override { return escapes_.load(std::memory_order_relaxed); }
    void set_escapes(Escapes escapes) { escapes_.store(escapes, std::memory_order_relaxed); }
    std::shared_ptr<IStatement> with_escapes(Escapes escapes) const override;

    std::string build_connection_string(const std::shared_ptr<const ServerSetting>& server) const override;

    std::string show_databases(int& column) const override;
    std::string show_tables(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_views(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string change_database(std::string_view database) const override;
    std::string build_explain(std::string_view statement, std::string_view format) const override;
    std::string build_analyze(std::string_view statement, std::string_view format) const override;
    std::string show_table_spaces(std::string_view database, int& column) const override;
    std::string show_table_schemas(std::string_view database, int& column) const override;
    std::string show_checks(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_excludes(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_foreigns(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_rules(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_uniques(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_indexes(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_triggers(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_functions(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_procedures(std::string_view database, std::string_view user_schema,
                                int& column) const override;
    std::string call_function(std::string_view database, std::string_view user_schema, std::string_view function,
                              std::string_view parameters) const override;
    std::string call_procedure(std::string_view database, std::string_view user_schema, std::string_view procedure,
                               std::string_view parameters) const override;
    std::string show_source(DBObject object_kind, std::string_view database, std::string_view user_schema,
                            std::string_view name, int& column) const override;
    std::string show_structure(std::string_view database, std::string_view user_schema, std::string_view table,
                               int& column) const override;
    std::string show_content(std::string_view database, std::string_view user_schema, std::string_view table,
                             std::string_view columns, std::string_view where, std::string_view order,
                             std::int64_t offset, std::int32_t limit) const override;
    std::string show_users(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_roles(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_user_detail(std::string_view database, std::string_view user_schema,
                                 std::string_view username) const override;
    std::string show_role_detail(std::string_view database, std::string_view user_schema,
                                 std::string_view rolename) const override;
    std::string show_user_rights(std::string_view database, std::string_view user_schema,
                                 std::string_view username) const override;
    std::string show_role_rights(std::string_view database, std::string_view user_schema,
                                 std::string_view rolename) const override;
    std::string grant_user_rights(std::string_view database, std::string_view user_schema, std::string_view username,
                                  std::string_view object, std::string_view rights) const override;
    std::string revoke_user_rights(std::string_view database, std::string_view user_schema,
                                   std::string_view username, std::string_view object,
                                   std::string_view rights) const override;
    std::string grant_role_rights(std::string_view database, std::string_view user_schema, std::string_view rolename,
                                  std::string_view object, std::string_view rights) const override;
    std::string revoke_role_rights(std::string_view database, std::string_view user_schema,
                                   std::string_view rolename, std::string_view object,
                                   std::string_view rights) const override;
    std::string show_privileges(int& column, int& context_column) const override;
    std::string flush_privileges() const override;
    std::string show_effected(std::string_view database, std::string_view user_schema, std::string_view table,
                              std::string_view where) const override;
    std::string show_relations(std::string_view database, std::string_view user_schema,
                               std::string_view table) const override;
    std::string rename_object(DBObject object_kind, std::string_view database, std::string_view user_schema,
                              std::string_view old_name, std::string_view new_name) const override;
    std::string drop_object(DBObject object_kind, std::string_view database, std::string_view user_schema,
                            std::string_view object_name, std::string_view object_target) const override;
    std::string empty_table(std::string_view database, std::string_view user_schema,
                            std::string_view table) const override;

    std::string transaction(std::string_view name) const override;
    std::string rollback(std::string_view name) const override;
    std::string commit(std::string_view name) const override;

    std::string pack_value(DataType data_type, std::optional<std::string_view> value) const override;
    void append_value(std::string& out, DataType data_type, std::optional<std::string_view> value) const override;
    std::string quote_identifier(std::string_view identifier, std::string_view schema) const override;

    std::string build_sql_view(std::string_view user_schema, std::string_view view_name,
                               std::string_view statements) const override;

protected:
    // A single-quoted literal of the text, escaped for the current sql_mode.
    std::string literal(std::string_view text) const;
    // `schema`.`name`, qualified by the schema, or by the database when no schema is given.
    std::string qualified(std::string_view database, std::string_view user_schema, std::string_view name) const;

    // A pair of a driver connection string ("KEY=value;"): a value that holds ";", "{" or "}" or
    // has surrounding blanks is written in braces with "}" doubled, so no value can add a pair.
    static void append_pair(std::string& out, std::string_view key, std::string_view value);
    // DRIVER, SERVER, DATABASE, PORT, then the user name and the password under the given keys. The
    // password is masked: the driver takes it from the record, and the string can reach a log.
    static std::string connection_pairs(const ServerSetting& server, std::string_view user_key,
                                        std::string_view password_key);

private:
    std::atomic<Escapes> escapes_{Escapes::backslash};
};

} // namespace Tavrin::Verdane::Supports::Database

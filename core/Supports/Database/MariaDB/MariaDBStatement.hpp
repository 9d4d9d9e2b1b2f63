/*
 * Declares the MariaDB and MySQL flavour of the generic statement builder, used through the
 * interface it overrides. A caller gets an object from create(), may derive one with other
 * escapes, asks for a text and runs it elsewhere. The methods are const and independent of each
 * other, so they can be called in any order. The private helpers keep account quoting, the rights
 * clauses, constraint listings and the FORMAT option in one place, so user and role variants
 * differ only in how the grantee is written.
 */
#pragma once

#include "core/Supports/Database/Statement.hpp"

namespace Tavrin::Verdane::Supports::Database::MariaDB {

// The statement texts of MariaDB and MySQL: information_schema and `mysql` catalogue queries, SHOW
// statements, account rights, object statements and the paging query. Catalogue filters compare
// names exactly (never with LIKE, where "_" and "%" would match other names), objects are named
// with their database, and accounts are written as 'user'@'host' literals.
class MariaDBStatement : public Statement {
public:
    // Does not check the pointer; the null test is in create(), which is the way in for new
    // callers.
    explicit MariaDBStatement(IConnection* connection) : Statement(connection) {}

    // A statement of the connection; a null connection logs a critical message and gives nothing.
    static std::shared_ptr<MariaDBStatement> create(IConnection* connection);
    // The result is a separate object; the receiver is const and stays as it was.
    std::shared_ptr<IStatement> with_escapes(Escapes escapes) const override;

    // Gives an empty string for a null server, which callers should test before connecting.
    std::string build_connection_string(const std::shared_ptr<const ServerSetting>& server) const override;

    // Here and in the other listings, column is an output: the zero-based position of the name in
    // each result row. It is set on every call, so its earlier value does not matter.
    std::string show_databases(int& column) const override;
    std::string change_database(std::string_view database) const override;
    // The listings take user_schema to fit the common interface, but the text depends on the
    // database alone.
    std::string show_tables(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_views(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_table_spaces(std::string_view database, int& column) const override;
    // Has one row by design, the database itself, so code that walks database, schema and table
    // works unchanged.
    std::string show_table_schemas(std::string_view database, int& column) const override;
    std::string show_checks(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_foreigns(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_uniques(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_indexes(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_triggers(std::string_view database, std::string_view user_schema, int& column) const override;
    // Functions and procedures set column to 1, not 0, so never assume the first column holds the
    // name.
    std::string show_functions(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_procedures(std::string_view database, std::string_view user_schema,
                                int& column) const override;
    // The parameters are SQL text including the parentheses, not a list of values to be quoted.
    std::string call_function(std::string_view database, std::string_view user_schema, std::string_view function,
                              std::string_view parameters) const override;
    std::string call_procedure(std::string_view database, std::string_view user_schema, std::string_view procedure,
                               std::string_view parameters) const override;
    // Column points at the source text here, not at a name, and differs by kind. Check for an
    // empty result before running it, as some kinds have no statement.
    std::string show_source(DBObject object_kind, std::string_view database, std::string_view user_schema,
                            std::string_view name, int& column) const override;
    std::string show_structure(std::string_view database, std::string_view user_schema, std::string_view table,
                               int& column) const override;
    // The fragments are inserted unescaped, so values inside a condition must be quoted by the
    // caller.
    std::string show_content(std::string_view database, std::string_view user_schema, std::string_view table,
                             std::string_view columns, std::string_view where, std::string_view order,
                             std::int64_t offset, std::int32_t limit) const override;
    std::string show_users(std::string_view database, std::string_view user_schema, int& column) const override;
    std::string show_roles(std::string_view database, std::string_view user_schema, int& column) const override;
    // Database and schema are ignored for accounts and roles, which belong to the whole server.
    std::string show_user_detail(std::string_view database, std::string_view user_schema,
                                 std::string_view username) const override;
    std::string show_role_detail(std::string_view database, std::string_view user_schema,
                                 std::string_view rolename) const override;
    // The name may be given with or without a host; without one, the rights shown are those of the
    // '%' account, not of all hosts.
    std::string show_user_rights(std::string_view database, std::string_view user_schema,
                                 std::string_view username) const override;
    std::string show_role_rights(std::string_view database, std::string_view user_schema,
                                 std::string_view rolename) const override;
    // The object is a finished grant target such as *.* or a quoted database and table, since it
    // is not quoted on the way.
    std::string grant_user_rights(std::string_view database, std::string_view user_schema, std::string_view username,
                                  std::string_view object, std::string_view rights) const override;
    std::string revoke_user_rights(std::string_view database, std::string_view user_schema,
                                   std::string_view username, std::string_view object,
                                   std::string_view rights) const override;
    // Same text as for users except that the grantee is a bare role literal with no host.
    std::string grant_role_rights(std::string_view database, std::string_view user_schema, std::string_view rolename,
                                  std::string_view object, std::string_view rights) const override;
    std::string revoke_role_rights(std::string_view database, std::string_view user_schema,
                                   std::string_view rolename, std::string_view object,
                                   std::string_view rights) const override;
    // Returns two positions: the privilege name, and the context that tells which kinds of object
    // it applies to.
    std::string show_privileges(int& column, int& context_column) const override;
    std::string flush_privileges() const override;
    // Takes the same condition text as show_content, so the count can be shown before that
    // condition is used for a change.
    std::string show_effected(std::string_view database, std::string_view user_schema, std::string_view table,
                              std::string_view where) const override;
    std::string show_relations(std::string_view database, std::string_view user_schema,
                               std::string_view table) const override;
    // Only tables, views and users can be renamed; other kinds return an empty string.
    std::string rename_object(DBObject object_kind, std::string_view database, std::string_view user_schema,
                              std::string_view old_name, std::string_view new_name) const override;
    // object_target matters for indexes alone, where it carries the index name while object_name
    // is the table; the other kinds ignore it.
    std::string drop_object(DBObject object_kind, std::string_view database, std::string_view user_schema,
                            std::string_view object_name, std::string_view object_target) const override;
    std::string empty_table(std::string_view database, std::string_view user_schema,
                            std::string_view table) const override;
    // An empty format is the server's default layout; a format that is not a single word returns
    // an empty string after a critical message.
    std::string build_explain(std::string_view statement, std::string_view format) const override;
    std::string build_analyze(std::string_view statement, std::string_view format) const override;

private:
    // 'user'@'host' of an account name (host "%" when the name has none).
    std::string account(std::string_view username) const;
    // 'role': the user part of the name alone.
    std::string role(std::string_view rolename) const;
    // GRANT/REVOKE rights ON object TO/FROM grantee, with GRANT OPTION turned into its clause.
    static std::string grant(std::string_view rights, std::string_view object, const std::string& grantee);
    // Passes GRANT OPTION through unchanged, since REVOKE accepts it in the privilege list and has
    // no separate clause for it.
    static std::string revoke(std::string_view rights, std::string_view object, const std::string& grantee);
    // The head of a TABLE_CONSTRAINTS listing for one database and constraint type.
    std::string constraints(std::string_view database, std::string_view type) const;
    // EXPLAIN/ANALYZE with an optional FORMAT=word.
    static std::string with_format(std::string_view verb, std::string_view statement, std::string_view format);
};

} // namespace Tavrin::Verdane::Supports::Database::MariaDB

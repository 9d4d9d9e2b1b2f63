/*
 * Builds the SQL text for browsing and administering a MariaDB or MySQL server; it only returns
 * strings and sends nothing itself. Names that are compared as values go through literal(), names
 * used as objects through qualified() or quote_identifier(), and accounts through account() or
 * role(). Ready-made fragments such as column lists, conditions, rights and call parameters are
 * inserted as they come, so callers must hand over valid SQL there. Listing methods also set a
 * column index telling the caller where to read the result. An empty string means there is no
 * statement to run.
 */
#include "core/Supports/Database/MariaDB/MariaDBStatement.hpp"

#include "Providers/Contract/ServerSetting.hpp"

#include <glib.h>

#include <cctype>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

namespace Sql = Helpers::Sql;
using Providers::Contract::DBObject;

namespace {

// A format word of EXPLAIN/ANALYZE ("JSON"): letters, digits and "_" only.
bool is_word(std::string_view text) {
    // Without this test an empty word would pass the loop below and count as valid.
    if (text.empty()) return false;
    // The cast matters: isalnum has undefined behaviour for negative values, and a plain char
    // above 127 may be negative.
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// Replaces from left to right without rescanning inserted text, so a replacement that contains the
// search text cannot loop. The search text must not be empty: find would then hit the same
// position forever. The one caller passes a fixed phrase.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (auto hit = text.find(from); hit != std::string_view::npos; hit = text.find(from, pos)) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Moves past the match before the loop header searches again from here; the tail after the
        // last match is appended once the loop ends.
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace

// Builds a fresh statement on the same connection and sets the escapes on that one, so this object
// and whoever shares it keep their own escapes.
std::shared_ptr<Contracts::Database::IStatement> MariaDBStatement::with_escapes(Escapes escapes) const {
    auto copy = std::make_shared<MariaDBStatement>(connection);
    copy->set_escapes(escapes);
    return copy;
}

std::shared_ptr<MariaDBStatement> MariaDBStatement::create(IConnection* connection) {
    if (!connection) {
        g_critical("MariaDBStatement::create: connection != NULL");
        return nullptr;
    }
    return std::make_shared<MariaDBStatement>(connection);
}

// Puts the connection string together from KEY=value; pairs. Every fixed piece carries its own
// closing semicolon, since the next pair is appended directly behind it. A null server logs a
// critical message and gives an empty string.
std::string MariaDBStatement::build_connection_string(const std::shared_ptr<const ServerSetting>& server) const {
    if (!server) {
        g_critical("build_connection_string: server != NULL");
        return {};
    }
    std::string out = connection_pairs(*server, "USER", "PASSWORD");
    // utf8mb4 is the full four-byte UTF-8; the server's older utf8 set stops at three bytes and
    // cannot hold emoji, for example.
    out += "CHARSET=utf8mb4;";
    // The certificate pairs and the verify flag go in together or not at all, so a server without
    // SSL gets no SSL key from this block.
    if (server->get_ssl_using()) {
        append_pair(out, "SSLCA", server->get_ssl_ca_file());
        append_pair(out, "SSLCERT", server->get_ssl_cert_file());
        append_pair(out, "SSLKEY", server->get_ssl_key_file());
        append_pair(out, "SSLCIPHER", server->get_ssl_password());
        out += "SSLVERIFY=1;";
    }
    out += "INTERACTIVE=1;";
    return out;
}

std::string MariaDBStatement::show_databases(int& column) const {
    column = 0;
    return "SHOW DATABASES;";
}

// The database is an identifier here, not a compared value, hence quote_identifier instead of
// literal.
std::string MariaDBStatement::change_database(std::string_view database) const {
    return "use " + Sql::quote_identifier(database) + ";";
}

// The LIKE is on the table type, not on a name: it picks up 'BASE TABLE' and leaves views out. The
// unnamed schema argument is ignored because the database already is the schema.
std::string MariaDBStatement::show_tables(std::string_view database, std::string_view, int& column) const {
    column = 0;
    return "SELECT table_name, table_schema, engine FROM information_schema.tables WHERE table_schema = " +
           literal(database) + " AND table_type LIKE '%TABLE%' ORDER BY table_name;";
}

// The pattern matches both 'VIEW' and 'SYSTEM VIEW', so the tables of information_schema itself
// are listed here and not among the tables.
std::string MariaDBStatement::show_views(std::string_view database, std::string_view, int& column) const {
    column = 0;
    return "SELECT table_name, table_schema, engine FROM information_schema.tables WHERE table_schema = " +
           literal(database) + " AND table_type LIKE '%VIEW%' ORDER BY table_name;";
}

// Echoes the given name back as a single row without touching the catalogue, so a database that
// does not exist yields a row as well.
std::string MariaDBStatement::show_table_spaces(std::string_view database, int& column) const {
    column = 0;
    return "SELECT " + literal(database) + " as name;";
}

std::string MariaDBStatement::show_table_schemas(std::string_view database, int& column) const {
    // A MariaDB database is its own single schema.
    column = 0;
    return "SELECT " + literal(database) + " as name;";
}

// Shared by the check, foreign key and unique listings. The type is placed between quotes without
// escaping, so pass only fixed words as those three do. It is compared whole: 'UNIQUE' does not
// bring in primary keys, whose type is 'PRIMARY KEY'.
std::string MariaDBStatement::constraints(std::string_view database, std::string_view type) const {
    return "select CONSTRAINT_NAME from INFORMATION_SCHEMA.TABLE_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = " +
           literal(database) + " AND CONSTRAINT_TYPE = '" + std::string(type) + "';";
}

std::string MariaDBStatement::show_checks(std::string_view database, std::string_view, int& column) const {
    column = 0;
    return constraints(database, "CHECK");
}

std::string MariaDBStatement::show_foreigns(std::string_view database, std::string_view, int& column) const {
    column = 0;
    return constraints(database, "FOREIGN KEY");
}

std::string MariaDBStatement::show_uniques(std::string_view database, std::string_view, int& column) const {
    column = 0;
    return constraints(database, "UNIQUE");
}

// STATISTICS holds one row per indexed column, so DISTINCT folds an index over two columns back
// into one entry. The table name is put in front because index names repeat between tables: each
// primary key is called PRIMARY, giving orders.PRIMARY and items.PRIMARY.
std::string MariaDBStatement::show_indexes(std::string_view database, std::string_view, int& column) const {
    column = 0;
    return "SELECT DISTINCT CONCAT(TABLE_NAME, '.', INDEX_NAME) FROM INFORMATION_SCHEMA.STATISTICS  WHERE "
           "table_schema = " +
           literal(database) + ";";
}

std::string MariaDBStatement::show_triggers(std::string_view database, std::string_view, int& column) const {
    column = 0;
    return "SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " + literal(database) + ";";
}

// SHOW FUNCTION STATUS returns Db first and Name second, hence column 1 where most listings use 0.
std::string MariaDBStatement::show_functions(std::string_view database, std::string_view, int& column) const {
    column = 1;
    return "SHOW FUNCTION STATUS WHERE Db = " + literal(database);
}

std::string MariaDBStatement::show_procedures(std::string_view database, std::string_view, int& column) const {
    column = 1;
    return "SHOW PROCEDURE STATUS WHERE Db = " + literal(database);
}

// The parameters follow the name directly and must bring their own parentheses: "(1, 2)" ends the
// statement as name(1, 2); and a function without arguments still needs "()".
std::string MariaDBStatement::call_function(std::string_view database, std::string_view user_schema,
                                            std::string_view function, std::string_view parameters) const {
    return "SELECT " + qualified(database, user_schema, function) + std::string(parameters) + ";";
}

// Procedures return no value to select, so they are run with CALL; the parameters follow the same
// rule as for call_function.
std::string MariaDBStatement::call_procedure(std::string_view database, std::string_view user_schema,
                                             std::string_view procedure, std::string_view parameters) const {
    return "CALL " + qualified(database, user_schema, procedure) + std::string(parameters) + ";";
}

// The column index follows the layout of each SHOW CREATE result. Tables and views give the name
// and then the text, so 1; routines and triggers put sql_mode in between, so 2; events add the
// time zone too, so 3. A wrong index would show the mode or the name in place of the source.
std::string MariaDBStatement::show_source(DBObject object_kind, std::string_view database,
                                          std::string_view user_schema, std::string_view name, int& column) const {
    const std::string target = qualified(database, user_schema, name);
    switch (object_kind) {
    case DBObject::Event: column = 3; return "SHOW CREATE EVENT " + target + ";";
    case DBObject::Function: column = 2; return "SHOW CREATE FUNCTION " + target + ";";
    case DBObject::Package: column = 2; return "SHOW CREATE PACKAGE " + target + ";";
    case DBObject::Procedure: column = 2; return "SHOW CREATE PROCEDURE   " + target + ";";
    case DBObject::Sequence: column = 1; return "SHOW CREATE SEQUENCE " + target + ";";
    case DBObject::Table: column = 1; return "SHOW CREATE TABLE " + target + ";";
    case DBObject::Trigger: column = 2; return "SHOW CREATE TRIGGER " + target + ";";
    // A user is not an object inside a database, so the account literal replaces the qualified
    // target; the result has a single column.
    case DBObject::User: column = 0; return "SHOW CREATE USER " + account(name) + ";";
    case DBObject::View: column = 1; return "SHOW CREATE VIEW " + target + ";";
    // Kinds without a SHOW CREATE here give an empty statement, though column is still set.
    default: column = 1; return {};
    }
}

// FULL adds collation, privileges and comment to the plain column list; the column name stays
// first.
std::string MariaDBStatement::show_structure(std::string_view database, std::string_view user_schema,
                                             std::string_view table, int& column) const {
    column = 0;
    return "SHOW FULL COLUMNS FROM " + qualified(database, user_schema, table) + ";";
}

// Columns, where and order are SQL fragments without their keywords, which are added only when the
// fragment is not empty. A limit of 50 with offset 100 ends in LIMIT 50 OFFSET 100; and reads rows
// 101 to 150. Without an order the server promises no stable sequence, so pages may overlap.
std::string MariaDBStatement::show_content(std::string_view database, std::string_view user_schema,
                                           std::string_view table, std::string_view columns, std::string_view where,
                                           std::string_view order, std::int64_t offset, std::int32_t limit) const {
    std::string out = "SELECT " + std::string(columns) + " FROM " + qualified(database, user_schema, table) + " ";
    if (!where.empty()) out += "WHERE " + std::string(where) + " ";
    if (!order.empty()) out += "ORDER BY " + std::string(order) + " ";
    // The offset is tied to the limit: with a limit of zero or less both are left out and the
    // query reads from the first row.
    if (limit > 0) out += "LIMIT " + std::to_string(limit) + " OFFSET " + std::to_string(offset) + ";";
    return out;
}

// Roles share the `mysql`.`user` table with accounts and are told apart by is_role. BINARY makes
// the comparison case-sensitive, which is why both letter cases are listed.
std::string MariaDBStatement::show_users(std::string_view, std::string_view, int& column) const {
    column = 0;
    return "SELECT CONCAT(`user`, '@', `host`) username FROM `mysql`.`user` WHERE BINARY is_role IN ('N', 'n') "
           "ORDER BY username ASC;";
}

std::string MariaDBStatement::show_roles(std::string_view, std::string_view, int& column) const {
    column = 0;
    return "SELECT User FROM `mysql`.`user` WHERE BINARY is_role IN ('Y', 'y') ORDER BY User ASC;";
}

// User and host are quoted separately, because 'bob@localhost' as one literal would name a user
// with an @ in it. A name without a host, such as bob, becomes 'bob'@'%'. Both views point into
// the local split result, which lives until the text is built.
std::string MariaDBStatement::account(std::string_view username) const {
    const Sql::AccountName name = Sql::split_account(username);
    return literal(name.user) + "@" + literal(name.has_host ? std::string_view(name.host) : "%");
}

// Roles have no host, so a host part in the given name is dropped.
std::string MariaDBStatement::role(std::string_view rolename) const {
    return literal(Sql::split_account(rolename).user);
}

// Joins the two tables on host and user together, as the same user name may exist for several
// hosts. Password and lock details are read from the JSON in global_priv. A name without a host
// finds only the '%' account.
std::string MariaDBStatement::show_user_detail(std::string_view, std::string_view, std::string_view username) const {
    const Sql::AccountName name = Sql::split_account(username);
    return "SELECT mu.Host, mu.User, authentication_string, plugin, password_expired, ssl_type, ssl_cipher, "
           "x509_issuer, x509_subject, max_questions, max_updates, max_connections, max_user_connections, "
           "max_statement_time, JSON_VALUE(mgp.priv, '$.password_last_changed') as password_last_changed, "
           "JSON_VALUE(mgp.priv, '$.password_lifetime') as password_lifetime, JSON_VALUE(mgp.priv, "
           "'$.account_locked') as account_locked FROM mysql.user mu, mysql.global_priv mgp WHERE mu.host = "
           "mgp.host AND mu.user = mgp.user AND mu.HOST = " +
           literal(name.has_host ? std::string_view(name.host) : "%") + " AND mu.USER =" + literal(name.user) + ";";
}

// The is_role test keeps an ordinary user of the same name out of the result.
std::string MariaDBStatement::show_role_detail(std::string_view, std::string_view, std::string_view rolename) const {
    return "SELECT `Host`, `User` FROM mysql.global_priv WHERE JSON_VALUE(Priv, '$.is_role') = true AND USER=" +
           role(rolename) + ";";
}

std::string MariaDBStatement::show_user_rights(std::string_view, std::string_view, std::string_view username) const {
    return "SHOW GRANTS FOR " + account(username) + ";";
}

std::string MariaDBStatement::show_role_rights(std::string_view, std::string_view, std::string_view rolename) const {
    return "SHOW GRANTS FOR " + role(rolename) + ";";
}

// USAGE stands for no privilege, so it keeps the list valid even when GRANT OPTION was the only
// right. "SELECT, GRANT OPTION" becomes GRANT SELECT, USAGE ON ... WITH GRANT OPTION; The search
// is case-sensitive. The grantee must already be quoted by account() or role().
std::string MariaDBStatement::grant(std::string_view rights, std::string_view object, const std::string& grantee) {
    // GRANT OPTION is not a privilege of the list but a clause of its own.
    constexpr std::string_view grant_option = "GRANT OPTION";
    const bool with_grant = rights.find(grant_option) != std::string_view::npos;
    const std::string list = with_grant ? replace_all(rights, grant_option, "USAGE") : std::string(rights);
    return "GRANT " + list + " ON " + std::string(object) + " TO " + grantee +
           (with_grant ? " WITH GRANT OPTION;" : ";");
}

std::string MariaDBStatement::revoke(std::string_view rights, std::string_view object, const std::string& grantee) {
    return "REVOKE " + std::string(rights) + " ON " + std::string(object) + " FROM " + grantee + ";";
}

std::string MariaDBStatement::grant_user_rights(std::string_view, std::string_view, std::string_view username,
                                                std::string_view object, std::string_view rights) const {
    return grant(rights, object, account(username));
}

std::string MariaDBStatement::revoke_user_rights(std::string_view, std::string_view, std::string_view username,
                                                 std::string_view object, std::string_view rights) const {
    return revoke(rights, object, account(username));
}

std::string MariaDBStatement::grant_role_rights(std::string_view, std::string_view, std::string_view rolename,
                                                std::string_view object, std::string_view rights) const {
    return grant(rights, object, role(rolename));
}

std::string MariaDBStatement::revoke_role_rights(std::string_view, std::string_view, std::string_view rolename,
                                                 std::string_view object, std::string_view rights) const {
    return revoke(rights, object, role(rolename));
}

std::string MariaDBStatement::show_privileges(int& column, int& context_column) const {
    column = 0;
    context_column = 1;
    return "SHOW PRIVILEGES;";
}

std::string MariaDBStatement::flush_privileges() const {
    return "FLUSH PRIVILEGES;";
}

// Counts the rows a condition matches; an empty condition counts the whole table.
std::string MariaDBStatement::show_effected(std::string_view database, std::string_view user_schema,
                                            std::string_view table, std::string_view where) const {
    std::string out = "SELECT count(*) FROM " + qualified(database, user_schema, table);
    if (!where.empty()) out += " WHERE " + std::string(where);
    return out + ";";
}

// KEY_COLUMN_USAGE also lists primary and unique key columns; for those the referenced columns are
// NULL, so only rows with a referenced table are foreign keys. A schema, when given, takes
// precedence over the database.
std::string MariaDBStatement::show_relations(std::string_view database, std::string_view user_schema,
                                             std::string_view table) const {
    return "SELECT COLUMN_NAME, CONSTRAINT_NAME, REFERENCED_COLUMN_NAME, REFERENCED_TABLE_NAME FROM "
           "information_schema.KEY_COLUMN_USAGE WHERE TABLE_NAME = " +
           literal(table) + " AND TABLE_SCHEMA = " + literal(user_schema.empty() ? database : user_schema) + ";";
}

// RENAME TABLE serves views too. Both names are qualified with the same database, so a rename
// never moves an object to another one. For users a new name without a host is given '%': renaming
// bob@localhost to rob yields 'rob'@'%'.
std::string MariaDBStatement::rename_object(DBObject object_kind, std::string_view database,
                                            std::string_view user_schema, std::string_view old_name,
                                            std::string_view new_name) const {
    switch (object_kind) {
    case DBObject::Table:
    case DBObject::View:
        return "RENAME TABLE " + qualified(database, user_schema, old_name) + " TO " +
               qualified(database, user_schema, new_name) + ";";
    case DBObject::User: return "RENAME USER " + account(old_name) + " TO " + account(new_name) + ";";
    default: return {};
    }
}

std::string MariaDBStatement::drop_object(DBObject object_kind, std::string_view database,
                                          std::string_view user_schema, std::string_view object_name,
                                          std::string_view object_target) const {
    // A lambda, so the qualified name is built only in the cases that use it, not for databases,
    // roles or users.
    const auto target = [&] { return qualified(database, user_schema, object_name); };
    switch (object_kind) {
    // A MariaDB schema is a database.
    case DBObject::Database:
    case DBObject::Schema: return "DROP DATABASE IF EXISTS " + Sql::quote_identifier(object_name) + ";";
    case DBObject::Event: return "DROP EVENT IF EXISTS " + target() + ";";
    case DBObject::Function: return "DROP FUNCTION IF EXISTS " + target() + ";";
    // For an index, object_name is the table and object_target the index: "orders" and "ix_date"
    // drop ix_date on orders. There is no IF EXISTS here, so a missing index is a server error.
    case DBObject::Index: return "DROP INDEX " + Sql::quote_identifier(object_target) + " ON " + target() + ";";
    case DBObject::Procedure: return "DROP PROCEDURE IF EXISTS " + target() + ";";
    case DBObject::Role: return "DROP ROLE IF EXISTS " + role(object_name) + ";";
    case DBObject::Table: return "DROP TABLE IF EXISTS " + target() + ";";
    case DBObject::Trigger: return "DROP TRIGGER IF EXISTS " + target() + ";";
    case DBObject::User: return "DROP USER IF EXISTS " + account(object_name) + ";";
    case DBObject::View: return "DROP VIEW IF EXISTS " + target() + ";";
    // Kinds not handled above, Package and Sequence among them, give an empty statement.
    default: return {};
    }
}

// TRUNCATE is not a row-by-row delete: it commits implicitly, resets AUTO_INCREMENT and fires no
// delete triggers, so it cannot be rolled back.
std::string MariaDBStatement::empty_table(std::string_view database, std::string_view user_schema,
                                          std::string_view table) const {
    return "TRUNCATE TABLE " + qualified(database, user_schema, table) + ";";
}

// Adds the closing semicolon itself, so the statement should come without one. "ANALYZE", "SELECT
// 1" and "JSON" give ANALYZE FORMAT=JSON SELECT 1; and an empty format leaves the FORMAT part out.
std::string MariaDBStatement::with_format(std::string_view verb, std::string_view statement,
                                          std::string_view format) {
    if (format.empty()) return std::string(verb) + " " + std::string(statement) + ";";
    // The format word comes from a choice list; anything else would be SQL of its own.
    if (!is_word(format)) {
        // A string_view need not end in a null byte, so it is copied for %s; the temporary lives
        // until the call has returned.
        g_critical("%s: format must be one word", std::string(verb).c_str());
        return {};
    }
    return std::string(verb) + " FORMAT=" + std::string(format) + " " + std::string(statement) + ";";
}

std::string MariaDBStatement::build_explain(std::string_view statement, std::string_view format) const {
    return with_format("EXPLAIN", statement, format);
}

// Unlike EXPLAIN, ANALYZE really executes the statement in MariaDB, so analysing an UPDATE changes
// the data.
std::string MariaDBStatement::build_analyze(std::string_view statement, std::string_view format) const {
    return with_format("ANALYZE", statement, format);
}

} // namespace Tavrin::Verdane::Supports::Database::MariaDB

/*
 * Gives the default SQL texts for a connection, together with the quoting of values, names and
 * connection strings. The show, call, grant, revoke, rename and drop methods here return an empty
 * string, and those with an output column set it to 0 first. Values go through append_value, which
 * picks a literal form by data type and falls back to a quoted string in the mode given by
 * get_escapes(). Connection strings are put together pair by pair, with braces around values that
 * would otherwise break the format.
 */
#include "core/Supports/Database/Statement.hpp"

#include "Providers/Contract/ServerSetting.hpp"
#include "Providers/Contract/ValueBinary.hpp"

#include <glib.h>

#include <cctype>

namespace Tavrin::Verdane::Supports::Database {

namespace Sql = Helpers::Sql;
using Providers::Contract::DataType;

namespace {

// Compares characters directly, so the result does not depend on the locale.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// [+-]? (digits [. digits?] | . digits) ([eE] [+-]? digits)? — what SQL reads as a number.
bool is_number(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    // Counts the digits on both sides of the point together, so either side may be empty but not
    // both.
    std::size_t digits = 0;
    while (i < n && is_digit(text[i])) ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && is_digit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < n && is_digit(text[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    // Leftover characters mean it is not a plain number: for "1; DROP" the scan stops at index 1,
    // short of the end.
    return i == n;
}

// Compares byte by byte, which is enough for the ASCII words it is used for. The casts matter
// because tolower is undefined for negative char values other than EOF.
bool equals_ignore_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace

// A null connection is logged and gives a null pointer, so callers have to check the result.
std::shared_ptr<Statement> Statement::create(IConnection* connection) {
    if (!connection) {
        g_critical("Statement::create: connection != NULL");
        return nullptr;
    }
    return std::make_shared<Statement>(connection);
}

std::string Statement::literal(std::string_view text) const {
    return Sql::quote_string(text, get_escapes());
}

// Writes one qualifier, not two: the user schema when there is one, otherwise the database.
// ("shop", "", "items") is qualified by shop, ("shop", "sales", "items") by sales.
std::string Statement::qualified(std::string_view database, std::string_view user_schema,
                                 std::string_view name) const {
    return Sql::quote_name(user_schema.empty() ? database : user_schema, name);
}

namespace {

// Wraps a value in braces as ODBC connection strings do. A closing brace inside is doubled so that
// it does not end the value early: "a}b" becomes "{a}}b}".
std::string braced(std::string_view value) {
    std::string out = "{";
    for (char c : value) {
        if (c == '}') out += '}';
        out += c;
    }
    out += '}';
    return out;
}

} // namespace

// Appends key=value; to out. The key is written as it stands, so it must not contain special
// characters itself.
void Statement::append_pair(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += '=';
    // A semicolon would end the pair, a brace could be read as quoting, and spaces at either end
    // could be trimmed by the reader. "p;w" for UID therefore gives "UID={p;w};", while an empty
    // value gives "UID=;".
    if (value.find_first_of(";{}") != std::string_view::npos ||
        (!value.empty() && (value.front() == ' ' || value.back() == ' ')))
        out += braced(value);
    else
        out += value;
    out += ';';
}

// The key names for user and password are parameters, since drivers differ in what they call them;
// the other keys are fixed.
std::string Statement::connection_pairs(const ServerSetting& server, std::string_view user_key,
                                        std::string_view password_key) {
    // The driver name is put in braces whatever it contains, unlike the other values, which get
    // them only when needed.
    std::string out = "DRIVER=" + braced(server.get_driver()) + ";";
    append_pair(out, "SERVER", server.get_host());
    append_pair(out, "DATABASE", server.get_initial());
    append_pair(out, "PORT", std::to_string(server.get_port()));
    append_pair(out, user_key, server.get_username());
    // Only whether a password is set shows in the result: six asterisks or nothing. The string
    // suits display, but it cannot be used to log in with a password.
    append_pair(out, password_key, server.get_password().empty() ? "" : "******");
    return out;
}

// A missing server is logged and gives an empty string. For host h, database d, port 3306, user u
// and a password, the part after the driver is "SERVER=h;DATABASE=d;PORT=3306;UID=u;PWD=******;".
std::string Statement::build_connection_string(const std::shared_ptr<const ServerSetting>& server) const {
    if (!server) {
        g_critical("build_connection_string: server != NULL");
        return {};
    }
    return connection_pairs(*server, "UID", "PWD");
}

std::string Statement::show_databases(int& column) const {
    // Written even though there is no query, so the caller does not read an unset variable. The
    // other methods with a column parameter do the same.
    column = 0;
    return {};
}

std::string Statement::show_tables(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_views(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

// Empty text here means there is no statement to run; callers have to test for it before executing
// the result.
std::string Statement::change_database(std::string_view) const {
    return {};
}

// Adds the closing semicolon unconditionally, so the statement is expected without one: "SELECT 1"
// becomes "EXPLAIN SELECT 1;". The second argument has no effect here.
std::string Statement::build_explain(std::string_view statement, std::string_view) const {
    return "EXPLAIN " + std::string(statement) + ";";
}

// Built like build_explain, with the same expectation that the statement brings no semicolon of
// its own.
std::string Statement::build_analyze(std::string_view statement, std::string_view) const {
    return "ANALYZE " + std::string(statement) + ";";
}

std::string Statement::show_table_spaces(std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_table_schemas(std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_checks(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_excludes(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_foreigns(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_rules(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_uniques(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_indexes(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_triggers(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_functions(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_procedures(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::call_function(std::string_view, std::string_view, std::string_view, std::string_view) const {
    return {};
}

std::string Statement::call_procedure(std::string_view, std::string_view, std::string_view, std::string_view) const {
    return {};
}

std::string Statement::show_source(DBObject, std::string_view, std::string_view, std::string_view,
                                   int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_structure(std::string_view, std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_content(std::string_view, std::string_view, std::string_view, std::string_view,
                                    std::string_view, std::string_view, std::int64_t, std::int32_t) const {
    return {};
}

std::string Statement::show_users(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_roles(std::string_view, std::string_view, int& column) const {
    column = 0;
    return {};
}

std::string Statement::show_user_detail(std::string_view, std::string_view, std::string_view) const {
    return {};
}

std::string Statement::show_role_detail(std::string_view, std::string_view, std::string_view) const {
    return {};
}

std::string Statement::show_user_rights(std::string_view, std::string_view, std::string_view) const {
    return {};
}

std::string Statement::show_role_rights(std::string_view, std::string_view, std::string_view) const {
    return {};
}

std::string Statement::grant_user_rights(std::string_view, std::string_view, std::string_view, std::string_view,
                                         std::string_view) const {
    return {};
}

std::string Statement::revoke_user_rights(std::string_view, std::string_view, std::string_view, std::string_view,
                                          std::string_view) const {
    return {};
}

std::string Statement::grant_role_rights(std::string_view, std::string_view, std::string_view, std::string_view,
                                         std::string_view) const {
    return {};
}

std::string Statement::revoke_role_rights(std::string_view, std::string_view, std::string_view, std::string_view,
                                          std::string_view) const {
    return {};
}

// Has two output positions, and both are set to 0 along with the empty text.
std::string Statement::show_privileges(int& column, int& context_column) const {
    column = 0;
    context_column = 0;
    return {};
}

std::string Statement::flush_privileges() const {
    return {};
}

std::string Statement::show_effected(std::string_view, std::string_view, std::string_view, std::string_view) const {
    return {};
}

std::string Statement::show_relations(std::string_view, std::string_view, std::string_view) const {
    return {};
}

std::string Statement::rename_object(DBObject, std::string_view, std::string_view, std::string_view,
                                     std::string_view) const {
    return {};
}

std::string Statement::drop_object(DBObject, std::string_view, std::string_view, std::string_view,
                                   std::string_view) const {
    return {};
}

std::string Statement::empty_table(std::string_view, std::string_view, std::string_view) const {
    return {};
}

// The argument is ignored in this method and in rollback and commit, so the same text is returned
// whatever name is passed.
std::string Statement::transaction(std::string_view) const {
    return "START TRANSACTION;";
}

std::string Statement::rollback(std::string_view) const {
    return "ROLLBACK;";
}

std::string Statement::commit(std::string_view) const {
    return "COMMIT;";
}

// Builds a new Statement on the same connection and sets the mode there, so literals written
// through this object keep their form. Only the connection and the mode are carried over, and the
// result is a Statement whatever the dynamic type of this object.
std::shared_ptr<Contracts::Database::IStatement> Statement::with_escapes(Escapes escapes) const {
    auto copy = std::make_shared<Statement>(connection);
    copy->set_escapes(escapes);
    return copy;
}

// Returns a single literal as its own string. Code that writes many values can call append_value
// directly and reuse one buffer.
std::string Statement::pack_value(DataType data_type, std::optional<std::string_view> value) const {
    std::string out;
    append_value(out, data_type, value);
    return out;
}

// Appends exactly one SQL literal to out and leaves what is already there alone. The data type
// decides the form, but a text that does not fit its type is still written, as a quoted string,
// and no error is raised here.
void Statement::append_value(std::string& out, DataType data_type, std::optional<std::string_view> value) const {
    // An absent value and the DbNull type both mean NULL. An empty text is not absent: it goes on
    // to the switch and, for a text type, becomes an empty quoted string.
    if (!value || data_type == DataType::DbNull) {
        out += Sql::null_literal;
        return;
    }
    const std::string_view text = *value;
    switch (data_type) {
    case DataType::Boolean:
        // The words are accepted in any letter case, so "True" gives TRUE.
        if (equals_ignore_case(text, "true")) {
            out += "TRUE";
            return;
        }
        if (equals_ignore_case(text, "false")) {
            out += "FALSE";
            return;
        }
        // Other boolean texts are treated like numbers: "1" is written as 1, while "yes" fails
        // is_number and ends up quoted.
        [[fallthrough]];
    case DataType::Int8:
    case DataType::Int16:
    case DataType::Int32:
    case DataType::Int64:
    case DataType::UInt8:
    case DataType::UInt16:
    case DataType::UInt32:
    case DataType::UInt64:
    case DataType::Money:
    case DataType::Float:
    case DataType::Double:
        // Anything but a plain number (NaN, "1; DROP ...") becomes a string literal, which the
        // server converts or refuses; it never becomes SQL.
        if (is_number(text)) out += text;
        else Sql::append_quoted_string(out, text, get_escapes());
        return;
    case DataType::Binary:
    case DataType::Blob:
    case DataType::Geometry: {
        // The text form of byte values: "0x" and hexadecimal digits, or the bytes themselves when
        // they are text. Either way the literal is X'..' of exactly those bytes.
        const auto bytes = Providers::Contract::ValueBinary::parse(text);
        Sql::append_quoted_binary(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return;
    }
    // Types not listed above are written as quoted strings, so a new numeric or binary type needs
    // its own case label to get another form.
    default:
        Sql::append_quoted_string(out, text, get_escapes());
    }
}

// The parameters are in the opposite order to quote_name, which takes the qualifier first; both
// are string views, so the compiler would not notice a swap.
std::string Statement::quote_identifier(std::string_view identifier, std::string_view schema) const {
    return Sql::quote_name(schema, identifier);
}

// Only the name is quoted. The statements are copied as they are and must already be a complete
// query; unlike build_explain, no semicolon is added.
std::string Statement::build_sql_view(std::string_view user_schema, std::string_view view_name,
                                      std::string_view statements) const {
    return "CREATE VIEW " + Sql::quote_name(user_schema, view_name) + " AS " + std::string(statements);
}

} // namespace Tavrin::Verdane::Supports::Database

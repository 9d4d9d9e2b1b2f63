// The MariaDB adapter for accounts: users and roles with their memberships and rights.

#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"

#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/Sql/Lexer.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaAccount.hpp"
#include "core/Supports/Database/MariaDB/MariaDBBuilderText.hpp"

#include <glib.h>

#include <array>

namespace Tavrin::Verdane::Supports::Database::MariaDB {

using namespace MetaModel;
namespace Sql = Helpers::Sql;
namespace Lex = Foundation::Sql;
using Providers::Contract::TableModel;

namespace AdapterText {

// Reads one line of SHOW GRANTS style text by tokens, not by searching the string, so a keyword
// inside a quoted name can't be mistaken for a clause. Both outputs are written only once the
// checks have passed, so on false the caller's strings are unchanged. False means that the line is
// not a plain database or table grant, and read_rights then skips it.
bool parse_grant(std::string_view line, std::string& object, std::string& rights) {
    std::vector<Lex::Token> tokens;
    for (const auto& token : Lex::Lexer::tokenize(line))
        if (token.kind != Lex::TokenKind::Whitespace && token.kind != Lex::TokenKind::LineComment &&
            token.kind != Lex::TokenKind::BlockComment)
            tokens.push_back(token);
    const auto is_word = [&](std::size_t n, std::string_view keyword) {
        return n < tokens.size() && tokens[n].kind == Lex::TokenKind::Word && Lex::word_equals(tokens[n].text(line), keyword);
    };
    if (!is_word(0, "GRANT")) return false;

    // Rights: words and commas up to ON (a role grant has no ON; column rights carry parentheses).
    std::size_t on = 1;
    // A quoted role name or the parenthesis of a column right ends the parse here. An unquoted
    // role passes as a word, runs to the end without meeting ON, and is turned away by the check
    // below.
    for (; on < tokens.size() && !is_word(on, "ON"); ++on)
        if (tokens[on].kind != Lex::TokenKind::Word && tokens[on].text(line) != ",") return false;
    if (on == 1 || on >= tokens.size()) return false;

    // The object: a database and table, each a name or "*"; routine rights name their kind first.
    std::size_t to = on + 1;
    if (is_word(to, "FUNCTION") || is_word(to, "PROCEDURE") || is_word(to, "PACKAGE")) return false;
    // Kept quoted as the server writes it, so a name holding "." stays whole.
    std::string target;
    // Token texts are joined without the white space between them, and TO must still be found, or
    // the line is rejected.
    for (; to < tokens.size() && !is_word(to, "TO"); ++to) {
        const auto& token = tokens[to];
        const std::string_view text = token.text(line);
        if (token.kind == Lex::TokenKind::QuotedName || token.kind == Lex::TokenKind::Word || text == "." ||
            text == "*")
            target += std::string(text);
        else
            return false;
    }
    Sql::PrivilegeLevel level;
    if (target.empty() || to >= tokens.size() || !Sql::split_privilege_level(target, level)) return false;
    // The key is rebuilt from the split parts, because read_rights merges grants by comparing this
    // string.
    target = Sql::privilege_level(level.database, level.table);

    // The rights are cut from the original line, which keeps their spacing. In "GRANT SELECT,
    // INSERT ON ..." the first right starts at 6 and the last ends at 20, so 14 characters are
    // taken. The check that ON is not token 1 makes both indexes valid.
    const std::size_t first = tokens[1].offset;
    rights = strip(line.substr(first, tokens[on - 1].offset + tokens[on - 1].length - first));
    // The search starts after TO and needs both words side by side, since other clauses may stand
    // between the account and WITH GRANT OPTION.
    for (std::size_t n = to + 1; n + 1 < tokens.size(); ++n)
        if (is_word(n, "GRANT") && is_word(n + 1, "OPTION")) {
            rights += ", GRANT OPTION";
            break;
        }
    object = std::move(target);
    return true;
}

} // namespace AdapterText

void MariaDBAdapter::read_rights(const std::string& sql, StringMap& privileges) {
    const auto model = query(sql);
    for (int row = 0; row < static_cast<int>(model->get_n_items()); ++row) {
        std::string object;
        std::string rights;
        if (!AdapterText::parse_grant(cell(*model, 0, row), object, rights)) continue;
        // A second grant on the same object extends the entry instead of replacing it: SELECT
        // followed by INSERT gives "SELECT, INSERT". Text already in the map is kept too, so
        // reading the same grants twice would repeat them.
        auto [entry, added] = privileges.try_emplace(object, rights);
        if (!added) entry->second += ", " + rights;
    }
}

// Expects the columns role, member and admin option, in that order. A row such as dev,
// ann@localhost, Y becomes "dev=ann@localhost" with "true", and a value other than "Y" gives
// "false". A repeated pair overwrites its entry.
void MariaDBAdapter::read_relations(const std::string& sql, StringMap& relations) {
    const auto model = query(sql);
    for (int row = 0; row < static_cast<int>(model->get_n_items()); ++row)
        relations[cell(*model, 0, row) + "=" + cell(*model, 1, row)] = cell(*model, 2, row) == "Y" ? "true" : "false";
}

// Loads the details, then the memberships, then the rights. The user is marked filled last, so an
// early return leaves it open to another attempt, while a filled user is not read again and its
// rights are not appended twice.
void MariaDBAdapter::fill_meta_user(const std::shared_ptr<MetaUser>& user) {
    if (!present(user.get(), "fill_meta_user", "user") || user->is_filled()) return;
    const auto statement = connection->statement();
    if (!present(statement.get(), "fill_meta_user", "statement")) return;
    const std::string& database = user->get_database();
    const std::string& schema = user->get_schema();
    const std::string& name = user->get_name();

    const auto detail = query(statement->show_user_detail(database, schema, name));
    // Without a detail row the attributes stay as they were, but memberships and rights are still
    // read.
    if (detail->get_n_items() > 0) {
        const TableModel& m = *detail;
        const int columns = static_cast<int>(m.get_columns().size());
        auto& attributes = *user->get_attributes();
        // The stored hash is not the password: it never goes where a password typed by the user
        // would be shown or written.
        attributes["AUTHENTICATION_STRING"] = cell(m, 2, 0);
        // The order of these keys is tied to the query's columns: key k is read from column k + 3,
        // so PLUGIN comes from column 3 and MAX_STATEMENT_TIME from column 13. Inserting or moving
        // a key shifts the ones after it.
        static constexpr std::array<const char*, 11> keys{"PLUGIN",          "PASSWORD_POLICY", "SSL_TYPE",
                                                          "X509_CIPHER",     "X509_ISSUER",     "X509_SUBJECT",
                                                          "MAX_QUERIES",     "MAX_UPDATES",     "MAX_CONNECTIONS",
                                                          "USER_CONNECTIONS", "MAX_STATEMENT_TIME"};
        for (std::size_t k = 0; k < keys.size(); ++k) attributes[keys[k]] = cell(m, static_cast<int>(k) + 3, 0);
        // The last three columns may be absent from the result, so each is checked against the
        // column count and gets a default text instead.
        attributes["PASSWORD_CHANGED"] = columns > 14 ? cell(m, 14, 0) : "NULL";
        attributes["PASSWORD_LIFETIME"] = columns > 15 ? cell(m, 15, 0) : "NULL";
        attributes["ACCOUNT_STATE"] = columns > 16 ? cell(m, 16, 0) : "N";
    }
    load_relation(user);
    read_rights(statement->show_user_rights(database, schema, name), *user->get_privileges());
    user->set_filled(true);
}

// Does not look at the filled flag, so it can run again on a loaded user. That updates the admin
// flags and adds new memberships, but entries for memberships since revoked stay in the map.
void MariaDBAdapter::load_relation(const std::shared_ptr<MetaUser>& user) {
    if (!present(user.get(), "load_relation", "user")) return;
    // The mapping table holds user and host in separate columns, so the account name is split
    // before it is compared.
    const Sql::AccountName account = Sql::split_account(user->get_name());
    read_relations("SELECT Role, CONCAT(USER, '@', HOST) username, Admin_option FROM `mysql`.`roles_mapping` WHERE "
                   "USER = " +
                       literal(account.user) + " AND HOST = " + literal(account.host) + ";",
                   *user->get_relations());
}

// Both directions of membership share one map, and the side of "=" tells them apart: for the role
// dev, "dev=ann@localhost" is a member and "admin=dev@" is a role it belongs to.
void MariaDBAdapter::fill_meta_role(const std::shared_ptr<MetaRole>& role) {
    if (!present(role.get(), "fill_meta_role", "role") || role->is_filled()) return;
    const auto statement = connection->statement();
    if (!present(statement.get(), "fill_meta_role", "statement")) return;
    // Only the user part is compared with the mapping table, whereas the rights query below
    // receives the role's name unsplit.
    const std::string role_name = Sql::split_account(role->get_name()).user;
    // Its members, and the roles it is a member of (a role holds an empty host: "name@").
    read_relations("SELECT Role, CONCAT(USER, '@', HOST) username, Admin_option FROM `mysql`.`roles_mapping` WHERE "
                   "Role = " +
                       literal(role_name) + " OR (User = " + literal(role_name) + " AND Host = '');",
                   *role->get_relations());
    read_rights(statement->show_role_rights(role->get_database(), role->get_schema(), role->get_name()),
                *role->get_privileges());
    role->set_filled(true);
}

} // namespace Tavrin::Verdane::Supports::Database::MariaDB

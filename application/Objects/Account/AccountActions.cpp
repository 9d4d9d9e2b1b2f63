/*
 * Turns the difference between an account as loaded and as edited into MariaDB statements, and
 * runs a few account commands directly. The build functions return statement lists for account
 * data, memberships and privileges; delete, rename, lock and unlock execute at once. Membership
 * and privilege statements name the account by its new name, so they belong after the statements
 * that create or rename it. All of them need initialize first, because the server is reached
 * through the connection stored there, which is held weakly and may be gone by the time of a later
 * call.
 */
#include "application/Objects/Account/AccountActions.hpp"

#include "Providers/Contract/DBObject.hpp"
#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "application/Objects/Account/AccountText.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Contracts/Database/IConnection.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Foundation/AsyncComplete.hpp"
#include "core/Foundation/SecretMask.hpp"
#include "core/Foundation/Sql/Lexer.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaAccount.hpp"
#include "services/Mixin/IExploration.hpp"

#include <glib/gi18n-lib.h>
#include <glibmm/ustring.h>

#include <algorithm>
#include <charconv>
#include <optional>

namespace Tavrin::Objects {

using Providers::Contract::DBObject;
using Verdane::MetaModel::MetaAccount;
namespace Sql = Verdane::Helpers::Sql;
namespace Lex = Verdane::Foundation::Sql;

namespace {

// A NULL cell and a missing value both come back as an empty string, so callers cannot tell them
// from empty text.
std::string value_at(const Providers::Contract::TableModel& model, int column, int row) {
    const auto value = model.get_value_at(column, row);
    return value && !value->get_is_null() ? value->to_string() : std::string();
}

std::string attribute(const MetaAccount& account, const char* key) {
    const auto& attributes = *account.get_attributes();
    const auto found = attributes.find(key);
    return found == attributes.end() ? std::string() : found->second;
}

// A whole number of 0 or more as the page gives it ("100", "100.0"); none for anything else.
std::optional<unsigned long long> whole_number_or_none(const std::string& text) {
    const std::string t = AccountText::trimmed(text);
    double value = 0;
    // from_chars reads a point as the decimal sign in every locale. The end check refuses trailing
    // text such as "10 days", and up to the 1e15 bound a double still holds each whole number
    // exactly.
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size() || value < 0 || value > 1e15) return std::nullopt;
    return static_cast<unsigned long long>(value);
}

// A decimal number of 0 or more, written with a point whatever the locale.
std::optional<std::string> decimal_number(const std::string& text) {
    const std::string t = AccountText::trimmed(text);
    double value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    // Written as a negated comparison so that NaN, for which each comparison is false, is refused
    // along with negative numbers.
    if (error != std::errc() || end != t.data() + t.size() || !(value >= 0) || value > 1e15) return std::nullopt;
    char out[64];
    // Fixed notation keeps an exponent out of the SQL text, and the shortest form makes equal
    // values equal text: "5.50" gives "5.5" and "10.0" gives "10".
    const auto written = std::to_chars(out, out + sizeof out, value, std::chars_format::fixed);
    std::string result(out, written.ptr);
    return result;
}

// The plugin of a password account: "default" (or nothing) is the server's own, which it
// stores as mysql_native_password.
std::string plugin_of(const MetaAccount& account) {
    const std::string plugin = attribute(account, "PLUGIN");
    return plugin.empty() ? "default" : plugin;
}

// Keeps an account stored as mysql_native_password from looking changed when the page says
// "default". Without it, saving such an account untouched would lead to an ALTER USER.
bool same_plugin(const std::string& loaded, const std::string& chosen) {
    if (loaded == chosen) return true;
    return chosen == "default" && loaded == "mysql_native_password";
}

// The expiry as the page shows it: a policy the page wrote, else the one the stored lifetime
// says (none: DEFAULT, 0: NEVER, n: INTERVAL n).
std::string expiry_of(const MetaAccount& account) {
    const std::string policy = attribute(account, "PASSWORD_POLICY");
    const auto days = whole_number_or_none(attribute(account, "PASSWORD_LIFETIME"));
    if (policy == "DEFAULT" || policy == "NEVER" || policy == "IMMEDIATE") return policy;
    // An interval without a usable number of days gives an empty text, matching alter_meta_user,
    // which writes no expiry clause in that case.
    if (policy == "INTERVAL") return days && *days >= 1 ? "INTERVAL " + std::to_string(*days) : "";
    // With no policy chosen the lifetime decides: "90" gives "INTERVAL 90", "0" gives "NEVER" and
    // an empty lifetime gives "DEFAULT".
    if (!days) return "DEFAULT";
    return *days == 0 ? "NEVER" : "INTERVAL " + std::to_string(*days);
}

// What ALTER USER would restate, in one comparable form.
std::string restated(const MetaAccount& account) {
    std::string ssl = attribute(account, "SSL_TYPE");
    if (ssl.empty()) ssl = "NONE";
    std::string text = ssl;
    if (ssl == "SPECIFIED")
        for (const char* key : {"X509_ISSUER", "X509_SUBJECT", "X509_CIPHER"}) text += "|" + AccountText::trimmed(attribute(account, key));
    for (const char* key : {"MAX_QUERIES", "MAX_UPDATES", "MAX_CONNECTIONS", "USER_CONNECTIONS"}) {
        const auto n = whole_number_or_none(attribute(account, key));
        // An unreadable number becomes "?", so it differs from 0 but equals another unreadable
        // one.
        text += "|" + (n ? std::to_string(*n) : std::string("?"));
    }
    text += "|" + decimal_number(attribute(account, "MAX_STATEMENT_TIME")).value_or("?");
    return text + "|" + expiry_of(account);
}

using Verdane::MetaModel::StringMap;

// "granted=grantee" of a membership key.
std::pair<std::string, std::string> split_relation(const std::string& key) {
    // Splits at the first "=": "dev=joe@%" gives "dev" and "joe@%". A key without the sign gets an
    // empty grantee, which relation_statements skips.
    const auto at = key.find('=');
    if (at == std::string::npos) return {key, std::string()};
    return {key.substr(0, at), key.substr(at + 1)};
}

// The memberships as loaded, named as after a rename: the old name's rows moved with it.
StringMap renamed_relations(const StringMap& loaded, const std::string& old_name, const std::string& new_name,
                            bool role) {
    // An empty old name means a new account, for which there is nothing to rename.
    if (old_name.empty() || old_name == new_name) return loaded;
    // A role as grantee is keyed with an empty host, "name@", while a user's name already carries
    // its host.
    const std::string old_grantee = role ? old_name + "@" : old_name;
    const std::string new_grantee = role ? new_name + "@" : new_name;
    StringMap out;
    for (const auto& [key, value] : loaded) {
        auto [granted, grantee] = split_relation(key);
        // A role can stand on either side of a key. Renaming "dev" to "ops" turns "dev=joe@%" into
        // "ops=joe@%" and "base=dev@" into "base=ops@". Left under the old name, each membership
        // would look both lost and newly wanted.
        if (role && granted == old_name) granted = new_name;
        if (grantee == old_grantee) grantee = new_grantee;
        out[granted + "=" + grantee] = value;
    }
    return out;
}

// GRANT and REVOKE that turn the memberships `loaded` into `wanted` for the account `name`: a
// role granted to it, or (for a role) it granted to another account or role. A change of the
// admin option alone is written too.
Statements relation_statements(const StringMap& loaded, const StringMap& wanted, const std::string& name, bool role) {
    const std::string self = role ? Sql::quote_identifier(name) : Sql::quote_account(name);
    // The granted role and the grantee of a key, quoted.
    const auto parties = [&](const std::string& key) {
        const auto [granted, grantee] = split_relation(key);
        // When the edited role is the granted side, the other party receives it; otherwise the
        // edited account is the one that receives the role on the left of the key.
        if (role && granted == name) return std::pair{self, Sql::quote_grantee(grantee)};
        return std::pair{Sql::quote_identifier(granted), self};
    };
    Statements grants, revokes;
    for (const auto& [key, value] : wanted) {
        if (split_relation(key).second.empty()) continue;
        const auto [granted, grantee] = parties(key);
        const auto was = loaded.find(key);
        const bool admin = AccountText::is_true(value);
        // A new membership and a gained admin option are both written as a full GRANT, since
        // granting again with the option adds it to an existing membership. A lost option is
        // revoked by itself, which leaves the membership in place.
        if (was == loaded.end() || (admin && !AccountText::is_true(was->second)))
            grants.push_back("GRANT " + granted + " TO " + grantee + (admin ? " WITH ADMIN OPTION;" : ";"));
        else if (!admin && AccountText::is_true(was->second))
            revokes.push_back("REVOKE ADMIN OPTION FOR " + granted + " FROM " + grantee + ";");
    }
    // Memberships that are loaded but no longer wanted are removed whole. Keys present on both
    // sides were settled in the loop above.
    for (const auto& [key, value] : loaded) {
        if (wanted.count(key) || split_relation(key).second.empty()) continue;
        const auto [granted, grantee] = parties(key);
        revokes.push_back("REVOKE " + granted + " FROM " + grantee + ";");
    }
    // Revokes are collected apart and put last. Going from "a=joe@%" to "b=joe@%" therefore grants
    // b first and then revokes a.
    for (auto& statement : revokes) grants.push_back(std::move(statement));
    return grants;
}

// The items of a privilege text, upper case; USAGE (no privilege) is none.
std::vector<std::string> privilege_items(const StringMap& map, const std::string& level) {
    std::vector<std::string> out;
    const auto found = map.find(level);
    if (found == map.end()) return out;
    std::string_view text = found->second;
    while (!text.empty()) {
        const auto comma = text.find(',');
        // At the last item comma is npos, and substr then takes the rest of the text.
        std::string item = Glib::ustring(AccountText::trimmed(text.substr(0, comma))).uppercase();
        if (!item.empty() && item != "USAGE" && std::find(out.begin(), out.end(), item) == out.end())
            out.push_back(std::move(item));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// GRANT and REVOKE that turn the privileges `loaded` into `wanted`, per level: what a level
// lost is revoked, then what it gained is granted. Levels are written from their two names.
template <class Grant, class Revoke>
Statements privilege_statements(const StringMap& loaded, const StringMap& wanted, Grant grant, Revoke revoke) {
    std::vector<std::string> levels;
    // Levels come from both maps: one that exists only in loaded has been removed on the page and
    // must still be visited so that its privileges are revoked.
    for (const auto& [level, text] : wanted) levels.push_back(level);
    for (const auto& [level, text] : loaded)
        if (!wanted.count(level)) levels.push_back(level);
    Statements out;
    for (const auto& key : levels) {
        Sql::PrivilegeLevel parts;
        // A key that does not split into a privilege level is passed over without a statement.
        if (!Sql::split_privilege_level(key, parts)) continue;
        const std::string level = Sql::privilege_level(parts.database, parts.table);
        const auto old_items = privilege_items(loaded, key), new_items = privilege_items(wanted, key);
        // Plain set differences. From "SELECT, INSERT" to "SELECT, UPDATE, GRANT OPTION" the lost
        // list is INSERT and the gained list is UPDATE and GRANT OPTION, which makes three
        // statements: revoke INSERT, grant UPDATE, grant GRANT OPTION.
        std::vector<std::string> lost, gained;
        for (const auto& item : old_items)
            if (std::find(new_items.begin(), new_items.end(), item) == new_items.end()) lost.push_back(item);
        for (const auto& item : new_items)
            if (std::find(old_items.begin(), old_items.end(), item) == old_items.end()) gained.push_back(item);
        // The server takes GRANT OPTION beside ALL PRIVILEGES in no GRANT or REVOKE: it goes alone.
        const auto take_option = [](std::vector<std::string>& items) {
            const auto option = std::find(items.begin(), items.end(), "GRANT OPTION");
            if (option == items.end()) return false;
            items.erase(option);
            return true;
        };
        const bool lost_option = take_option(lost), gained_option = take_option(gained);
        // Revoking comes before granting within a level. When ALL PRIVILEGES is replaced by
        // SELECT, the opposite order would take the fresh SELECT away again.
        if (!lost.empty()) out.push_back(revoke(level, joined(lost)));
        if (lost_option) out.push_back(revoke(level, "GRANT OPTION"));
        if (!gained.empty()) out.push_back(grant(level, joined(gained)));
        if (gained_option) out.push_back(grant(level, "GRANT OPTION"));
    }
    return out;
}

// The privilege piece of either kind, for the account under its new name.
Statements privilege_sql(const Verdane::Contracts::Database::IStatement& statement, const std::string& database,
                         const std::string& schema, const MetaAccount& old_account, const MetaAccount& new_account,
                         bool role) {
    const std::string& name = new_account.get_name();
    // An old account without a name was never stored, so it counts as holding nothing and each
    // wanted privilege is granted.
    const StringMap loaded = old_account.get_name().empty() ? StringMap() : *old_account.get_privileges();
    return privilege_statements(
        loaded, *new_account.get_privileges(),
        [&](const std::string& level, const std::string& list) {
            return role ? statement.grant_role_rights(database, schema, name, level, list)
                        : statement.grant_user_rights(database, schema, name, level, list);
        },
        [&](const std::string& level, const std::string& list) {
            return role ? statement.revoke_role_rights(database, schema, name, level, list)
                        : statement.revoke_user_rights(database, schema, name, level, list);
        });
}

} // namespace

// Puts each statement on a line of its own and masks the joined copy; the list passed in stays
// unmasked, so that is the one to execute.
std::string preview_text(const Statements& statements) {
    std::string text;
    for (const auto& statement : statements) text += statement + "\n";
    return Verdane::Foundation::mask_secrets(text);
}

void IAccountActions::initialize(const AccountConnectionPtr& connection, const std::string& database,
                                 const std::string& schema, Verdane::AsyncCallback callback) {
    connection_ = connection;
    database_ = database;
    dbschema_ = schema;
    // The remembered privileges came from the previous connection, whose server may support
    // others.
    privileges_.clear();
    Verdane::Async::complete(std::move(callback), true);
}

void IAccountActions::initialize_finish(const Verdane::AsyncResultPtr& result) {
    if (result) result->value<bool>();
}

AccountConnectionPtr IAccountActions::connection() const {
    // The connection is stored weakly, so these actions do not keep it open. The returned pointer
    // holds it for as long as the caller keeps it, which is why callers store it in a local
    // variable while they work.
    auto connection = connection_.lock();
    if (!connection) throw Error("Accounts", -1, _("The connection is closed."));
    return connection;
}

std::string IAccountActions::literal(const std::string& text) const {
    auto statement = connection()->statement();
    // How a string must be escaped depends on the server's mode, so the statement object is asked;
    // without one, backslash escaping is assumed.
    return Sql::quote_string(text, statement ? statement->get_escapes() : Sql::Escapes::backslash);
}

PrivilegeMap IAccountActions::load_supported_privileges() {
    // Asked of the server once and then answered from the stored map until initialize clears it.
    // An empty result is not taken as remembered, so the query runs again next time.
    if (!privileges_.empty()) return privileges_;
    auto conn = connection();
    int column = 0, context = 1;
    const std::string sql = conn->statement()->show_privileges(column, context);
    const auto model = conn->execute_as_model(sql);
    PrivilegeMap found;
    for (int row = 0; row < static_cast<int>(model->get_n_items()); ++row) {
        const std::string name = value_at(*model, column, row);
        const std::string upper = Glib::ustring(name).uppercase();
        // USAGE stands for no privilege and PROXY is not offered either. The comparison is made in
        // upper case, while the map keeps the server's own spelling as its key.
        if (name.empty() || upper == "USAGE" || upper == "PROXY") continue;
        found[name] = value_at(*model, context, row);
    }
    privileges_ = found;
    return found;
}

// Executes straight away on the DDL session; nothing is returned for a preview.
void IUserActions::delete_meta_user(const std::string& account) {
    auto conn = connection();
    Mixin::IExploration::ddl_session(conn)->execute_no_query(
        conn->statement()->drop_object(DBObject::User, get_database(), get_dbschema(), account, ""));
}

void IUserActions::rename_meta_user(const std::string& account, const std::string& new_user) {
    auto conn = connection();
    const Sql::AccountName name = Sql::split_account(account);
    // Only the user part changes and the host is carried over: renaming "joe@localhost" to "ann"
    // gives "ann@localhost". An account without a host gets the bare new name.
    const std::string target = name.has_host ? new_user + "@" + name.host : new_user;
    Mixin::IExploration::ddl_session(conn)->execute_no_query(
        conn->statement()->rename_object(DBObject::User, get_database(), get_dbschema(), account, target));
}

// ---- roles

std::string regrant(const std::string& line, const std::string& from, const std::string& grantee) {
    const auto tokens = Lex::Lexer::tokenize(line);
    std::vector<const Lex::Token*> words;
    for (const auto& token : tokens)
        if (token.kind != Lex::TokenKind::Whitespace) words.push_back(&token);
    if (words.empty() || !Lex::word_equals(words.front()->text(line), "GRANT")) return {};
    // The grantee follows the last TO; WITH … may end the line.
    std::size_t to = words.size();
    // The loop runs to the end on purpose, so that a later TO replaces an earlier one.
    for (std::size_t n = 0; n < words.size(); ++n)
        if (words[n]->kind == Lex::TokenKind::Word && Lex::word_equals(words[n]->text(line), "TO")) to = n;
    if (to + 1 >= words.size()) return {};
    const Lex::Token& name = *words[to + 1];
    // An exact comparison, quotes included, so from must be quoted the way the server writes it.
    if (name.text(line) != from) return {};
    const bool last = to + 2 >= words.size() || (words[to + 2]->kind == Lex::TokenKind::Word &&
                                                 Lex::word_equals(words[to + 2]->text(line), "WITH"));
    if (!last) return {};
    // Only the grantee's own characters are replaced; a trailing WITH GRANT OPTION or WITH ADMIN
    // OPTION stays exactly as it was.
    return line.substr(0, name.offset) + grantee + line.substr(name.offset + name.length);
}

// Reads from the server what the old role holds and who holds it, and writes both again for the
// new name. The queries run while the statements are being built, so the old role must still exist
// then.
Statements RoleActionsMariaDB::carry_grants(const std::string& old_name, const std::string& new_name) {
    auto conn = connection();
    Statements out;
    const std::string from = Sql::quote_identifier(old_name), to = Sql::quote_identifier(new_name);
    const auto grants = conn->execute_as_model("SHOW GRANTS FOR " + from);
    for (int row = 0; row < static_cast<int>(grants->get_n_items()); ++row) {
        // The grants of the roles it holds are listed too, given to those roles: not carried.
        std::string line = regrant(value_at(*grants, 0, row), from, to);
        if (!line.empty()) out.push_back(line + ";");
    }
    // The fourth column is 1 on the row of the account this connection is logged in as, which
    // needs separate treatment because it will be the one that creates the new role.
    const auto members = conn->execute_as_model(
        "SELECT User, Host, Admin_option, CONCAT(User, '@', Host) = CURRENT_USER() FROM mysql.roles_mapping WHERE Role = " +
        literal(old_name));
    bool creator = false;
    for (int row = 0; row < static_cast<int>(members->get_n_items()); ++row) {
        const std::string user = value_at(*members, 0, row), host = value_at(*members, 1, row);
        // A role holding the role has no host.
        const std::string grantee =
            host.empty() ? Sql::quote_identifier(user) : Sql::quote_identifier(user) + "@" + Sql::quote_identifier(host);
        const bool admin = value_at(*members, 2, row) == "Y";
        if (value_at(*members, 3, row) == "1") {
            creator = true;
            // CREATE ROLE made its creator a member with the admin option.
            if (admin) continue;
            // The creator held the old role without the admin option, so the option that came with
            // CREATE ROLE is taken back and the plain membership remains.
            out.push_back("REVOKE ADMIN OPTION FOR " + to + " FROM " + grantee + ";");
            continue;
        }
        out.push_back("GRANT " + to + " TO " + grantee + (admin ? " WITH ADMIN OPTION;" : ";"));
    }
    // The creator was no member of the old role, so the membership that CREATE ROLE gives is
    // removed. This comes last because the grants of the new role above rely on that membership's
    // admin option.
    if (!creator) out.push_back("REVOKE " + to + " FROM CURRENT_USER;");
    return out;
}

Statements RoleActionsMariaDB::build_roleinfo_sql(const MetaRolePtr& old_role, const MetaRolePtr& new_role) {
    if (!old_role || !new_role) return {};
    const std::string& old_name = old_role->get_name();
    const std::string& new_name = new_role->get_name();
    if (old_name == new_name) return {};
    auto conn = connection();
    // MariaDB has no statement to rename a role, so a rename is written as create, copy and drop.
    // The drop stands last, so the old role keeps its grants while the earlier statements run. For
    // a new role, whose old name is empty, creating it is enough.
    Statements out{conn->builder()->build_role(new_role)};
    if (old_name.empty()) return out;
    for (auto& statement : carry_grants(old_name, new_name)) out.push_back(std::move(statement));
    out.push_back(conn->statement()->drop_object(DBObject::Role, get_database(), get_dbschema(), old_name, ""));
    return out;
}

Statements RoleActionsMariaDB::build_relation_sql(const MetaRolePtr& old_role, const MetaRolePtr& new_role) {
    if (!old_role || !new_role) return {};
    const std::string& name = new_role->get_name();
    // By the time these statements run, carry_grants has copied the memberships to the new name,
    // so the loaded ones are compared under that name.
    const StringMap loaded = renamed_relations(*old_role->get_relations(), old_role->get_name(), name, true);
    return relation_statements(loaded, *new_role->get_relations(), name, true);
}

Statements RoleActionsMariaDB::build_privilege_sql(const MetaRolePtr& old_role, const MetaRolePtr& new_role) {
    if (!old_role || !new_role) return {};
    // A renamed role holds what the old one held (build_roleinfo_sql carried it).
    return privilege_sql(*connection()->statement(), get_database(), get_dbschema(), *old_role, *new_role, true);
}

// ---- users

void UserActionsMariaDB::lock_meta_user(const std::string& account) {
    Mixin::IExploration::ddl_session(connection())->execute_no_query("ALTER USER IF EXISTS " + Sql::quote_account(account) +
                                                                    " ACCOUNT LOCK;");
}

void UserActionsMariaDB::unlock_meta_user(const std::string& account) {
    Mixin::IExploration::ddl_session(connection())->execute_no_query("ALTER USER IF EXISTS " + Sql::quote_account(account) +
                                                                    " ACCOUNT UNLOCK;");
}

// Chooses between creating and altering by whether the loaded account has a name. An unchanged
// account yields an empty list, so nothing is sent for it.
Statements UserActionsMariaDB::build_userinfo_sql(const MetaUserPtr& old_user, const MetaUserPtr& new_user) {
    if (!old_user || !new_user) return {};
    auto conn = connection();
    if (old_user->get_name().empty()) {
        // No plugin chosen is the server's default one.
        auto made = std::static_pointer_cast<Verdane::MetaModel::MetaUser>(new_user->clone());
        if (const auto found = made->get_attributes()->find("PLUGIN");
            found != made->get_attributes()->end() && found->second.empty())
            made->get_attributes()->erase(found);
        std::string create = conn->builder()->build_user(made);
        while (!create.empty() && create.back() == '\n') create.pop_back();
        return {create};
    }
    const bool renamed = old_user->get_name() != new_user->get_name();
    // A password equal to the loaded one does not count as typed, and an empty field means keep
    // the current one, not remove it.
    const bool typed = !new_user->get_password().empty() && new_user->get_password() != old_user->get_password();
    if (!renamed && !typed && same_plugin(plugin_of(*old_user), plugin_of(*new_user)) &&
        restated(*old_user) == restated(*new_user))
        return {};
    Statements out;
    // RENAME first: a taken name fails before anything changed; ALTER then names the account.
    if (renamed)
        out.push_back(conn->statement()->rename_object(DBObject::User, get_database(), get_dbschema(),
                                                       old_user->get_name(), new_user->get_name()));
    // This may throw, and then the rename collected above is lost with the list, so the caller
    // receives no half of the change.
    out.push_back(alter_meta_user(old_user, new_user));
    return out;
}

std::string UserActionsMariaDB::alter_meta_user(const MetaUserPtr& old_user, const MetaUserPtr& new_user) {
    const auto& u = *new_user;
    std::string text = "ALTER USER " + Sql::quote_account(u.get_name());

    // The stored authentication string stays as it is unless a password was typed or the plugin
    // changed: restating it would replace it.
    const std::string plugin = plugin_of(u);
    const std::string& password = u.get_password();
    const bool typed = !password.empty() && password != old_user->get_password();
    const bool quote_plugin = plugin != "default";
    // The default plugin takes the short IDENTIFIED BY form. unix_socket checks the operating
    // system user, so the typed password is not written; other plugins are named and get the
    // password through PASSWORD().
    if (typed) {
        if (!quote_plugin)
            text += " IDENTIFIED BY " + literal(password);
        else if (plugin == "unix_socket")
            text += " IDENTIFIED VIA unix_socket";
        else
            text += " IDENTIFIED VIA " + Sql::quote_identifier(plugin) + " USING PASSWORD(" + literal(password) + ")";
    } else if (!same_plugin(plugin_of(*old_user), plugin)) {
        // The stored authentication string belongs to the old plugin. Moving from
        // mysql_native_password to another plugin without a typed password is therefore refused,
        // except for unix_socket, which needs none.
        if (plugin != "unix_socket")
            throw Error("Accounts", refused,
                        Glib::ustring::compose(_("Type a password for the authentication plugin %1: the account "
                                                 "cannot keep its stored password under another plugin."),
                                               plugin));
        text += " IDENTIFIED VIA unix_socket";
    }

    text += "\n  ";
    // An empty or unknown type writes no REQUIRE clause, which leaves the server's setting alone.
    // The line break and indent added before it are then trimmed at the end if nothing follows.
    const std::string ssl = attribute(u, "SSL_TYPE");
    if (ssl == "NONE")
        text += "REQUIRE NONE";
    else if (ssl == "ANY")
        text += "REQUIRE SSL";
    else if (ssl == "X509")
        text += "REQUIRE X509";
    else if (ssl == "SPECIFIED") {
        // The first filled field gets REQUIRE and later ones AND: issuer A and cipher B give
        // REQUIRE ISSUER 'A' AND CIPHER 'B'. If no field is filled, the text still ends in the
        // indent's space, which is what the check after the loop looks for; a written literal ends
        // in a quote.
        const char* joint = "REQUIRE ";
        for (const auto& [key, word] : {std::pair{"X509_ISSUER", "ISSUER"}, std::pair{"X509_SUBJECT", "SUBJECT"},
                                        std::pair{"X509_CIPHER", "CIPHER"}}) {
            const std::string value = AccountText::trimmed(attribute(u, key));
            if (value.empty()) continue;
            text += std::string(joint) + word + " " + literal(value);
            joint = " AND ";
        }
        // All three empty: none required.
        if (text.back() == ' ') text += "REQUIRE NONE";
    }

    std::string limits;
    for (const auto& [key, clause] :
         {std::pair{"MAX_QUERIES", "MAX_QUERIES_PER_HOUR"}, std::pair{"MAX_UPDATES", "MAX_UPDATES_PER_HOUR"},
          std::pair{"MAX_CONNECTIONS", "MAX_CONNECTIONS_PER_HOUR"}, std::pair{"USER_CONNECTIONS", "MAX_USER_CONNECTIONS"}}) {
        // Zero is a value and is written; an empty or unreadable field is left out, so the server
        // keeps that limit. MAX_QUERIES 100 with USER_CONNECTIONS 5 alone gives WITH
        // MAX_QUERIES_PER_HOUR 100 MAX_USER_CONNECTIONS 5.
        if (const auto n = whole_number_or_none(attribute(u, key))) limits += std::string(" ") + clause + " " + std::to_string(*n);
    }
    if (const auto time = decimal_number(attribute(u, "MAX_STATEMENT_TIME"))) limits += " MAX_STATEMENT_TIME " + *time;
    if (!limits.empty()) text += "\n  WITH" + limits;

    // Only a policy set on the page is written. A stored lifetime without a policy produces no
    // clause, so the account's expiry stays as it is.
    const std::string policy = attribute(u, "PASSWORD_POLICY");
    if (policy == "DEFAULT")
        text += "\n  PASSWORD EXPIRE DEFAULT";
    else if (policy == "IMMEDIATE")
        text += "\n  PASSWORD EXPIRE";
    else if (policy == "NEVER")
        text += "\n  PASSWORD EXPIRE NEVER";
    else if (policy == "INTERVAL") {
        const auto days = whole_number_or_none(attribute(u, "PASSWORD_LIFETIME"));
        if (days && *days >= 1) text += "\n  PASSWORD EXPIRE INTERVAL " + std::to_string(*days) + " DAY";
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    return text + ";";
}

Statements UserActionsMariaDB::build_relation_sql(const MetaUserPtr& old_user, const MetaUserPtr& new_user) {
    if (!old_user || !new_user) return {};
    const std::string& name = new_user->get_name();
    // RENAME USER takes the account's roles along.
    const StringMap loaded = renamed_relations(*old_user->get_relations(), old_user->get_name(), name, false);
    // A user can only be the grantee, hence false. After renaming "joe@%" to "ann@%", a loaded
    // "dev=joe@%" is compared as "dev=ann@%" and needs no statement.
    return relation_statements(loaded, *new_user->get_relations(), name, false);
}

Statements UserActionsMariaDB::build_privilege_sql(const MetaUserPtr& old_user, const MetaUserPtr& new_user) {
    if (!old_user || !new_user) return {};
    // RENAME USER moves the privileges too, so the loaded ones are compared directly and only real
    // edits give statements, written for the new name.
    return privilege_sql(*connection()->statement(), get_database(), get_dbschema(), *old_user, *new_user, false);
}

} // namespace Tavrin::Objects

// The account editors' statements run on the throwaway server, in both escaping modes: accounts
// of each plugin, host form, TLS form, limit and expiry policy are created, changed in one limit
// and renamed; the server's own account text says what was made and that nothing else changed,
// and the password keeps logging in. Roles renamed keep their grants and members, and a taken
// name changes nothing. The admin option alone is granted or revoked by itself, and a level with
// no privilege writes nothing. Every account a test makes has a unique name and is dropped.
#include "application/Objects/Account/AccountActions.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "Providers/Contract/ValueObject.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaAccount.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Supports/Database/Statement.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/TestServer.hpp"

#include <glibmm/ustring.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace TS = Tavrin::TestSupport;
using namespace Tavrin::Objects;
using Tavrin::Error;
using Tavrin::Verdane::Helpers::Sql::Escapes;
using Tavrin::Verdane::MetaModel::MetaRole;
using Tavrin::Verdane::MetaModel::MetaUser;
using Tavrin::Verdane::Supports::Database::Statement;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

// One account to be made in both escaping modes. The same values feed the new account, the later
// edits and the expected server text, so a changed field alters what several checks look for.
struct AccountCase {
    const char* label;
    std::string user_part; // a unique suffix is added
    std::string host;      // "" for the server's own address
    std::string plugin;
    std::string password;
    // Attribute names as MetaUser holds them. SSL_TYPE has to be present, since the test reads it
    // with at(); the X509 keys may be left out and then stand for empty.
    std::map<std::string, std::string> tls;
    std::string policy, lifetime;
    std::string expire_text; // what SHOW CREATE USER says of the policy ("" for nothing)
    // False where a plain password login from the test's own host cannot be expected, as with
    // unix_socket, a client certificate or a foreign host pattern; the login checks are skipped
    // for those.
    bool logs_in;
};

// Users, passwords and certificate names carry quotes, backticks, semicolons, backslashes and
// bytes beyond ASCII. The backslash matters most: it has to be doubled inside a literal in the
// usual mode and left single under NO_BACKSLASH_ESCAPES, so one value run in both modes shows
// whether the quoting follows the session.
std::vector<AccountCase> account_cases() {
    return {
        {"default, %", "pl`ain'", "%", "default", "it's a \\ secret; DROP", {{"SSL_TYPE", "NONE"}}, "DEFAULT", "",
         "", true},
        {"native, own address", "nat", "", "mysql_native_password", "p\xC3\xA4ss;w\xC3\xB6rd'\\", {{"SSL_TYPE", "NONE"}},
         "NEVER", "", "PASSWORD EXPIRE NEVER", true},
        {"ed25519, %", "ed", "%", "ed25519", "e'd;\\25519 \xE2\x82\xAC", {{"SSL_TYPE", "NONE"}}, "INTERVAL", "30",
         "PASSWORD EXPIRE INTERVAL 30 DAY", true},
        {"unix_socket, localhost", "sock", "localhost", "unix_socket", "", {{"SSL_TYPE", "ANY"}}, "DEFAULT", "", "",
         false},
        {"default, 192.168.%, X509", "net", "192.168.%", "default", "x", {{"SSL_TYPE", "X509"}}, "NEVER", "",
         "PASSWORD EXPIRE NEVER", false},
        {"specified TLS", "tls", "%", "default", "y;'", {{"SSL_TYPE", "SPECIFIED"}, {"X509_ISSUER", "/C=FI/O=it's \\ me"},
          {"X509_SUBJECT", "/CN=a`b'c;d"}, {"X509_CIPHER", "EDH-RSA-DES-CBC3-SHA"}},
         "INTERVAL", "7", "PASSWORD EXPIRE INTERVAL 7 DAY", false},
    };
}

class AccountServer : public ::testing::Test {
protected:
    // Without a server the test is skipped on a developer's machine but fails in CI, so that a
    // missing setting there cannot pass for a green run. In both cases the body does not run.
    void SetUp() override {
        auto found = TS::test_server();
        if (!found) {
            if (TS::running_in_ci()) FAIL() << "TAVRIN_TEST_MARIADB_* is not set: run the tests through scripts/test";
            GTEST_SKIP() << "no test server (run scripts/test)";
        }
        server = *found;
        session = MariaDBConnection::create();
        session->open(TS::server_record(server));
        // The ed25519 cases need this plugin. It is looked up first because installing one that is
        // already loaded is an error, and it stays installed for later tests.
        if (session->execute_as_scalar("SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME = 'ed25519'")
                ->to_string() == "0")
            session->execute_no_query("INSTALL SONAME 'auth_ed25519'");
    }
    // GoogleTest calls this after a skipped SetUp as well; the list is empty then, so the unopened
    // session is not touched.
    void TearDown() override {
        // The list holds accounts and roles mixed, so a name is tried as both, with IF EXISTS for
        // the one it is not. Errors are swallowed to let the cleanup go on with the names after
        // it.
        for (const auto& name : made) {
            try {
                session->execute_no_query("DROP USER IF EXISTS " + Sql::quote_account(name));
                session->execute_no_query("DROP ROLE IF EXISTS " + Sql::quote_identifier(name));
            } catch (...) {
            }
        }
    }

    // Two sides have to agree: the server's sql_mode, which decides how a literal is read, and the
    // client's Statement, which decides how one is written. Changing only one would make strings
    // with backslashes arrive altered. The mode stays on the session until the next call.
    void set_escapes(Escapes escapes) {
        session->execute_no_query(escapes == Escapes::no_backslash
                                      ? "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                                      : "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')");
        // As a session opened under that mode reads it.
        auto statement = std::dynamic_pointer_cast<Statement>(session->statement());
        // An ASSERT in a helper leaves only the helper; the failure is recorded and the calling
        // test goes on.
        ASSERT_TRUE(statement);
        statement->set_escapes(escapes);
    }

    // Runs the statements in order and stops at the first that throws. Account statements commit
    // by themselves, so those already run are not undone; the rename tests depend on which
    // statement comes first.
    void run(const Statements& statements) {
        for (const auto& statement : statements) session->execute_no_query(statement);
    }
    // The first cell as text. An empty result gives "(none)" and an SQL null gives "NULL", so a
    // missing row is not mistaken for an empty column.
    std::string text(const std::string& sql) {
        auto model = session->execute_as_model(sql);
        if (model->get_n_items() == 0) return "(none)";
        auto value = model->get_value_at(0, 0);
        return value && !value->get_is_null() ? value->to_string() : "NULL";
    }
    // The first column of all rows, sorted, because the order in which the server lists grants is
    // not part of what is tested. Expected lists therefore have to be sorted before they are
    // compared.
    std::vector<std::string> lines(const std::string& sql) {
        auto model = session->execute_as_model(sql);
        std::vector<std::string> out;
        for (unsigned row = 0; row < model->get_n_items(); ++row)
            out.push_back(model->get_value_at(0, static_cast<int>(row))->to_string());
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string show_create(const std::string& account) { return text("SHOW CREATE USER " + Sql::quote_account(account)); }
    // Opens a separate connection with the given name and password. An Error from open() counts as
    // a refused login; an exception of another type passes through and fails the test.
    bool logs_in(const std::string& user, const std::string& password) {
        auto record = TS::server_record(server);
        record->set_username(user);
        record->set_password(password);
        auto login = MariaDBConnection::create();
        try {
            login->open(record);
        } catch (const Error&) {
            return false;
        }
        login->close();
        return true;
    }
    // The account as the server holds it now. The builders write the difference between two
    // MetaUser objects, so this has to be called again after a change, or the next comparison
    // starts from an old state.
    std::shared_ptr<MetaUser> loaded(const std::string& account) {
        auto user = std::make_shared<MetaUser>("", "", account);
        session->adapter()->fill_meta_user(user);
        return user;
    }
    // What the information page writes back for an account it loaded, with no field touched.
    static std::shared_ptr<MetaUser> as_page_writes(const MetaUser& from, const std::string& name,
                                                   const AccountCase& c) {
        auto user = std::make_shared<MetaUser>("", "", name);
        auto& a = *user->get_attributes();
        a = *from.get_attributes();
        // The stored credential is not sent back. Together with the empty password this is how an
        // edit says that the password stays as it is.
        a.erase("AUTHENTICATION_STRING");
        // "default" is only a word for creating an account. The loaded account has the real
        // plugin's name, and keeping that one prevents the edit from looking like a change of
        // plugin.
        a["PLUGIN"] = c.plugin == "default" ? from.get_attributes()->at("PLUGIN") : c.plugin;
        a["PASSWORD_POLICY"] = c.policy;
        // The lifetime field has a number even when the policy does not use it; an empty one in
        // the case becomes "1", the same filler as when the account is created.
        a["PASSWORD_LIFETIME"] = c.lifetime.empty() ? "1" : c.lifetime;
        for (const auto& [key, value] : c.tls) a[key] = value;
        return user;
    }

    TS::ServerParams server;
    std::shared_ptr<MariaDBConnection> session;
    std::vector<std::string> made;
};

} // namespace

TEST_F(AccountServer, AccountsAreCreatedChangedInOneLimitAndRenamedKeepingTheirPassword) {
    for (const Escapes escapes : {Escapes::backslash, Escapes::no_backslash}) {
        set_escapes(escapes);
        UserActionsMariaDB actions;
        actions.initialize(session, "", "", nullptr);
        for (const auto& c : account_cases()) {
            SCOPED_TRACE(std::string(c.label) + (escapes == Escapes::no_backslash ? ", NO_BACKSLASH_ESCAPES" : ""));
            // The suffix is new on each pass, so the second escaping mode does not run into the
            // accounts left by the first.
            const std::string user = c.user_part + TS::unique_schema_name("_");
            const std::string host = c.host.empty() ? server.host : c.host;
            const std::string account = user + "@" + host;
            // Noted before the account is made, so a check that fails halfway still leaves its
            // name to the cleanup.
            made.push_back(account);

            // Create.
            auto fresh = std::make_shared<MetaUser>("", "", account);
            fresh->set_password(c.password);
            auto& a = *fresh->get_attributes();
            // The four hourly and connection limits and the statement time have different values,
            // so limits written to the wrong option would show in the query below.
            a = {{"PLUGIN", c.plugin},         {"MAX_QUERIES", "100"},   {"MAX_UPDATES", "20"},
                 {"MAX_CONNECTIONS", "30"},    {"USER_CONNECTIONS", "4"}, {"MAX_STATEMENT_TIME", "1.5"},
                 {"PASSWORD_POLICY", c.policy}, {"PASSWORD_LIFETIME", c.lifetime.empty() ? "1" : c.lifetime}};
            for (const auto& [key, value] : c.tls) a[key] = value;
            // An empty MetaUser as the old state means that there is no account yet. Password,
            // TLS, limits and expiry all have to fit in one CREATE USER, so a refusal cannot leave
            // a half-made account.
            const auto created = actions.build_userinfo_sql(std::make_shared<MetaUser>(), fresh);
            ASSERT_EQ(created.size(), 1u);
            ASSERT_NO_THROW(run(created)) << created.front();

            // These literals go to the session whose mode was just switched, so they are quoted
            // with the same escapes. The condition is kept for use after the rename, when it must
            // match nothing.
            const std::string q = Sql::quote_string(user, escapes), h = Sql::quote_string(host, escapes);
            const std::string where = " FROM mysql.user WHERE User = " + q + " AND Host = " + h;
            // The last value is read back with six decimals, so the 1.5 written above returns as
            // 1.500000.
            EXPECT_EQ(text("SELECT CONCAT_WS('|', max_questions, max_updates, max_connections, max_user_connections, "
                           "max_statement_time)" + where),
                      "100|20|30|4|1.500000");
            const auto tls = [&](const char* key) { return c.tls.count(key) ? c.tls.at(key) : std::string(); };
            // The server stores no TLS requirement as an empty string, not as the word NONE; the
            // other types are stored under the names used here.
            EXPECT_EQ(text("SELECT ssl_type" + where), c.tls.at("SSL_TYPE") == "NONE" ? "" : c.tls.at("SSL_TYPE"));
            EXPECT_EQ(text("SELECT x509_issuer" + where), tls("X509_ISSUER"));
            EXPECT_EQ(text("SELECT x509_subject" + where), tls("X509_SUBJECT"));
            EXPECT_EQ(text("SELECT ssl_cipher" + where), tls("X509_CIPHER"));
            const std::string made_text = show_create(account);
            if (!c.expire_text.empty()) {
                EXPECT_NE(made_text.find(c.expire_text), std::string::npos) << made_text;
            }
            if (c.plugin == "ed25519" || c.plugin == "unix_socket") {
                EXPECT_NE(made_text.find(c.plugin), std::string::npos) << made_text;
            }
            if (c.logs_in) {
                EXPECT_TRUE(logs_in(user, c.password));
                // The empty password must be turned away too, which shows that the login above
                // succeeded through the password and not because the account is open.
                EXPECT_FALSE(logs_in(user, ""));
            }

            // One limit changed, the password left alone: only that limit differs.
            auto old = loaded(account);
            // The load gives no password back, and the builder takes an empty one as unchanged.
            EXPECT_EQ(old->get_password(), "");
            auto edited = as_page_writes(*old, account, c);
            (*edited->get_attributes())["MAX_UPDATES"] = "25";
            const auto alter = actions.build_userinfo_sql(old, edited);
            ASSERT_EQ(alter.size(), 1u);
            // Without an IDENTIFIED clause the server keeps the stored credential, so neither the
            // plugin nor the hash can change by accident.
            EXPECT_EQ(alter.front().find("IDENTIFIED"), std::string::npos) << alter.front();
            ASSERT_NO_THROW(run(alter)) << alter.front();
            std::string expected = made_text;
            // "MAX_UPDATES_PER_HOUR" has 20 characters, with the space and two digits 23, so
            // exactly the old limit is exchanged. The rest of the account text must match to the
            // letter, which covers the TLS terms, the expiry, the other limits and the credential.
            expected.replace(expected.find("MAX_UPDATES_PER_HOUR 20"), 23, "MAX_UPDATES_PER_HOUR 25");
            EXPECT_EQ(show_create(account), expected);
            if (c.logs_in) {
                EXPECT_TRUE(logs_in(user, c.password));
                EXPECT_FALSE(logs_in(user, ""));
            }

            // Renamed: the same account under the new name.
            const std::string renamed_user = user + "_r";
            const std::string renamed = renamed_user + "@" + host;
            // The old name stays in the list beside the new one, since a rename that fails leaves
            // the account under it.
            made.push_back(renamed);
            old = loaded(account);
            edited = as_page_writes(*old, renamed, c);
            const auto rename = actions.build_userinfo_sql(old, edited);
            // Renaming takes two statements, and RENAME USER has to be the first: if the new name
            // cannot be had, run() stops before anything else is changed.
            ASSERT_EQ(rename.size(), 2u);
            EXPECT_EQ(rename.front().rfind("RENAME USER", 0), 0u);
            ASSERT_NO_THROW(run(rename)) << rename.front() << rename.back();
            const std::string head_old = "CREATE USER " + Sql::quote_account(account);
            const std::string head_new = "CREATE USER " + Sql::quote_account(renamed);
            // Only the opening, CREATE USER and the quoted name, may differ. Cutting the old
            // opening off by its length leaves the part that has to be carried over unchanged, the
            // new limit of 25 included.
            EXPECT_EQ(show_create(renamed), head_new + expected.substr(head_old.size()));
            EXPECT_EQ(text("SELECT COUNT(*)" + where), "0");
            if (c.logs_in) {
                EXPECT_TRUE(logs_in(renamed_user, c.password));
                EXPECT_FALSE(logs_in(renamed_user, ""));
            }
        }
    }
}

TEST_F(AccountServer, APasswordOrPluginChangeIsWrittenOnlyWhenAsked) {
    UserActionsMariaDB actions;
    actions.initialize(session, "", "", nullptr);
    const std::string user = TS::unique_schema_name("pw");
    const std::string account = user + "@%";
    made.push_back(account);
    auto fresh = std::make_shared<MetaUser>("", "", account);
    fresh->set_password("first");
    (*fresh->get_attributes())["PLUGIN"] = "default";
    run(actions.build_userinfo_sql(std::make_shared<MetaUser>(), fresh));

    // Only the plugin, TLS, policy and lifetime are read by as_page_writes; the empty fields
    // merely fill their places.
    const AccountCase c{"", "", "%", "default", "", {{"SSL_TYPE", "NONE"}}, "DEFAULT", "", "", true};
    // A new password typed: it alone logs in afterwards.
    auto old = loaded(account);
    auto edited = as_page_writes(*old, account, c);
    edited->set_password("se;cond'");
    const auto typed = actions.build_userinfo_sql(old, edited);
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_NE(typed.front().find("IDENTIFIED"), std::string::npos);
    // The preview is text for showing to people, so the password may not appear in it, while the
    // statement that is run does hold it.
    EXPECT_EQ(preview_text(typed).find("se;cond"), std::string::npos) << preview_text(typed);
    run(typed);
    EXPECT_TRUE(logs_in(user, "se;cond'"));
    EXPECT_FALSE(logs_in(user, "first"));

    // Another password plugin without a password would lose the stored one: refused.
    old = loaded(account);
    edited = as_page_writes(*old, account, c);
    (*edited->get_attributes())["PLUGIN"] = "ed25519";
    try {
        actions.build_userinfo_sql(old, edited);
        // Reached only if the builder returned normally. The refusal has to come while the
        // statements are built, before any of them can reach the server.
        ADD_FAILURE() << "no refusal";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), IUserActions::refused);
    }
    // Rename to a taken name: fails at RENAME, the account stays as it was.
    const std::string other = TS::unique_schema_name("pw2") + "@%";
    made.push_back(other);
    // Occupies the name that the edit below asks for. The changed query limit in that edit is the
    // trace to look for: if the run went on past the failed RENAME, the account's text would
    // differ from the one taken before.
    session->execute_no_query("CREATE USER " + Sql::quote_account(other));
    edited = as_page_writes(*old, other, c);
    (*edited->get_attributes())["MAX_QUERIES"] = "77";
    const std::string before = show_create(account);
    EXPECT_THROW(run(actions.build_userinfo_sql(old, edited)), Error);
    EXPECT_EQ(show_create(account), before);
    EXPECT_TRUE(logs_in(user, "se;cond'"));
}

TEST_F(AccountServer, RenamedRolesKeepGrantsAndMembersAndATakenNameLosesNothing) {
    RoleActionsMariaDB actions;
    actions.initialize(session, "", "", nullptr);
    const std::string base = TS::unique_schema_name("ro");
    // The role under test sits in the middle: it holds one role, and is held by an account and by
    // another role. These links, the database and column privileges and the admin options are what
    // a rename has to carry over.
    const std::string role = base + "`r'o;le", held = base + "_held", member_role = base + "_member";
    const std::string member = base + "_u@%", taken = base + "_taken", fresh_name = base + "_new";
    for (const auto& n : {role, held, member_role, taken, fresh_name, member}) made.push_back(n);
    const auto id = [](const std::string& n) { return Sql::quote_identifier(n); };
    for (const auto& n : {role, held, member_role, taken}) session->execute_no_query("CREATE ROLE " + id(n));
    session->execute_no_query("CREATE USER " + Sql::quote_account(member));
    session->execute_no_query("GRANT SELECT, INSERT ON `mysql`.* TO " + id(role));
    session->execute_no_query("GRANT SELECT (`User`) ON `mysql`.`user` TO " + id(role));
    session->execute_no_query("GRANT " + id(held) + " TO " + id(role) + " WITH ADMIN OPTION");
    session->execute_no_query("GRANT " + id(role) + " TO " + Sql::quote_account(member) + " WITH ADMIN OPTION");
    session->execute_no_query("GRANT " + id(role) + " TO " + id(member_role));

    // The grants with the role's own quoted name replaced by <R>, so that the list of the old name
    // can be compared with that of the new one. The inner loop catches repeated mentions in one
    // line, each search starting one past the last hit.
    const auto grants = [&](const std::string& name) {
        auto out = lines("SHOW GRANTS FOR " + id(name));
        for (auto& line : out)
            for (auto at = line.find(id(name)); at != std::string::npos; at = line.find(id(name), at + 1))
                line.replace(at, id(name).size(), "<R>");
        return out;
    };
    // Members are read from the mapping table because SHOW GRANTS for a role lists what it holds,
    // not who holds it. The admin option is part of the line, as in "name@host:Y".
    const auto members = [&](const std::string& name) {
        return lines("SELECT CONCAT(User, '@', Host, ':', Admin_option) FROM mysql.roles_mapping WHERE Role = " +
                     Sql::quote_string(name));
    };
    const auto grants_before = grants(role);
    const auto members_before = members(role);
    ASSERT_EQ(members_before.size(), 3u); // the creator, the user, the role

    auto loaded_role = std::make_shared<MetaRole>("", "", role);
    // A taken name: CREATE ROLE fails first, nothing else ran.
    auto to_taken = std::make_shared<MetaRole>("", "", taken);
    const auto refused = actions.build_roleinfo_sql(loaded_role, to_taken);
    // A role is renamed by making a new one, copying what belongs to it and dropping the old. DROP
    // ROLE has to be last: an error earlier in the list then stops the run while the old role is
    // still whole.
    EXPECT_EQ(refused.back().rfind("DROP ROLE", 0), 0u);
    EXPECT_THROW(run(refused), Error);
    EXPECT_EQ(grants(role), grants_before);
    EXPECT_EQ(members(role), members_before);

    // A free name: everything moves, the old role is gone.
    auto to_fresh = std::make_shared<MetaRole>("", "", fresh_name);
    run(actions.build_roleinfo_sql(loaded_role, to_fresh));
    EXPECT_EQ(grants(fresh_name), grants_before);
    EXPECT_EQ(members(fresh_name), members_before);
    // Roles are kept in the same table as accounts, so a count of 0 shows that the old name is
    // gone from there altogether.
    EXPECT_EQ(text("SELECT COUNT(*) FROM mysql.global_priv WHERE User = " + Sql::quote_string(role)), "0");

    // Unchanged: nothing; new: CREATE ROLE.
    EXPECT_TRUE(actions.build_roleinfo_sql(to_fresh, to_fresh).empty());
    const auto created = actions.build_roleinfo_sql(std::make_shared<MetaRole>(), loaded_role);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created.front().rfind("CREATE ROLE", 0), 0u);
}

// USAGE stands for no privilege, and PROXY is granted on an account and not on a database or
// table, so neither fits a list of switches. Names are compared in upper case, since the listing
// has them in mixed case, as "Select" shows.
TEST_F(AccountServer, SupportedPrivilegesLeaveOutUsageAndProxy) {
    UserActionsMariaDB actions;
    actions.initialize(session, "", "", nullptr);
    const auto privileges = actions.load_supported_privileges();
    EXPECT_TRUE(privileges.count("Select"));
    for (const auto& [name, context] : privileges) {
        EXPECT_NE(Glib::ustring(name).uppercase(), "USAGE");
        EXPECT_NE(Glib::ustring(name).uppercase(), "PROXY");
    }
}

// They run on a second session: a transaction open on the bound one stays open.
TEST_F(AccountServer, LockUnlockRenameAndDeleteActOnTheNamedAccountAtOnce) {
    UserActionsMariaDB actions;
    actions.initialize(session, "", "", nullptr);
    // The new name is only the user part, while the other calls take the whole account; the host
    // "192.168.%" has to be carried over by the rename itself.
    const std::string user = TS::unique_schema_name("op") + "`'", renamed = user + "_r";
    const std::string account = user + "@192.168.%";
    made.push_back(account);
    made.push_back(renamed + "@192.168.%");
    session->execute_no_query("CREATE USER " + Sql::quote_account(account));
    // Account statements commit an open transaction of the session they run on. This one is opened
    // as a witness: had an operation used the bound session, @@in_transaction would be 0 at the
    // end.
    session->execute_no_query("START TRANSACTION");
    actions.lock_meta_user(account);
    EXPECT_NE(show_create(account).find("ACCOUNT LOCK"), std::string::npos) << show_create(account);
    actions.unlock_meta_user(account);
    EXPECT_EQ(show_create(account).find("ACCOUNT LOCK"), std::string::npos) << show_create(account);
    // The host pattern stays; only the user part is new.
    actions.rename_meta_user(account, renamed);
    EXPECT_EQ(text("SELECT COUNT(*) FROM mysql.user WHERE Host = '192.168.%' AND User = " + Sql::quote_string(renamed)),
              "1");
    EXPECT_THROW(actions.rename_meta_user(account, renamed), Error); // gone: the server's error
    actions.delete_meta_user(renamed + "@192.168.%");
    EXPECT_EQ(text("SELECT COUNT(*) FROM mysql.user WHERE User = " + Sql::quote_string(renamed)), "0");
    EXPECT_EQ(text("SELECT @@in_transaction"), "1") << "the bound session's transaction was committed";
    session->execute_no_query("ROLLBACK");
}

namespace {

// One save of the membership and privilege pages: keys set (value) or dropped (nullopt).
struct GrantStep {
    const char* label;
    // A relation's key is "granted=grantee" and its value says whether the admin option is held. A
    // privilege's key is the quoted level and its value the list of privileges. Dropping a key
    // takes a membership away, whereas an empty value keeps the key with no privilege in it.
    std::vector<std::pair<std::string, std::optional<std::string>>> relations, privileges;
    std::vector<std::string> grants; // SHOW GRANTS afterwards, sorted, <A> the account
};

// Applies the changes on top of what was loaded; keys that are not named keep their values and so
// produce no statement.
void apply(Tavrin::Verdane::MetaModel::StringMap& map,
           const std::vector<std::pair<std::string, std::optional<std::string>>>& changes) {
    for (const auto& [key, value] : changes) {
        if (value)
            map[key] = *value;
        else
            map.erase(key);
    }
}

} // namespace

TEST_F(AccountServer, MembershipsAndPrivilegesFollowThePagesAndAnUnchangedSaveRunsNothing) {
    const std::string base = TS::unique_schema_name("gr");
    const std::string r1 = base + "r`1 'x", r2 = base + "r.2_%";
    // Names holding ".", "_", "%", a backtick, a quote and a space.
    const std::string db = base + "d.b_%`'", table_db = base + "t.d b";
    for (const auto& n : {r1, r2}) {
        made.push_back(n);
        session->execute_no_query("CREATE ROLE " + Sql::quote_identifier(n));
    }
    // A grant on a single table needs the table to exist, so this database is really created. The
    // other one is not: a grant on a database level is accepted without it.
    session->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(table_db));
    session->execute_no_query("CREATE TABLE " + Sql::quote_name(table_db, "t.x'y`") + " (i INT)");
    // In a grant on a whole database "_" and "%" are wildcards, so the name goes through
    // database_pattern to match only itself. On a table level the name is taken literally and is
    // quoted without that step.
    const std::string L = Sql::privilege_level(Sql::database_pattern(db), "*");
    const std::string T = Sql::privilege_level(table_db, "t.x'y`");
    const std::string R1 = Sql::quote_identifier(r1), R2 = Sql::quote_identifier(r2);

    for (const Escapes escapes : {Escapes::backslash, Escapes::no_backslash}) {
        set_escapes(escapes);
        const std::string user = base + (escapes == Escapes::backslash ? "u`'s p" : "v`'s p"), account = user + "@%";
        made.push_back(account);
        session->execute_no_query("CREATE USER " + Sql::quote_account(account));
        const std::string A = Sql::quote_account(account);
        // The steps build on each other: each starts from what the one before left on the server,
        // so their order cannot be changed without new expectations. The second writes "TRUE" in
        // capitals to show that case does not matter. In the third, "USAGE" and an empty list both
        // mean that nothing is left at that level, and GRANT OPTION comes back as a clause at the
        // end of the line.
        const std::vector<GrantStep> steps = {
            {"roles and privileges granted",
             {{r1 + "=" + account, "false"}, {r2 + "=" + account, "true"}},
             {{"*.*", "SELECT, PROCESS"}, {L, "SELECT, INSERT"}, {T, "SELECT"}},
             {"GRANT " + R1 + " TO " + A, "GRANT " + R2 + " TO " + A + " WITH ADMIN OPTION",
              "GRANT SELECT, INSERT ON " + L + " TO " + A, "GRANT SELECT ON " + T + " TO " + A,
              "GRANT SELECT, PROCESS ON *.* TO " + A}},
            {"admin option alone, on and off",
             {{r1 + "=" + account, "TRUE"}, {r2 + "=" + account, "false"}},
             {},
             {"GRANT " + R1 + " TO " + A + " WITH ADMIN OPTION", "GRANT " + R2 + " TO " + A,
              "GRANT SELECT, INSERT ON " + L + " TO " + A, "GRANT SELECT ON " + T + " TO " + A,
              "GRANT SELECT, PROCESS ON *.* TO " + A}},
            {"a role taken away, ALL PRIVILEGES with GRANT OPTION, a group emptied",
             {{r2 + "=" + account, std::nullopt}},
             {{"*.*", "USAGE"}, {L, "ALL PRIVILEGES, GRANT OPTION"}, {T, ""}},
             {"GRANT " + R1 + " TO " + A + " WITH ADMIN OPTION", "GRANT ALL PRIVILEGES ON " + L + " TO " + A +
              " WITH GRANT OPTION", "GRANT USAGE ON *.* TO " + A}},
            {"ALL PRIVILEGES and GRANT OPTION taken back",
             {},
             {{L, "SELECT"}},
             {"GRANT " + R1 + " TO " + A + " WITH ADMIN OPTION", "GRANT SELECT ON " + L + " TO " + A,
              "GRANT USAGE ON *.* TO " + A}},
            {"everything off", {{r1 + "=" + account, std::nullopt}}, {{L, ""}}, {"GRANT USAGE ON *.* TO " + A}},
        };
        UserActionsMariaDB actions;
        actions.initialize(session, "", "", nullptr);
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(step.label) + (escapes == Escapes::no_backslash ? ", NO_BACKSLASH_ESCAPES" : ""));
            auto old = loaded(account);
            // The edits go to a copy, as the builders need the loaded state beside it to find the
            // difference.
            auto wanted = std::static_pointer_cast<MetaUser>(old->clone());
            apply(*wanted->get_relations(), step.relations);
            apply(*wanted->get_privileges(), step.privileges);
            // Memberships come first, then privileges, joined into one list so that a single run
            // covers the whole save.
            Statements statements = actions.build_relation_sql(old, wanted);
            for (auto& s : actions.build_privilege_sql(old, wanted)) statements.push_back(s);
            ASSERT_NO_THROW(run(statements)) << preview_text(statements);
            auto expected = step.grants;
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(lines("SHOW GRANTS FOR " + A), expected) << preview_text(statements);
            // Loaded again, the same pages save nothing.
            auto again = loaded(account);
            // The wanted state still has the page's own spelling, such as "TRUE" or an empty list
            // for a level the account no longer holds. Comparing it with a fresh load shows that a
            // different spelling alone is not taken for a change.
            EXPECT_TRUE(actions.build_relation_sql(again, wanted).empty());
            EXPECT_TRUE(actions.build_privilege_sql(again, wanted).empty()) << preview_text(actions.build_privilege_sql(again, wanted));
            EXPECT_TRUE(actions.build_privilege_sql(again, again).empty());
        }
    }

    // A role: its members (an account, a role) and the roles it is a member of, both ways.
    set_escapes(Escapes::backslash);
    // In a relation's key a role as grantee is written with an empty host, as "name@", while an
    // account has its real host after the "@". Which side of "=" the edited role is on tells
    // whether it holds the other or is held by it.
    const std::string role = base + "ro`'le x", member_role = base + "m.r", account = base + "w`'s@%";
    for (const auto& n : {role, member_role, account}) made.push_back(n);
    session->execute_no_query("CREATE ROLE " + Sql::quote_identifier(member_role));
    session->execute_no_query("CREATE USER " + Sql::quote_account(account));
    RoleActionsMariaDB actions;
    actions.initialize(session, "", "", nullptr);
    auto fresh = std::make_shared<MetaRole>("", "", role);
    (*fresh->get_relations())[r1 + "=" + role + "@"] = "false";
    (*fresh->get_relations())[role + "=" + account] = "true";
    (*fresh->get_privileges())["*.*"] = "USAGE";
    (*fresh->get_privileges())[L] = "SELECT";
    auto none = std::make_shared<MetaRole>();
    // The role has to exist before anything can be granted to it or through it, so its own
    // statement leads and the memberships and privileges follow.
    Statements statements = actions.build_roleinfo_sql(none, fresh);
    for (auto& s : actions.build_relation_sql(none, fresh)) statements.push_back(s);
    for (auto& s : actions.build_privilege_sql(none, fresh)) statements.push_back(s);
    ASSERT_NO_THROW(run(statements)) << preview_text(statements);
    const std::string R = Sql::quote_identifier(role);
    // The account that creates a role becomes a member with the admin option on its own; it is
    // filtered out so that only the members written by the page are compared.
    const auto members = [&] {
        return lines("SELECT CONCAT(User, '@', Host, ':', Admin_option) FROM mysql.roles_mapping WHERE Role = " +
                     Sql::quote_string(role) + " AND CONCAT(User, '@', Host) <> CURRENT_USER()");
    };
    // For a role the server also lists the grants of the roles it holds, hence the USAGE line that
    // names R1 as its grantee.
    std::vector<std::string> expected{"GRANT " + R1 + " TO " + R, "GRANT SELECT ON " + L + " TO " + R,
                                      "GRANT USAGE ON *.* TO " + R, "GRANT USAGE ON *.* TO " + R1};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines("SHOW GRANTS FOR " + R), expected);
    EXPECT_EQ(members(), std::vector<std::string>{account + ":Y"});

    // Admin option off, a role as member, a role it held given up, one more it holds.
    auto old = std::make_shared<MetaRole>("", "", role);
    session->adapter()->fill_meta_role(old);
    auto wanted = std::static_pointer_cast<MetaRole>(old->clone());
    // One save with the four kinds of change: an option switched off on a membership that stays, a
    // member added, a held role given up and another taken on. The listing below must then name R2
    // where it named R1.
    apply(*wanted->get_relations(), {{role + "=" + account, "false"},
                                     {role + "=" + member_role + "@", "true"},
                                     {r1 + "=" + role + "@", std::nullopt},
                                     {r2 + "=" + role + "@", "true"}});
    statements = actions.build_relation_sql(old, wanted);
    for (auto& s : actions.build_privilege_sql(old, wanted)) statements.push_back(s);
    ASSERT_NO_THROW(run(statements)) << preview_text(statements);
    expected = {"GRANT " + R2 + " TO " + R + " WITH ADMIN OPTION", "GRANT SELECT ON " + L + " TO " + R,
                "GRANT USAGE ON *.* TO " + R, "GRANT USAGE ON *.* TO " + R2};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines("SHOW GRANTS FOR " + R), expected);
    // A role among the members has no host, so its line reads "name@:Y".
    auto expected_members = std::vector<std::string>{account + ":N", member_role + "@:Y"};
    std::sort(expected_members.begin(), expected_members.end());
    EXPECT_EQ(members(), expected_members);
    auto again = std::make_shared<MetaRole>("", "", role);
    session->adapter()->fill_meta_role(again);
    EXPECT_TRUE(actions.build_relation_sql(again, wanted).empty()) << preview_text(actions.build_relation_sql(again, wanted));
    EXPECT_TRUE(actions.build_privilege_sql(again, again).empty());

    // Renamed: what the role held moved with it, so only the page's changes are written.
    const std::string renamed = role + "_n";
    made.push_back(renamed);
    auto moved = std::static_pointer_cast<MetaRole>(again->clone());
    moved->set_name(renamed);
    // A copy by value, because the map it comes from is emptied and filled again under the new
    // keys.
    auto relations = *moved->get_relations();
    moved->get_relations()->clear();
    for (const auto& [key, value] : relations) {
        std::string k = key;
        // The role as the granted side: "role=..." becomes "role_n=...", with the rest of the key
        // untouched.
        if (k.rfind(role + "=", 0) == 0) k = renamed + k.substr(role.size());
        // The role as the grantee, at the end of the key. With the role "ab" and the key "r=ab@",
        // 5 - 2 - 1 = 2 is where "ab@" starts, so "r=" is kept and the key becomes "r=ab_n@".
        if (k.size() > role.size() + 1 && k.compare(k.size() - role.size() - 1, std::string::npos, role + "@") == 0)
            k = k.substr(0, k.size() - role.size() - 1) + renamed + "@";
        (*moved->get_relations())[k] = value;
    }
    statements = actions.build_roleinfo_sql(again, moved);
    // The keys differ from the loaded ones only by the role's new name, and the builders have to
    // see through that. Statements for memberships here would repeat what the rename already
    // moves.
    const auto relation_part = actions.build_relation_sql(again, moved);
    const auto privilege_part = actions.build_privilege_sql(again, moved);
    EXPECT_TRUE(relation_part.empty()) << preview_text(relation_part);
    EXPECT_TRUE(privilege_part.empty()) << preview_text(privilege_part);
    ASSERT_NO_THROW(run(statements)) << preview_text(statements);
    const std::string N = Sql::quote_identifier(renamed);
    std::vector<std::string> moved_grants;
    for (auto line : expected) {
        // Only lines whose grantee is the renamed role change; 4 is the length of " TO ". The
        // USAGE line of R2 belongs to another role and stays as it is. The new name can shift the
        // order, so the list is sorted again afterwards.
        if (line.find(" TO " + R) != std::string::npos) line = line.substr(0, line.find(" TO " + R)) + " TO " + N +
                                                                 line.substr(line.find(" TO " + R) + 4 + R.size());
        moved_grants.push_back(line);
    }
    std::sort(moved_grants.begin(), moved_grants.end());
    EXPECT_EQ(lines("SHOW GRANTS FOR " + N), moved_grants);
    // The cleanup list covers accounts and roles only, so the database is dropped here.
    session->execute_no_query("DROP DATABASE " + Sql::quote_identifier(table_db));
}

TEST_F(AccountServer, TheAdminOptionAloneIsGrantedOrRevokedByItselfAndTheMembershipStays) {
    // Each membership a page can change, held without the admin option: the option turned on is
    // one GRANT … WITH ADMIN OPTION, turned off one REVOKE ADMIN OPTION FOR …, never a plain REVOKE.
    const std::string base = TS::unique_schema_name("ao");
    const std::string held = base + "h`1", role = base + "r`2", member_role = base + "m", user = base + "u'1";
    const std::string account = user + "@%";
    for (const auto& n : {held, role, member_role, account}) made.push_back(n);
    for (const auto& n : {held, role, member_role}) session->execute_no_query("CREATE ROLE " + Sql::quote_identifier(n));
    session->execute_no_query("CREATE USER " + Sql::quote_account(account));
    // As written by hand: the names' backticks doubled, the user's quote kept.
    const std::string H = "`" + base + "h``1`", R = "`" + base + "r``2`", M = "`" + base + "m`",
                      U = "`" + base + "u'1`@`%`";
    struct Case {
        const char* label;
        // A membership where the role is the granted side is also edited on the role's page, so
        // three of the four cases go through the role's builder.
        bool role_page;       // the role's editor, else the user's
        std::string key;      // the membership, granted=grantee
        std::string granted, grantee; // the role granted and to whom, quoted
        std::string mapping;  // its row in mysql.roles_mapping: Role, then User@Host
    };
    const std::vector<Case> cases{
        {"a user holding a role", false, held + "=" + account, H, U, held + " " + user + "@%"},
        {"a role holding a role", true, held + "=" + role + "@", H, R, held + " " + role + "@"},
        {"an account holding the role", true, role + "=" + account, R, U, role + " " + user + "@%"},
        {"a role holding the role", true, role + "=" + member_role + "@", R, M, role + " " + member_role + "@"},
    };
    // Looks the membership up by role, user and host in one string. If the row were gone the
    // answer would be "(none)" and not "N", so this also tells a lost membership from one that
    // merely lost its option.
    const auto admin_option = [&](const Case& c, Escapes escapes) {
        return text("SELECT Admin_option FROM mysql.roles_mapping WHERE CONCAT(Role, ' ', User, '@', Host) = " +
                    Sql::quote_string(c.mapping, escapes));
    };
    for (const Escapes escapes : {Escapes::backslash, Escapes::no_backslash}) {
        set_escapes(escapes);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (escapes == Escapes::no_backslash ? ", NO_BACKSLASH_ESCAPES" : ""));
            // Granted plainly by hand, so the case starts as a member without the option, whatever
            // the builders do.
            session->execute_no_query("GRANT " + c.granted + " TO " + c.grantee);
            ASSERT_EQ(admin_option(c, escapes), "N");
            // On first, then off, with the state loaded anew each time, so the second pass starts
            // from the option that the first one really set.
            for (const bool on : {true, false}) {
                Statements relations, privileges;
                if (c.role_page) {
                    RoleActionsMariaDB actions;
                    actions.initialize(session, "", "", nullptr);
                    auto old = std::make_shared<MetaRole>("", "", role);
                    session->adapter()->fill_meta_role(old);
                    auto wanted = std::static_pointer_cast<MetaRole>(old->clone());
                    // The key must already be there from the load. If it were spelled differently,
                    // the assignment below would add a second membership, and the GRANT that
                    // followed would not be about the option.
                    ASSERT_TRUE(wanted->get_relations()->count(c.key)) << c.key;
                    (*wanted->get_relations())[c.key] = on ? "true" : "false";
                    relations = actions.build_relation_sql(old, wanted);
                    privileges = actions.build_privilege_sql(old, wanted);
                } else {
                    UserActionsMariaDB actions;
                    actions.initialize(session, "", "", nullptr);
                    auto old = loaded(account);
                    auto wanted = std::static_pointer_cast<MetaUser>(old->clone());
                    ASSERT_TRUE(wanted->get_relations()->count(c.key)) << c.key;
                    (*wanted->get_relations())[c.key] = on ? "true" : "false";
                    relations = actions.build_relation_sql(old, wanted);
                    privileges = actions.build_privilege_sql(old, wanted);
                }
                const std::string expected = on ? "GRANT " + c.granted + " TO " + c.grantee + " WITH ADMIN OPTION;"
                                                : "REVOKE ADMIN OPTION FOR " + c.granted + " FROM " + c.grantee + ";";
                // The whole list is compared, so an extra statement fails as well; a REVOKE and a
                // new GRANT would reach the same end but leave a moment without the membership.
                EXPECT_EQ(relations, Statements{expected});
                EXPECT_TRUE(privileges.empty()) << preview_text(privileges);
                ASSERT_NO_THROW(run(relations)) << preview_text(relations);
                EXPECT_EQ(admin_option(c, escapes), on ? "Y" : "N") << "still a member, the option " << (on ? "on" : "off");
            }
            // Takes the membership away so that the next escaping mode can start again from a
            // plain grant.
            session->execute_no_query("REVOKE " + c.granted + " FROM " + c.grantee);
        }
    }
}

TEST_F(AccountServer, ALevelWithNoPrivilegeGrantsAndRevokesNothing) {
    // What the pages write for a group with no switch on ("") and a global page with none
    // ("USAGE"), beside a level the account holds.
    const std::string base = TS::unique_schema_name("el");
    const std::string db = base + "d_b", table_db = base + "t";
    session->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(table_db));
    session->execute_no_query("CREATE TABLE " + Sql::quote_name(table_db, "t") + " (i INT)");
    const std::string L = Sql::privilege_level(Sql::database_pattern(db), "*"), T = Sql::privilege_level(table_db, "t");
    // The one level that the account and the role do hold. It must come through the save
    // untouched, neither revoked nor granted again.
    const std::string held = Sql::privilege_level(Sql::database_pattern(table_db), "*");
    const std::string user = base + "u@%", role = base + "r";
    made.push_back(user);
    made.push_back(role);
    session->execute_no_query("CREATE USER " + Sql::quote_account(user));
    session->execute_no_query("CREATE ROLE " + Sql::quote_identifier(role));
    for (const auto& grantee : {Sql::quote_account(user), Sql::quote_identifier(role)})
        session->execute_no_query("GRANT INSERT ON " + held + " TO " + grantee);
    using Levels = std::vector<std::pair<std::string, std::optional<std::string>>>;
    struct Case {
        const char* label;
        bool role;
        bool fresh; // a new account: nothing loaded
        Levels levels;
    };
    const std::vector<Case> cases{
        {"a database group", false, false, {{L, ""}}},
        {"a table group", false, false, {{T, ""}}},
        {"both, and the global page with none", false, false, {{"*.*", "USAGE"}, {L, ""}, {T, ""}}},
        {"a role's database group", true, false, {{L, ""}}},
        {"a new user's groups", false, true, {{"*.*", "USAGE"}, {L, ""}, {T, ""}}},
        {"a new role's groups", true, true, {{"*.*", "USAGE"}, {L, ""}, {T, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string grantee = c.role ? Sql::quote_identifier(role) : Sql::quote_account(user);
        // Taken before the builders run, to be compared with the same listing at the end.
        const auto before = lines("SHOW GRANTS FOR " + grantee);
        Statements statements;
        if (c.role) {
            RoleActionsMariaDB actions;
            actions.initialize(session, "", "", nullptr);
            auto old = std::make_shared<MetaRole>("", "", role);
            session->adapter()->fill_meta_role(old);
            auto wanted = std::static_pointer_cast<MetaRole>(old->clone());
            // For a new account the old state is empty. The privileges cloned from the server are
            // cleared too, or the level that is held would count as newly wanted and rightly
            // produce a GRANT.
            if (c.fresh) {
                old = std::make_shared<MetaRole>();
                wanted->get_privileges()->clear();
            }
            apply(*wanted->get_privileges(), c.levels);
            statements = actions.build_privilege_sql(old, wanted);
        } else {
            UserActionsMariaDB actions;
            actions.initialize(session, "", "", nullptr);
            auto old = loaded(user);
            auto wanted = std::static_pointer_cast<MetaUser>(old->clone());
            // The same preparation as for a role: nothing loaded on the old side, and only the
            // case's own levels on the wanted side.
            if (c.fresh) {
                old = std::make_shared<MetaUser>();
                wanted->get_privileges()->clear();
            }
            apply(*wanted->get_privileges(), c.levels);
            statements = actions.build_privilege_sql(old, wanted);
        }
        // Revoking at a level where nothing was granted is an error on the server, and a grant
        // without a privilege has no valid form, so an empty group has to result in no statement
        // at all.
        EXPECT_TRUE(statements.empty()) << preview_text(statements);
        ASSERT_NO_THROW(run(statements)) << preview_text(statements);
        EXPECT_EQ(lines("SHOW GRANTS FOR " + grantee), before);
    }
    session->execute_no_query("DROP DATABASE " + Sql::quote_identifier(table_db));
}

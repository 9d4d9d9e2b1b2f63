// Account DDL run on the throwaway server: what the builder writes for a typed password with an
// authentication plugin is accepted, and the account then logs in with that password.
#include "core/Supports/Database/MariaDB/MariaDBBuilder.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Model/MetaAccount.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

namespace {

using Tavrin::Error;
using Tavrin::TestSupport::server_record;
using Tavrin::Verdane::MetaModel::MetaUser;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBBuilder;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;

} // namespace

// Four accounts are made in turn, one for each pairing of two escaping modes with two plugins.
// Each must accept the typed password and refuse a different one.
TEST(MariaDBAccountDdlServer, ATypedPasswordWithAPluginLogsIn) {
    TAVRIN_REQUIRE_SERVER(server);
    auto admin = MariaDBConnection::create();
    admin->open(server_record(server));
    const auto installed =
        admin->execute_as_scalar("SELECT COUNT(*) FROM information_schema.PLUGINS WHERE PLUGIN_NAME = 'ed25519'");
    // Installs the plugin only when the catalogue does not list it, because installing it a second
    // time is an error.
    if (installed->to_string() == "0") admin->execute_no_query("INSTALL SONAME 'auth_ed25519'");

    const std::string password = "it's a \\ secret";
    using Tavrin::Verdane::Helpers::Sql::Escapes;
    for (const Escapes escapes : {Escapes::backslash, Escapes::no_backslash})
    for (const char* plugin : {"ed25519", "mysql_native_password"}) {
        SCOPED_TRACE(plugin);
        // The session's escaping mode decides how the password's backslash is read.
        const bool plain = escapes == Escapes::no_backslash;
        SCOPED_TRACE(plain ? "NO_BACKSLASH_ESCAPES" : "backslash escapes");
        // The admin session lives through all four passes, so the mode is set again in each one.
        // sql_mode is a set: appending a name that is already there, as on the second plugin's
        // pass, changes nothing.
        admin->execute_no_query(plain ? "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')"
                                      : "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')");
        const std::string account = Tavrin::TestSupport::unique_schema_name("acct");
        auto user = std::make_shared<MetaUser>("", "", account + "@" + server.host);
        user->set_password(password);
        user->get_attributes()->insert({{"PLUGIN", plugin}, {"SSL_TYPE", "NONE"}});
        // The builder must be given the mode the session was just put in. Otherwise the server
        // would read another password out of the literal than the one typed.
        const std::string ddl = admin->builder()->with_escapes(escapes)->build_create(user, true);
        ASSERT_NO_THROW(admin->execute_no_query(ddl)) << ddl;

        auto login = server_record(server);
        login->set_username(account);
        // Here the password travels as plain connection data, not as an SQL literal, so it shows
        // what the server really stored.
        login->set_password(password);
        auto as_user = MariaDBConnection::create();
        EXPECT_NO_THROW(as_user->open(login));
        // CURRENT_USER() names the account the server matched, so this proves that the login did
        // not fall to some other account, such as an anonymous one.
        EXPECT_EQ(as_user->execute_as_scalar("SELECT CURRENT_USER()")->to_string(), account + "@" + server.host);
        as_user->close();
        // One character more must be refused; without this check, an account that lets in any
        // password would pass too. The connection was closed above and is opened again with the
        // changed record.
        login->set_password(password + "x");
        EXPECT_THROW(as_user->open(login), Error);
        // Backticks keep this statement independent of the escaping mode the pass has left on the
        // session.
        admin->execute_no_query("DROP USER `" + account + "`@`" + server.host + "`");
    }
}

// Databases and schemas of a real connection, and the providers that answer without a query.
#include "application/Helpers/DataHelper.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

using Tavrin::Helpers::DataHelper;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

// Ties a temporary database to the life of an open connection: the constructor creates it and the
// destructor removes it, also when a fatal assertion leaves the test early.
struct Session {
    std::shared_ptr<MariaDBConnection> conn = MariaDBConnection::create();
    // A name that needs quoting in every statement that carries it.
    std::string schema = Tavrin::TestSupport::unique_schema_name("dh") + "`'x";

    // `provider` changes only what the record says. The connection remains a MariaDBConnection to
    // the same server, so the test can try the rules of other providers without their servers.
    explicit Session(const Tavrin::TestSupport::ServerParams& server, const std::string& provider = "MariaDB") {
        auto record = Tavrin::TestSupport::server_record(server);
        record->set_provider(provider);
        conn->open(record);
        conn->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(schema));
    }
    // The drop needs the connection, so it comes before the close.
    ~Session() {
        conn->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(schema));
        conn->close();
    }
};

} // namespace

TEST(DataHelperOnServer, DatabasesMapToThemselvesAndEachIsItsOwnSchema) {
    TAVRIN_REQUIRE_SERVER(server);
    Session s(server);
    const auto databases = DataHelper::list_databases(s.conn);
    // Fatal because at() below would throw for an absent key.
    ASSERT_TRUE(databases.count(s.schema));
    EXPECT_EQ(databases.at(s.schema), s.schema);
    ASSERT_TRUE(databases.count("information_schema"));
    for (const auto& [name, schema] : databases) EXPECT_EQ(name, schema);

    EXPECT_EQ(DataHelper::list_schemas(s.conn, s.schema), std::vector<std::string>{s.schema});
}

TEST(DataHelperOnServer, OtherProvidersAnswerByTheirOwnRules) {
    TAVRIN_REQUIRE_SERVER(server);
    {
        // The saved record's provider decides, whatever the connection talks to.
        Session s(server, "PostgreSQL");
        // The names still come from the server, as the new schema's presence shows, but its value
        // is "public" instead of its own name.
        const auto databases = DataHelper::list_databases(s.conn);
        ASSERT_TRUE(databases.count(s.schema));
        EXPECT_EQ(databases.at(s.schema), "public");
    }
    {
        Session s(server, "SQLite");
        // Set after the open: the connection would take the path as its first database.
        s.conn->get_server()->set_initial("C:\\Users\\me\\data\\shop.db");
        // The answer is built from the path alone: the part after the last backslash is the name
        // and "main" the schema. The databases on the server do not appear.
        EXPECT_EQ(DataHelper::list_databases(s.conn), (std::map<std::string, std::string>{{"shop.db", "main"}}));
        s.conn->get_server()->set_initial("/home/me/data/stock.sqlite");
        EXPECT_EQ(DataHelper::list_databases(s.conn), (std::map<std::string, std::string>{{"stock.sqlite", "main"}}));
    }
    {
        Session s(server, "Oracle");
        // For this provider the answer is empty, although the server has at least the session's
        // own database.
        EXPECT_TRUE(DataHelper::list_databases(s.conn).empty());
    }
}

TEST(DataHelperOnServer, QueryFailuresReachTheCaller) {
    TAVRIN_REQUIRE_SERVER(server);
    // Does not use Session, whose destructor would run a statement on the connection closed here.
    auto conn = MariaDBConnection::create();
    conn->open(Tavrin::TestSupport::server_record(server));
    conn->close();
    // A closed connection must raise an error, so that callers can tell a failure from a server
    // without databases.
    EXPECT_THROW(DataHelper::list_databases(conn), Tavrin::Error);
    EXPECT_THROW(DataHelper::list_schemas(conn, "mysql"), Tavrin::Error);
}

// Databases and schemas of a real connection, and the providers that answer without a query.
#include "services/Helpers/DataHelper.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

#include <thread>

using Tavrin::Helpers::DataHelper;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

struct Session {
    std::shared_ptr<MariaDBConnection> conn = MariaDBConnection::create();
    // A name that needs quoting in every statement that carries it.
    std::string schema = Tavrin::TestSupport::unique_schema_name("dh") + "`'x";

    explicit Session(const Tavrin::TestSupport::ServerParams& server, const std::string& provider = "MariaDB") {
        auto record = Tavrin::TestSupport::server_record(server);
        record->set_provider(provider);
        conn->open(record);
        conn->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(schema));
    }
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
        const auto databases = DataHelper::list_databases(s.conn);
        ASSERT_TRUE(databases.count(s.schema));
        EXPECT_EQ(databases.at(s.schema), "public");
    }
    {
        Session s(server, "SQLite");
        // Set after the open: the connection would take the path as its first database.
        s.conn->get_server()->set_initial("C:\\Users\\me\\data\\shop.db");
        EXPECT_EQ(DataHelper::list_databases(s.conn), (std::map<std::string, std::string>{{"shop.db", "main"}}));
        s.conn->get_server()->set_initial("/home/me/data/stock.sqlite");
        EXPECT_EQ(DataHelper::list_databases(s.conn), (std::map<std::string, std::string>{{"stock.sqlite", "main"}}));
    }
    {
        Session s(server, "Oracle");
        EXPECT_TRUE(DataHelper::list_databases(s.conn).empty());
    }
}

TEST(DataHelperOnServer, QueryFailuresReachTheCaller) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = MariaDBConnection::create();
    conn->open(Tavrin::TestSupport::server_record(server));
    conn->close();
    EXPECT_THROW(DataHelper::list_databases(conn), Tavrin::Error);
    EXPECT_THROW(DataHelper::list_schemas(conn, "mysql"), Tavrin::Error);
}

// The forms the windows use: read on a worker, answered on the main loop, failures rethrown there.
TEST(DataHelperOnServer, BackgroundFormsAnswerOnTheMainLoop) {
    TAVRIN_REQUIRE_SERVER(server);
    Session s(server);
    const auto main_thread = std::this_thread::get_id();
    std::map<std::string, std::string> databases;
    std::vector<std::string> schemas;
    int answered = 0;
    DataHelper::list_databases_async(s.conn, [&](const Tavrin::Verdane::AsyncResultPtr& r) {
        EXPECT_EQ(std::this_thread::get_id(), main_thread);
        databases = DataHelper::list_databases_finish(r);
        ++answered;
    });
    DataHelper::list_schemas_async(s.conn, s.schema, [&](const Tavrin::Verdane::AsyncResultPtr& r) {
        schemas = DataHelper::list_schemas_finish(r);
        ++answered;
    });
    ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return answered == 2; }));
    EXPECT_EQ(databases.count(s.schema), 1u);
    EXPECT_EQ(schemas, std::vector<std::string>{s.schema});

    auto closed = MariaDBConnection::create();
    closed->open(Tavrin::TestSupport::server_record(server));
    closed->close();
    bool failed = false;
    DataHelper::list_schemas_async(closed, "mysql", [&](const Tavrin::Verdane::AsyncResultPtr& r) {
        EXPECT_THROW(DataHelper::list_schemas_finish(r), Tavrin::Error);
        failed = true;
    });
    ASSERT_TRUE(Tavrin::TestSupport::run_main_loop_until([&] { return failed; }));
}

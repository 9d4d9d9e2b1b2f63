// The object lists against the throwaway server: every kind's columns and titles, the names in
// column 0, kinds without a list, literal escaping of the schema and the server's errors.
#include "core/Supports/Database/MariaDB/MariaDBExplorer.hpp"

#include "Providers/Contract/Error.hpp"
#include "Providers/Contract/TableModel.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

#include <set>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace MariaDBExplorerServerTest {

namespace {

using Tavrin::Error;
using Tavrin::Providers::Contract::DBObject;
using Tavrin::Providers::Contract::TableModel;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBExplorer;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

// Holds one scratch database for the length of a test: the constructor opens the connection and
// fills the database, the destructor drops it. Anything that borrows conn as a raw pointer must be
// declared after the Session, so that it is destroyed first.
struct Session {
    std::shared_ptr<MariaDBConnection> conn = MariaDBConnection::create();
    std::string schema = Tavrin::TestSupport::unique_schema_name("explore");

    explicit Session(const Tavrin::TestSupport::ServerParams& server) {
        conn->open(Tavrin::TestSupport::server_record(server));
        const std::string s = Sql::quote_identifier(schema);
        // The order counts. USE comes before the objects, whose names carry no schema, and t
        // exists before the view and the trigger that refer to it. The event is created disabled
        // with a fixed far date, so it never runs but still has a time to show.
        for (const std::string& sql : std::vector<std::string>{
                 "CREATE DATABASE " + s,
                 "USE " + s,
                 "CREATE TABLE t (a INT PRIMARY KEY, b INT, c INT, KEY k_bc (b, c))",
                 "CREATE VIEW v AS SELECT a FROM t",
                 "CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW SET NEW.b = 1",
                 "CREATE FUNCTION f() RETURNS INT RETURN 1",
                 "CREATE PROCEDURE p() SELECT 1",
                 "CREATE EVENT e_once ON SCHEDULE AT '2031-01-01 00:00:00' ON COMPLETION PRESERVE DISABLE DO SELECT 1",
                 "CREATE SEQUENCE s",
             })
            conn->execute_no_query(sql);
    }
    // The drop goes through conn, so a test that closes the connection has to reopen it before the
    // Session ends. IF EXISTS covers a test that has already dropped the database.
    ~Session() {
        conn->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(schema));
        conn->close();
    }

    // Collects the text of one column from the top row down. Row order is kept, so comparing the
    // result with a vector also checks the sort order. get_value_at takes the column first, then
    // the row.
    static std::vector<std::string> column(const TableModel& model, int index) {
        std::vector<std::string> out;
        for (std::size_t row = 0; row < model.get_n_items(); ++row)
            out.push_back(model.get_value_at(index, static_cast<int>(row))->to_string());
        return out;
    }
};

TEST(MariaDBExplorerOnServer, EveryKindListsItsObjectsUnderItsTitles) {
    TAVRIN_REQUIRE_SERVER(server);
    Session s(server);
    auto explorer = MariaDBExplorer::create(s.conn.get());
    ASSERT_TRUE(explorer);
    using Names = std::vector<std::string>;
    struct Case {
        DBObject kind;
        std::vector<std::string> titles;
        Names names; // column 0; empty: only checked to hold some row
    };
    const Names routine{"Name", "Type", "Deterministic", "Security type", "Definer", "Create time", "Modified time",
                        "Comment"};
    // The names also fix what a list leaves out: Table gives t but neither the view v nor the
    // sequence s, and Index gives k_bc once although it covers two columns, without the primary
    // key of t.
    const Case cases[] = {
        {DBObject::Database, {"Name", "Default character", "Default collation", "Comment"}, {}},
        {DBObject::Schema, {"Name", "Default character", "Default collation", "Comment"}, {}},
        {DBObject::Event,
         {"Name", "Event type", "Status", "Definer", "Create time", "Modified time", "Executed time", "Completion",
          "Comment"},
         {"e_once"}},
        {DBObject::Function, routine, {"f"}},
        {DBObject::Procedure, routine, {"p"}},
        {DBObject::Routine, routine, {"f", "p"}},
        {DBObject::Index, {"Name", "Table", "Unique", "Type", "Comment"}, {"k_bc"}},
        {DBObject::Package, {"Name", "Security type", "Definer", "Create time", "Modified time", "Comment"}, {}},
        {DBObject::Role, {"Name", "Default role"}, {}},
        {DBObject::Sequence, {"Name", "Row format", "Create time", "Update time", "Engine", "Collation", "Comment"}, {"s"}},
        {DBObject::Table,
         {"Name", "Auto increment", "Row format", "Rows", "Data length", "Create time", "Update time", "Engine",
          "Collation", "Comment"},
         {"t"}},
        {DBObject::Trigger, {"Name", "Event", "Object", "Order", "Time", "Created", "Definer"}, {"trg"}},
        {DBObject::User,
         {"Name", "SSL type", "Super user", "Auth plugin", "Max queries per hour", "Max updates per hour",
          "Max connections per hour", "Max user connections"},
         {}},
        {DBObject::View, {"Name", "Check option", "Updatable", "Security type", "Definer"}, {"v"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Tavrin::Providers::Contract::to_string(c.kind));
        auto model = explorer->load_objects(s.schema, s.schema, c.kind);
        ASSERT_TRUE(model);
        std::vector<std::string> titles;
        // A column without a title becomes "(none)", so it shows up as a readable mismatch in the
        // comparison below.
        for (const auto& column : model->get_columns()) titles.push_back(column->get_title().value_or("(none)"));
        EXPECT_EQ(titles, c.titles);
        if (!c.names.empty()) {
            // Database, Schema, Package, Role and User have no expected names and skip this
            // comparison, so the loop checks only their titles. For Routine the order matters too:
            // f, then p.
            EXPECT_EQ(Session::column(*model, 0), c.names);
        }
    }

    // Server-wide lists: every database, and accounts as user@host.
    const auto databases = Session::column(*explorer->load_objects("x", "y", DBObject::Database), 0);
    // The call passed "x" and "y", which are not the scratch schema, so finding that schema shows
    // that the arguments do not narrow this list.
    EXPECT_NE(std::find(databases.begin(), databases.end(), s.schema), databases.end());
    const auto users = Session::column(*explorer->load_objects(s.schema, s.schema, DBObject::User), 0);
    EXPECT_NE(std::find(users.begin(), users.end(), server.user + "@127.0.0.1"), users.end());

    // The event list shows when a one-time event runs.
    auto events = explorer->load_objects(s.schema, s.schema, DBObject::Event);
    // Counting from 0, column 6 is "Executed time" in the Event titles above, and row 0 is the
    // only event, e_once.
    EXPECT_EQ(events->get_value_at(6, 0)->to_string(), "2031-01-01 00:00:00");
}

TEST(MariaDBExplorerOnServer, KindsWithoutListsSchemaLiteralsAndErrors) {
    TAVRIN_REQUIRE_SERVER(server);
    Session s(server);
    MariaDBExplorer explorer(s.conn.get());
    // A kind without a list still gives a model, not null: one with no columns and no rows.
    for (DBObject kind : {DBObject::Domain, DBObject::Check, DBObject::Column}) {
        auto model = explorer.load_objects(s.schema, s.schema, kind);
        ASSERT_TRUE(model);
        EXPECT_TRUE(model->get_columns().empty());
        EXPECT_EQ(model->get_n_items(), 0u);
    }
    // A quote or backslash in the schema stays inside its literal.
    for (const char* schema : {"it's", "back\\", "x' OR '1'='1"}) {
        // No schema has these names, so a correct literal finds nothing. If the quote in the third
        // one ended the literal, OR '1'='1' would hold for every row and tables would be listed.
        auto model = explorer.load_objects(schema, schema, DBObject::Table);
        EXPECT_EQ(model->get_n_items(), 0u) << schema;
    }
    // The database list reads the schema comment only on servers that have it.
    EXPECT_EQ(MariaDBExplorer::listing(DBObject::Database, "''", false).titles.size(), 3u);
    // The flag adds one title, 3 without it and 4 with it; the four are those the first test
    // expects for Database.
    EXPECT_EQ(MariaDBExplorer::listing(DBObject::Database, "''", true).titles.size(), 4u);

    // The server's error comes back unchanged.
    s.conn->execute_no_query("DROP DATABASE " + Sql::quote_identifier(s.schema));
    s.conn->close();
    try {
        explorer.load_objects(s.schema, s.schema, DBObject::Table);
        // This records the failure without leaving the test, so the reopen below still runs.
        ADD_FAILURE() << "a closed connection listed tables";
    } catch (const Error&) {
    }
    // The Session destructor still sends its DROP DATABASE through this connection.
    s.conn->reopen();
}

} // namespace

} // namespace MariaDBExplorerServerTest

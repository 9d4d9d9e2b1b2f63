// The collector against the throwaway server: what reaches the cache for awkward names, the two
// sources of keywords, its own session beside the user's, and a close in the middle of a pass.
#include "services/IntelliSense/Collectors/MariaDBCollector.hpp"
#include "services/IntelliSense/CompletionCollector.hpp"
#include "services/IntelliSense/DataHostManager.hpp"

#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/support/TempDir.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <fstream>
#include <thread>

using namespace Tavrin::IntelliSense;
using Tavrin::TestSupport::TempDir;
using Tavrin::Verdane::Contracts::Database::IConnection;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

namespace {

// Names with a quote, a backslash, a backtick, a dot, a space and letters outside ASCII.
const std::string table = "or'd\\er`s. \xC3\x84";
// The letters outside ASCII are written as UTF-8 bytes, here u with an umlaut. A hex escape
// swallows the hex digits that follow it, so the next character must not be one; the quote ends it
// here.
const std::string view = "v. \xC3\xBC'";
const std::string function = "f'n. \xC3\xA4";
// In C++ this is p, a backslash, r and a backtick. Put into an SQL string without escaping, the
// backslash and r would be read as a carriage return.
const std::string procedure = "p\\r`";

// Gives each test a database of its own with one table, one view, one function and two procedures.
// `admin` builds and checks them from a session apart from the one the collector is given.
class CollectorServer : public ::testing::Test {
protected:
    void SetUp() override {
        auto params = Tavrin::TestSupport::test_server();
        // Missing server settings fail a CI run and skip elsewhere. `admin` is then still null,
        // which TearDown checks for.
        if (!params) {
            if (Tavrin::TestSupport::running_in_ci()) FAIL() << "TAVRIN_TEST_MARIADB_* is not set";
            GTEST_SKIP() << "no test server (run scripts/test)";
        }
        record = Tavrin::TestSupport::server_record(*params);
        // The suffix adds an accented letter, a quote and a dot, so the database name must be
        // quoted as an identifier in statements and as a string where it is compared.
        db = Tavrin::TestSupport::unique_schema_name("cmpl") + "_\xC3\xA9'.x";
        admin = MariaDBConnection::create();
        admin->open(record);
        const std::string q = Sql::quote_identifier(db);
        admin->execute_no_query("CREATE DATABASE " + q);
        // The doubled marks stand for single ones: the second column is called n, backslash, a,
        // backtick, me, and the first column's comment reads: the 'first' one.
        admin->execute_no_query("CREATE TABLE " + Sql::quote_name(db, table) +
                                " (`i d` INT COMMENT 'the ''first'' one', `n\\a``me` VARCHAR(10), `\xC3\xBC` DATE)");
        admin->execute_no_query("CREATE VIEW " + Sql::quote_name(db, view) + " AS SELECT 1 AS `c'1`, 2 AS c2");
        admin->execute_no_query("CREATE FUNCTION " + Sql::quote_name(db, function) +
                                "(`a b` INT, c VARCHAR(5)) RETURNS INT COMMENT 'adds' RETURN 1");
        admin->execute_no_query("CREATE PROCEDURE " + Sql::quote_name(db, procedure) + "(IN x INT) BEGIN END");
        // A procedure named like the table does not take the table's place.
        admin->execute_no_query("CREATE PROCEDURE " + Sql::quote_name(db, table) + "() BEGIN END");
        // Set after `admin` has connected, so the admin session does not stand in the new database
        // and sessions_in_db() counts the other sessions alone.
        record->set_initial(db);
    }
    void TearDown() override {
        if (!admin) return;
        admin->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db));
        // Filled by a test that needs a second database. The name is stored before the database is
        // created, so IF EXISTS covers a test that stops in between.
        if (!neighbour.empty()) admin->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(neighbour));
    }

    // A keyword file of the test's own: SELECT and ABS written as the user wants them.
    std::shared_ptr<const VendorSetting> vendor() {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before load() reads it.
        std::ofstream(dir.path / "intellisense.json")
            << R"json({"vendors":[{"vendor":"MariaDB","keywords":["SELECT","MYWORD"],"functions":["ABS(number)"]}]})json";
        IntelliSetting setting(dir.path.string());
        setting.load();
        // The file writes the vendor as MariaDB, so finding it under this spelling depends on a
        // lookup that ignores case.
        return setting.get_vendor("MARIADB");
    }

    // Connects with the record as it is at this moment, so a test that wants another initial
    // database must change the record first.
    std::shared_ptr<IConnection> open_user() {
        auto user = MariaDBConnection::create();
        user->open(record);
        return user;
    }

    // Sessions standing in the test's database, once a closed one has left the server's list.
    int sessions_in_db(int expected) {
        int n = -1;
        // The server takes a closed session off its list a little later, so the count is repeated
        // up to 100 times with 50 ms between, about five seconds. The last count is returned even
        // if it is not the expected one, for the caller to compare.
        for (int i = 0; i < 100; ++i) {
            n = std::stoi(admin->execute_as_scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = " +
                                                   Sql::quote_string(db))->to_string());
            if (n == expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return n;
    }

    TempDir dir;
    // The tests change its initial database before opening a connection, and the last test clones
    // it for each of its connections.
    Tavrin::Providers::Contract::ServerSettingPtr record;
    std::string db;
    std::string neighbour; // a second database, where a test makes one
    std::shared_ptr<IConnection> admin;
};

TEST_F(CollectorServer, EveryKindReachesTheCacheUnderItsOwnNames) {
    auto user = open_user();
    DataHost host(db);
    MariaDBCollector collector(vendor());
    collector.collect(host, user, db);

    // Looks up one entry by schema, entity and name. Tables and routines have an empty entity,
    // databases an empty schema as well, and columns name their table as the entity. It returns
    // null after a failed expectation, so callers test the pointer before using it.
    auto member = [&](const std::string& schema, const std::string& entity, const std::string& name) {
        auto m = host.query(schema, entity, name);
        EXPECT_NE(m, nullptr) << schema << "." << entity << "." << name;
        return m;
    };
    if (auto t = member(db, "", table)) {
        EXPECT_EQ(t->get_category(), MemberType::Table);
        EXPECT_EQ(t->get_type_name(), "BASE TABLE");
        EXPECT_EQ(t->get_signature(), table);
    }
    if (auto v = member(db, "", view)) {
        EXPECT_EQ(v->get_type_name(), "VIEW");
    }
    // By its full name: the collector reads every database, and other tests' schemas hold tables of
    // the same name.
    DataHost::Members columns;
    host.get_members_by_fullname(columns, db, table, "", 16);
    // The loop below indexes `columns` by the expected entries, so a wrong count has to stop the
    // test here.
    ASSERT_EQ(columns.size(), 3u);
    // The order in which the cache returns columns is not under test, so they are put in index
    // order before being compared.
    std::sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a->get_index() < b->get_index(); });
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"i d", "i d int(11)"}, {"n\\a`me", "n\\a`me varchar(10)"}, {"\xC3\xBC", "\xC3\xBC date"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(columns[i]->get_name(), expected[i].first);
        EXPECT_EQ(columns[i]->get_signature(), expected[i].second);
        // Indexes start at 0, whereas the catalogue's ORDINAL_POSITION starts at 1.
        EXPECT_EQ(columns[i]->get_index(), static_cast<int>(i));
        EXPECT_EQ(columns[i]->get_schema(), db);
    }
    EXPECT_EQ(columns[0]->get_comment(), "the 'first' one");
    EXPECT_EQ(columns[1]->get_comment(), "");
    if (auto c = member(db, view, "c'1")) {
        EXPECT_EQ(c->get_index(), 0);
    }

    std::string signature;
    // A routine's signature lists parameter names and types without quoting, so the parameter `a
    // b` appears as a b int(11). The return type is not part of it.
    EXPECT_TRUE(host.get_member_signature(db, "", function, signature));
    EXPECT_EQ(signature, function + "(a b int(11), c varchar(5))");
    if (auto f = member(db, "", function)) {
        EXPECT_EQ(f->get_category(), MemberType::Function);
        EXPECT_EQ(f->get_comment(), "adds");
    }
    if (auto p = member(db, "", procedure)) {
        EXPECT_EQ(p->get_category(), MemberType::Procedure);
        EXPECT_EQ(p->get_signature(), procedure + "(x int(11))");
    }
    // The fixture also has a procedure of this name, created later. Had the routine replaced the
    // table in the cache, the category would be Procedure.
    if (auto t = member(db, "", table)) {
        EXPECT_EQ(t->get_category(), MemberType::Table);
    }

    // The catalogue and the database itself.
    if (auto s = member("", "", "information_schema")) {
        EXPECT_EQ(s->get_type_name(), "SCHEMA");
    }
    if (auto s = member("", "", db)) {
        EXPECT_EQ(s->get_type_name(), "DATABASE");
    }
    // The catalogue's own tables and columns are cached too. The expectation inside the helper is
    // the whole check here.
    member("information_schema", "", "TABLES");
    member("information_schema", "TABLES", "TABLE_NAME");

    // Keywords and functions from the file, then the server's own; the file wins on a name.
    if (auto k = member("SQL", "", "MYWORD")) {
        EXPECT_EQ(k->get_index(), 1);
    }
    // Keywords live under the schema "SQL". The file's SELECT and MYWORD take the indexes 0 and 1,
    // so a keyword that comes from the server starts at 2 or later.
    if (auto k = member("SQL", "", "ZEROFILL")) {
        EXPECT_GE(k->get_index(), 2);
    }
    // Functions live under "FUN". ABS keeps the signature written in the file, while JSON_VALUE
    // below is not in the file and so must come from the server.
    EXPECT_TRUE(host.get_member_signature("FUN", "", "ABS", signature));
    EXPECT_EQ(signature, "ABS(number)");
    EXPECT_NE(host.query("FUN", "", "JSON_VALUE"), nullptr);
    EXPECT_EQ(host.query("SQL", "", "<=>"), nullptr) << "operators are not proposed";
    EXPECT_LE(collector.get_query_count(), 8u) << "a few queries per pass, not one per table";
}

TEST_F(CollectorServer, WithoutADefaultDatabaseEveryVisibleDatabaseIsKnown) {
    // A second database of the user's; the connection names none.
    const std::string shop = Tavrin::TestSupport::unique_schema_name("shop");
    admin->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(shop));
    admin->execute_no_query("CREATE TABLE " + Sql::quote_name(shop, "customers") + " (id INT, cust_name VARCHAR(9))");
    admin->execute_no_query("CREATE TABLE " + Sql::quote_name(shop, "orders") + " (id INT)");
    admin->execute_no_query("CREATE FUNCTION " + Sql::quote_name(shop, "total") + "(o INT) RETURNS INT RETURN o");
    // Has to come before open_user(), which connects with whatever the record names.
    record->set_initial("");
    auto user = open_user();
    DataHost host("");
    MariaDBCollector collector(vendor());
    collector.collect(host, user, "");
    // Dropped as soon as the pass is over, because TearDown does not know this database. The
    // checks below read the cache alone.
    admin->execute_no_query("DROP DATABASE " + Sql::quote_identifier(shop));

    auto names = [](const DataHost::Members& members) {
        std::vector<std::string> out;
        // The empty entity of a table or routine leaves two dots, as in shop..customers, while a
        // column gives shop.customers.id. A dot sorts before letters, so the tables and routines
        // come first in the expected lists.
        for (const auto& m : members) out.push_back(m->get_schema() + "." + m->get_entity() + "." + m->get_name());
        std::sort(out.begin(), out.end());
        return out;
    };
    struct Case {
        const char* what;
        std::function<int(DataHost::Members&)> ask;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a database's name and a dot propose its tables and routines",
         [&](DataHost::Members& m) { return host.get_members_by_schema(m, shop, "", 50); },
         {shop + "..customers", shop + "..orders", shop + "..total", shop + ".customers.cust_name", shop + ".customers.id",
          shop + ".orders.id"}},
        {"a table's columns", [&](DataHost::Members& m) { return host.get_members_by_fullname(m, shop, "customers", "cust", 50); },
         {shop + ".customers.cust_name"}},
        {"the other database too", [&](DataHost::Members& m) { return host.get_members_by_schema(m, db, "or", 50); },
         {db + ".." + table}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DataHost::Members members;
        c.ask(members);
        EXPECT_EQ(names(members), c.expected);
    }
    // A prefix alone finds tables of any database (FROM cust).
    DataHost::Members found;
    // The server may hold other databases with matching names, so the table is searched for in the
    // result and the lists are not compared.
    host.get_members(found, "custom", 50);
    const auto found_names = names(found);
    EXPECT_NE(std::find(found_names.begin(), found_names.end(), shop + "..customers"), found_names.end());
    if (auto s = host.query("", "", shop)) EXPECT_EQ(s->get_type_name(), "DATABASE");
    else ADD_FAILURE() << "the database itself is proposed";
    std::string signature;
    EXPECT_TRUE(host.get_member_signature(shop, "", "total", signature));
    EXPECT_EQ(signature, "total(o int(11))");
    EXPECT_EQ(host.query("performance_schema", "", "threads"), nullptr) << "the server's monitoring stays out";
    EXPECT_NE(host.query("information_schema", "", "TABLES"), nullptr);
    EXPECT_LE(collector.get_query_count(), 8u) << "a few queries per pass, not one per database";
}

// More tables and columns than a pass keeps: read again in order, so that the bounds cut the other
// databases (the catalogue's many tables here) and keep the worksheet's database, by name and then
// column position.
TEST_F(CollectorServer, ACatalogueBeyondTheBoundsKeepsTheWorksheetsDatabaseFirst) {
    auto user = open_user();
    DataHost host(db);
    MariaDBCollector collector(vendor());
    MariaDBCollector::Bounds bounds;
    // The fixture's database holds exactly two such entries, the table and the view, so they use
    // up the whole bound and leave no room for the catalogue's tables.
    bounds.tables = 2;
    bounds.columns = 2;
    collector.set_bounds(bounds);
    collector.collect(host, user, db);

    EXPECT_NE(host.query(db, "", table), nullptr);
    EXPECT_NE(host.query(db, "", view), nullptr);
    EXPECT_EQ(host.query("information_schema", "", "TABLES"), nullptr) << "other databases are cut first";
    DataHost::Members columns;
    // The table's name sorts before the view's, so its columns are taken first: the bound of two
    // admits `i d` and the one with the backtick and cuts the third. None is left for the view,
    // hence the zero below.
    host.get_members_by_table(columns, table, "", 50);
    std::vector<std::string> names;
    for (const auto& m : columns) names.push_back(m->get_name());
    EXPECT_EQ(names, (std::vector<std::string>{"i d", "n\\a`me"})) << "the first columns of the first table";
    DataHost::Members none;
    EXPECT_EQ(host.get_members_by_table(none, view, "", 50), 0);
}

TEST_F(CollectorServer, TheUsersSessionAndTransactionStayUntouched) {
    auto user = open_user();
    // Created before the transaction starts, because CREATE TABLE commits implicitly and would end
    // it.
    user->execute_no_query("CREATE TABLE " + Sql::quote_name(db, "rows") + " (v INT)");
    user->execute_no_query("START TRANSACTION");
    user->execute_no_query("INSERT INTO " + Sql::quote_name(db, "rows") + " VALUES (1), (2), (3)");

    DataHost host(db);
    MariaDBCollector(vendor()).collect(host, user, db);
    EXPECT_NE(host.query(db, "", "rows"), nullptr);

    // ROW_COUNT() reports on the session's previous statement. It is still 3 from the INSERT only
    // if the pass has run nothing on this session, so this must be the first statement after the
    // pass.
    EXPECT_EQ(user->execute_as_scalar("SELECT ROW_COUNT()")->to_string(), "3");
    EXPECT_EQ(admin->execute_as_scalar("SELECT COUNT(*) FROM " + Sql::quote_name(db, "rows"))->to_string(), "0")
        << "the rows are still uncommitted";
    // Still seeing its own three rows shows that the transaction was not rolled back either.
    EXPECT_EQ(user->execute_as_scalar("SELECT COUNT(*) FROM " + Sql::quote_name(db, "rows"))->to_string(), "3");
    user->execute_no_query("ROLLBACK");
    EXPECT_EQ(sessions_in_db(1), 1) << "only the user's session: the collector's own is closed";
}

TEST_F(CollectorServer, ClosingTheUsersConnectionEndsThePass) {
    auto user = open_user();
    DataHost host(db);
    MariaDBCollector collector(vendor());
    // Written by the pass and read by the waiting loop in the test's thread, hence atomic. The
    // loop also ends on it, so a pass that finishes early cannot leave the test waiting.
    std::atomic<bool> done{false};
    std::thread pass([&] {
        collector.collect(host, user, db);
        done = true;
    });
    // Close as soon as the catalogue starts to arrive.
    while (!done && !host.query("", "", "information_schema")) std::this_thread::yield();
    user->close();
    // Joined before the cache is measured, so that the size is final, and before the thread object
    // is destroyed, which would end the program if it were still joinable.
    pass.join();
    const std::size_t kept = host.size();
    EXPECT_GE(kept, 3u) << "what was collected stays";
    EXPECT_EQ(sessions_in_db(0), 0) << "no session of the pass is left";
    DataHost::Members none;
    // Relies on the order of a pass: the catalogue's entry, which triggers the close, reaches the
    // cache well before the columns of the test's database.
    EXPECT_EQ(host.get_members_by_table(none, table, "", 16), 0) << "the pass stopped before the database's columns";
}

// Connections of one saved record each have a record copy of their own, as the registry opens them.
// Another database holds a table of the same name, as the other tests' databases do while they run
// beside this one: "table." lists the columns of both.
TEST_F(CollectorServer, ASecondConnectionCopiesTheFilledCacheOfItsRecordWhileThatOneIsOpen) {
    neighbour = Tavrin::TestSupport::unique_schema_name("cmpl");
    admin->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(neighbour));
    // Three columns here and three in the fixture's table of the same name make the six that the
    // lookup by table name must at least find.
    admin->execute_no_query("CREATE TABLE " + Sql::quote_name(neighbour, table) + " (a INT, b INT, c INT)");
    vendor(); // the keyword file of the documents folder
    CompletionCollector collector(dir.path.string());
    std::vector<std::string> registered;
    // Opens a connection on its own copy of the record, registers a cache under the copy's id and
    // fills it. The link to the saved record is what the copies have in common. The pair returned
    // keeps both connection and cache alive for the caller.
    const auto open_fill = [&](const std::string& database) {
        auto copy = record->clone(true);
        copy->set_saved_record(record);
        copy->set_initial(database);
        auto connection = MariaDBConnection::create();
        connection->open(copy);
        registered.push_back(copy->get_uuid());
        auto host = std::dynamic_pointer_cast<DataHost>(collector.register_host(copy->get_uuid(), database));
        collector.collect(host, connection, database);
        return std::make_pair(connection, host);
    };
    auto [first, first_host] = open_fill(db);
    ASSERT_NE(first_host->query(db, "", table), nullptr);
    // Serves as a marker: it is created after the first cache was filled, so a cache copied from
    // that one lacks it and a cache read from the server for this record has it.
    admin->execute_no_query("CREATE TABLE " + Sql::quote_name(db, "late") + " (x INT)");

    struct Case {
        const char* what;
        std::string database;
        bool first_closed;
        bool copied;
    };
    // The order matters: the last case closes the first connection for good, so the case that
    // needs it open has to come earlier.
    const std::vector<Case> cases = {
        {"same database, the first open: a copy", db, false, true},
        {"another database: read afresh", "", false, false},
        {"the first closed: read afresh", db, true, false},
    };
    for (const auto& c : cases) {
        if (c.first_closed) {
            first->close();
            DataHostManager::get_singleton().remove_datahost(registered.front());
        }
        auto [connection, host] = open_fill(c.database);
        EXPECT_EQ(host->query(db, "", "late") == nullptr, c.copied) << c.what;
        if (c.copied) {
            EXPECT_EQ(host->size(), first_host->size()) << c.what;
            // Compares pointers, so the copied cache must share the member itself and not hold an
            // equal one.
            EXPECT_EQ(host->query(db, "", table), first_host->query(db, "", table)) << "the same member: " << c.what;
            DataHost::Members columns;
            EXPECT_EQ(host->get_members_by_fullname(columns, db, table, "", 16), 3) << c.what;
            DataHost::Members both, first_both;
            // Other tests' databases may add theirs.
            EXPECT_GE(host->get_members_by_table(both, table, "", 64), 6) << c.what;
            first_host->get_members_by_table(first_both, table, "", 64);
            // Again a comparison of pointers, this time in sequence, so a copy that holds the same
            // members in another order fails.
            EXPECT_EQ(both, first_both) << "the same members in the same order: " << c.what;
        }
        // Closes the connection but leaves its cache registered until the end. In the last case,
        // then, a registered cache from the first case exists, yet with its connection closed it
        // must not be copied.
        connection->close();
    }
    // The first id was already removed in the last case, so the manager has to accept an id that
    // is no longer registered.
    for (const auto& uuid : registered) DataHostManager::get_singleton().remove_datahost(uuid);
}

} // namespace

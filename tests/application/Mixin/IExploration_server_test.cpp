// The object operations on the throwaway server: each acts on exactly the object it names, in its
// own database, whatever quotes and spaces the names hold; a refused statement changes nothing; the
// scripts hold what they say.
#include "services/Mixin/IExploration.hpp"

#include "Providers/Contract/Error.hpp"
#include "tests/application/Repository/RepositoryFixture.hpp"

#include <giomm/init.h>
#include <giomm/memoryoutputstream.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <utility>

using namespace Tavrin;
using namespace Tavrin::TestSupport;
using Mixin::IExploration;
using Providers::Contract::DBObject;

namespace {

struct Ops : IExploration {
    ConnectionPtr connection;
    explicit Ops(ConnectionPtr c) : connection(std::move(c)) {}
    ConnectionPtr get_dbclient() const override { return connection; }
};

// Both databases get the same hostile-named objects, so an operation that missed its database
// would show in the other one.
struct OpsServer : TreeServer {
    void prepare(const ServerParams& server) {
        TreeServer::prepare(server, false);
        for (const auto& database : {schema, hostile}) {
            create_hostile_kinds(database);
            const std::string d = "`" + escaped(database) + "`.";
            run("CREATE TABLE IF NOT EXISTS " + d + "`a``b 'c` (id INT)");
            run("CREATE OR REPLACE VIEW " + d + "`v``1` AS SELECT 1 AS one");
        }
        run("INSERT INTO `" + escaped(schema) + "`.`orders` (id) VALUES (1), (2), (3)");
    }
    // How many objects of a catalogue table match in `database`.
    int count(const std::string& catalogue, const std::string& database, const std::string& column,
              const std::string& name, const std::string& schema_column = "TABLE_SCHEMA") {
        return std::stoi(scalar("SELECT COUNT(*) FROM information_schema." + catalogue + " WHERE " + schema_column +
                                " = " + literal(database) + " AND BINARY " + column + " = " + literal(name)));
    }
};

struct DropCase {
    DBObject kind;
    std::string name;
    std::string target;
    std::string catalogue, column, schema_column;
};

} // namespace

TEST(ObjectOperations, DropRemovesExactlyTheNamedObjectOfItsOwnDatabase) {
    TAVRIN_REQUIRE_SERVER(server);
    OpsServer db;
    db.prepare(server);
    Ops ops(db.connection);
    const DropCase cases[] = {
        {DBObject::Table, "a`b 'c", "", "TABLES", "TABLE_NAME", "TABLE_SCHEMA"},
        {DBObject::View, "v`1", "", "VIEWS", "TABLE_NAME", "TABLE_SCHEMA"},
        // The index is named with its table as the target.
        {DBObject::Index, "i`x 'y", "orders", "STATISTICS", "INDEX_NAME", "TABLE_SCHEMA"},
        {DBObject::Trigger, "tr`g 'z", "", "TRIGGERS", "TRIGGER_NAME", "TRIGGER_SCHEMA"},
        {DBObject::Procedure, "p`r 'o", "", "ROUTINES", "ROUTINE_NAME", "ROUTINE_SCHEMA"},
        // A routine listing's row says which kind of routine it is.
        {DBObject::Routine, "f`n 'x", "FUNCTION", "ROUTINES", "ROUTINE_NAME", "ROUTINE_SCHEMA"},
        {DBObject::Event, "e`v 'w", "", "EVENTS", "EVENT_NAME", "EVENT_SCHEMA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(db.count(c.catalogue, db.hostile, c.column, c.name, c.schema_column), 1);
        ops.object_delete(c.kind, db.hostile, db.hostile, c.name, c.target);
        EXPECT_EQ(db.count(c.catalogue, db.hostile, c.column, c.name, c.schema_column), 0);
        EXPECT_EQ(db.count(c.catalogue, db.schema, c.column, c.name, c.schema_column), 1);
    }
    // The tables the dropped objects belonged to are still there.
    EXPECT_EQ(db.count("TABLES", db.hostile, "TABLE_NAME", "orders"), 1);

    // A kind that cannot be dropped says so and sends nothing.
    EXPECT_THROW(ops.object_delete(DBObject::Aggregate, db.hostile, db.hostile, "orders", ""), Tavrin::Error);
    EXPECT_EQ(db.count("TABLES", db.hostile, "TABLE_NAME", "orders"), 1);
}

TEST(ObjectOperations, RenameAndTruncateActOnTheTableOfTheirDatabaseOnly) {
    TAVRIN_REQUIRE_SERVER(server);
    OpsServer db;
    db.prepare(server);
    Ops ops(db.connection);

    ops.object_rename(DBObject::Table, db.hostile, db.hostile, "a`b 'c", "n`e 'w");
    EXPECT_EQ(db.count("TABLES", db.hostile, "TABLE_NAME", "a`b 'c"), 0);
    EXPECT_EQ(db.count("TABLES", db.hostile, "TABLE_NAME", "n`e 'w"), 1);
    EXPECT_EQ(db.count("TABLES", db.schema, "TABLE_NAME", "a`b 'c"), 1);
    EXPECT_EQ(db.count("TABLES", db.schema, "TABLE_NAME", "n`e 'w"), 0);

    ops.object_truncate(DBObject::Table, db.hostile, db.hostile, "orders");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + TreeServer::escaped(db.hostile) + "`.`orders`"), "0");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + TreeServer::escaped(db.schema) + "`.`orders`"), "3");
}

// A drop, rename or empty from the explorer leaves a transaction open on the connection's own
// session as it was: its row stays uncommitted (unseen by others) and can still be rolled back.
TEST(ObjectOperations, DropRenameAndEmptyLeaveTheSessionsOpenTransactionAlone) {
    TAVRIN_REQUIRE_SERVER(server);
    OpsServer db;
    db.prepare(server);
    Mixin::ConnectionExploration ops(db.connection);
    auto other = db.connection->open_sibling();
    const std::string orders = "`" + TreeServer::escaped(db.schema) + "`.`orders`";
    const auto rows = [&](const IExploration::ConnectionPtr& session) {
        auto model = session->execute_as_model("SELECT COUNT(*) FROM " + orders);
        return model->get_value_at(0, 0)->to_string();
    };
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"drop", [&] { ops.object_delete(DBObject::View, db.hostile, db.hostile, "v`1", ""); }},
        {"rename", [&] { ops.object_rename(DBObject::Table, db.hostile, db.hostile, "a`b 'c", "n`e 'w"); }},
        {"empty", [&] { ops.object_truncate(DBObject::Table, db.hostile, db.hostile, "orders"); }},
    };
    for (const auto& [name, operation] : cases) {
        SCOPED_TRACE(name);
        db.run("START TRANSACTION");
        db.run("INSERT INTO " + orders + " (id) VALUES (4)");
        operation();
        EXPECT_EQ(rows(other), "3");
        EXPECT_EQ(rows(db.connection), "4");
        db.run("ROLLBACK");
        EXPECT_EQ(rows(db.connection), "3");
    }
    EXPECT_EQ(db.count("VIEWS", db.hostile, "TABLE_NAME", "v`1"), 0);
    EXPECT_EQ(db.count("TABLES", db.hostile, "TABLE_NAME", "n`e 'w"), 1);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + TreeServer::escaped(db.hostile) + "`.`orders`"), "0");
    other->close();
}

TEST(ObjectOperations, ARefusedStatementIsReportedAndChangesNothing) {
    TAVRIN_REQUIRE_SERVER(server);
    OpsServer db;
    db.prepare(server);
    // A second account that may only read the hostile database.
    const std::string user = "tt_" + db.schema.substr(db.schema.size() > 20 ? db.schema.size() - 20 : 0);
    const std::string account = db.literal(user) + "@'%'";
    db.run("CREATE USER " + account + " IDENTIFIED BY 'Limited-1'");
    db.run("GRANT SELECT ON `" + TreeServer::escaped(db.hostile) + "`.* TO " + account);
    auto limited = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    auto record = server_record(server);
    record->set_username(user);
    record->set_password("Limited-1");
    limited->open(record);
    Ops ops(limited);

    EXPECT_THROW(ops.object_delete(DBObject::Table, db.hostile, db.hostile, "orders", ""), Tavrin::Error);
    EXPECT_THROW(ops.object_truncate(DBObject::Table, db.hostile, db.hostile, "orders"), Tavrin::Error);
    EXPECT_THROW(ops.object_rename(DBObject::Table, db.hostile, db.hostile, "orders", "gone"), Tavrin::Error);
    EXPECT_EQ(db.count("TABLES", db.hostile, "TABLE_NAME", "orders"), 1);
    EXPECT_EQ(db.count("TABLES", db.hostile, "TABLE_NAME", "gone"), 0);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM `" + TreeServer::escaped(db.hostile) + "`.`orders`"), "2");
    limited->close();
    db.run("DROP USER " + account);
}

TEST(ObjectOperations, SourceGivesEachKindsCreateStatement) {
    TAVRIN_REQUIRE_SERVER(server);
    OpsServer db;
    db.prepare(server);
    Ops ops(db.connection);
    const std::string h = db.hostile;
    struct Case {
        DBObject kind;
        std::string name;
        std::string expected; // a part of the text
    };
    const Case cases[] = {
        {DBObject::Table, "a`b 'c", "CREATE TABLE"},
        {DBObject::View, "v`1", "1 AS"},
        {DBObject::Function, "f`n 'x", "RETURN 7"},
        {DBObject::Procedure, "p`r 'o", "SELECT 1"},
        {DBObject::Trigger, "tr`g 'z", "SET @z = 1"},
        {DBObject::Event, "e`v 'w", "EVERY 1 DAY"},
        {DBObject::Database, h, "CREATE DATABASE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = ops.object_source(c.kind, h, h, c.name);
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
    // A kind the dialect cannot show gives nothing.
    EXPECT_EQ(ops.object_source(DBObject::Aggregate, h, h, "orders"), "");
    // A table that is not there is an error, not an empty statement.
    EXPECT_THROW(ops.object_source(DBObject::Table, h, h, "missing"), Tavrin::Error);
}

TEST(ObjectOperations, ScriptsHoldTheStructureAndOnRequestTheRows) {
    TAVRIN_REQUIRE_SERVER(server);
    OpsServer db;
    db.prepare(server);
    Ops ops(db.connection);
    Gio::init();
    const std::string h = db.hostile;
    const std::string insert = "INSERT INTO `" + TreeServer::escaped(h) + "`.`orders`";

    const std::string structure = ops.object_dump_to_text(DBObject::Table, h, h, "orders", false);
    EXPECT_NE(structure.find("CREATE TABLE"), std::string::npos);
    EXPECT_EQ(structure.find("INSERT INTO"), std::string::npos);
    // The table's trigger comes with it.
    EXPECT_NE(structure.find("tr``g 'z"), std::string::npos);

    const std::string all = ops.object_dump_to_text(DBObject::Table, h, h, "orders", true);
    EXPECT_NE(all.find(insert), std::string::npos) << all;
    EXPECT_EQ(all.find(" LIMIT "), std::string::npos);

    // A file that was there is replaced whole.
    const auto file = db.folder / "old.sql";
    write_file(file, std::string(200000, 'x'));
    ops.object_dump_to_file(file.string(), DBObject::Table, h, h, "orders", true);
    const std::string written = read_file(file);
    EXPECT_EQ(written, all);

    // An object the dump tool does not write alone: its CREATE statement, ready for the client.
    const std::string trigger = ops.object_dump_to_text(DBObject::Trigger, h, h, "tr`g 'z", true);
    EXPECT_EQ(trigger.rfind("DELIMITER ;;\n", 0), 0u) << trigger;
    EXPECT_NE(trigger.find("SET @z = 1"), std::string::npos);

    // A table that is not there fails the dump.
    EXPECT_THROW(ops.object_dump_to_text(DBObject::Table, h, h, "missing", true), Tavrin::Error);

    // The rows alone into a stream.
    auto stream = Gio::MemoryOutputStream::create();
    ops.object_dump_to_stream(stream, h, h, "orders");
    stream->close();
    const std::string rows(static_cast<const char*>(stream->get_data()), stream->get_data_size());
    EXPECT_NE(rows.find(insert), std::string::npos);
    EXPECT_EQ(rows.find("CREATE TABLE"), std::string::npos);
}

// The MariaDB adapter against the throwaway server: one fixture schema with every object kind the
// adapter reads (composite keys, same-named checks in two tables, "_" and "%" in names, values with
// dots and quotes, generated and ON UPDATE columns, prefix, descending and full-text indexes,
// triggers, views with a CTE and a body in parentheses, routines, events, a user and a role with
// grants), then the filled metadata checked object by object.
#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"

#include "Providers/Contract/Error.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaCheck.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaAccount.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

namespace {

using Tavrin::Error;
using Tavrin::TestSupport::ServerParams;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBAdapter;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBAdapterBelowV105;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using namespace Tavrin::Verdane::MetaModel;

// The table whose name holds both LIKE wildcards, and one that the same name would match as a
// LIKE pattern.
constexpr const char* wild = "child_%";
// As a LIKE pattern, child_% matches childx: "_" takes the x and "%" takes nothing.
constexpr const char* wild_match = "childx";

// Each test builds its own fixture with a fresh schema name, and the user and role names are
// derived from it, so tests do not share server objects. The adapter is declared after the
// connection and is therefore destroyed before it, which matters because it is given a raw pointer
// to it.
struct Fixture {
    std::shared_ptr<MariaDBConnection> conn = MariaDBConnection::create();
    std::string schema = Tavrin::TestSupport::unique_schema_name("adapt");
    std::string user_name;
    std::string role_name;
    std::string user; // user@host as the model names it
    std::string definer; // the test session's own account, user@host
    std::shared_ptr<MariaDBAdapter> adapter;

    // Opens the connection first, since the definer is read through it, then creates the objects
    // the tests read. Setup statements are not counted by the adapter's query counter as they go
    // straight through the connection.
    explicit Fixture(const ServerParams& server) {
        conn->open(Tavrin::TestSupport::server_record(server));
        adapter = MariaDBAdapter::create(conn.get());
        // The server names the account it matched, whose host part may differ from the host
        // connected to. Objects created without a DEFINER clause carry this account.
        definer = conn->execute_as_scalar("SELECT CURRENT_USER()")->to_string();
        user_name = "u_" + schema;
        role_name = "r_" + schema;
        user = user_name + "@%";
        const std::string s = Sql::quote_identifier(schema);
        // The same account as in the user field, but quoted for SQL: the model writes u_x@%, the
        // statements need 'u_x'@'%'.
        const std::string account = Sql::quote_string(user_name) + "@'%'";
        // An account the fixture does not create, used as the definer of v_cte. That view is SQL
        // SECURITY INVOKER, so reading it does not depend on the account existing.
        const std::string me = Sql::quote_string(server.user) + "@'my-host'";
        // The order matters. USE comes early because later statements leave out the schema name;
        // parent comes before the foreign key to it, the tables before their triggers and views,
        // p_io before the grant on it, and the role before it is granted. The role gets its rights
        // in two GRANTs on the same scope, which the server merges. A statement that fails throws
        // and stops the setup.
        for (const std::string& sql : std::vector<std::string>{
                 "CREATE DATABASE " + s + " CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci COMMENT 'fixture'",
                 "USE " + s,
                 "CREATE TABLE parent (a INT NOT NULL, b VARCHAR(20) NOT NULL, note TEXT, PRIMARY KEY (b, a), "
                 "FULLTEXT KEY ft_note (note)) ENGINE=InnoDB COMMENT='parents'",
                 "CREATE TABLE `child_%` ("
                 " id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY,"
                 " pa INT NOT NULL, pb VARCHAR(20) NOT NULL,"
                 " kind ENUM('v1.0','a,b','it''s') NOT NULL DEFAULT 'v1.0',"
                 " flags SET('x','y.z'),"
                 " price DECIMAL(10,2),"
                 " ratio FLOAT,"
                 " bits BIT(5),"
                 " made DATETIME(3) NOT NULL DEFAULT CURRENT_TIMESTAMP(3) ON UPDATE CURRENT_TIMESTAMP(3),"
                 " total INT AS (pa * 2) VIRTUAL,"
                 " name VARCHAR(40) COMMENT 'shown',"
                 " UNIQUE KEY uk_name (name(10), pa),"
                 " KEY k_desc (pa DESC),"
                 " CONSTRAINT fk_parent FOREIGN KEY (pb, pa) REFERENCES parent (b, a) ON DELETE CASCADE,"
                 " CONSTRAINT positive CHECK (price >= 0)"
                 ") ENGINE=InnoDB COMMENT='children'",
                 "CREATE TABLE childx (id INT PRIMARY KEY) ENGINE=MyISAM",
                 "CREATE TABLE other (id INT PRIMARY KEY, price INT, CONSTRAINT positive CHECK (price > 0))",
                 // No primary key: the catalogue calls the first unique NOT NULL key PRI.
                 "CREATE TABLE nokey (code INT NOT NULL, UNIQUE KEY u_code (code))",
                 "CREATE TRIGGER trg_child BEFORE INSERT ON `child_%` FOR EACH ROW BEGIN SET NEW.name = "
                 "UPPER(NEW.name); END",
                 "CREATE ALGORITHM=MERGE SQL SECURITY INVOKER VIEW v_check AS SELECT id, pa FROM `child_%` WHERE pa > 0 "
                 "WITH LOCAL CHECK OPTION",
                 "CREATE DEFINER=" + me + " SQL SECURITY INVOKER VIEW v_cte AS WITH c AS (SELECT id, name FROM "
                 "`child_%`) SELECT id, name AS label FROM c",
                 "CREATE VIEW `vü` AS (SELECT 1 AS one)",
                 "CREATE FUNCTION f_add(x INT, y INT) RETURNS INT DETERMINISTIC COMMENT 'adds' RETURN x + y",
                 "CREATE PROCEDURE p_none() BEGIN SELECT 1; SELECT 2; END",
                 "CREATE PROCEDURE p_io(IN a INT, OUT b INT) BEGIN SET b = a * 2; END",
                 "CREATE EVENT e_every ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 00:00:00' DISABLE DO DELETE FROM other",
                 "CREATE EVENT e_once ON SCHEDULE AT '2031-01-01 00:00:00' ON COMPLETION PRESERVE DISABLE COMMENT "
                 "'once' DO DELETE FROM other",
                 "CREATE EVENT e_split ON SCHEDULE EVERY '1:30' HOUR_MINUTE DISABLE DO DELETE FROM other",
                 "CREATE ROLE " + Sql::quote_identifier(role_name),
                 "GRANT SELECT ON " + s + ".* TO " + Sql::quote_identifier(role_name),
                 "GRANT INSERT, UPDATE ON " + s + ".* TO " + Sql::quote_identifier(role_name),
                 "CREATE USER " + account + " IDENTIFIED BY 'secret-1'",
                 "GRANT " + Sql::quote_identifier(role_name) + " TO " + account + " WITH ADMIN OPTION",
                 "GRANT SELECT ON " + s + ".`parent` TO " + account + " WITH GRANT OPTION",
                 "GRANT SELECT ON " + s + ".`child_%` TO " + account,
                 "GRANT EXECUTE ON PROCEDURE " + s + ".p_io TO " + account,
             })
            conn->execute_no_query(sql);
    }

    // Accounts live outside the schema, so dropping the database would leave them behind. An
    // exception must not leave a destructor, so a failed cleanup is reported as a test failure
    // instead.
    ~Fixture() {
        try {
            conn->execute_no_query("DROP USER IF EXISTS " + Sql::quote_string(user_name) + "@'%'");
            conn->execute_no_query("DROP ROLE IF EXISTS " + Sql::quote_identifier(role_name));
            conn->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(schema));
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cleanup: " << e.what();
        }
        // Outside the try block, so the connection is closed after a failed cleanup too.
        conn->close();
    }

    // Gives an empty, unfilled table object and runs no query. The schema name stands for both
    // database and schema.
    std::shared_ptr<MetaTable> table(const std::string& name) { return std::make_shared<MetaTable>(schema, schema, name); }

    // Keeps the server's order, which the database test relies on when it compares whole lists.
    template <class T>
    static std::vector<std::string> names(const MetaList<T>& list) {
        std::vector<std::string> out;
        for (const auto& item : list) out.push_back(item->get_name());
        return out;
    }
};

// A table keeps its foreign keys and checks in one list of base pointers. The cast gives null for
// the other kinds, which drops them, and the rest keep their order.
template <class T>
std::vector<std::shared_ptr<T>> constraints_of(const MetaTable& table) {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& c : *table.get_constraints())
        if (auto typed = std::dynamic_pointer_cast<T>(c)) out.push_back(typed);
    return out;
}

// Compares the columns of child_% one by one with a table of expected values, in the order of the
// CREATE statement.
TEST(MariaDBAdapterOnServer, TableColumnsReadEveryTypeDetail) {
    TAVRIN_REQUIRE_SERVER(server);
    Fixture f(server);
    auto child = f.table(wild);
    f.adapter->fill_meta_table(child, true);

    struct Expected {
        const char* name;
        const char* raw;
        // The length in the type, or for an ENUM or SET the longest text it can hold: 'v1.0' gives
        // 4, and x,y.z with both members set gives 5. FLOAT and DATETIME have none and read as 0.
        std::uint64_t length;
        // Digits after the point: 2 for DECIMAL(10,2), and 3 for DATETIME(3), whose fraction
        // digits are kept here and not in the length.
        unsigned scale;
        bool not_null;
        bool is_unsigned;
        unsigned primary; // 0: not in the key
        bool auto_increment;
        bool on_update;
        // Empty for an ordinary column, and then get_is_virtual must be false.
        const char* virtual_type;
        // The members as SQL text. 'v1.0' holds a dot, 'a,b' a comma and 'it''s' a doubled quote,
        // so a reader that split on any of these would show up here.
        const char* enum_values;
        // SQL text, with quotes where the value is a string. A nullable column without a DEFAULT
        // reads as NULL, while a NOT NULL column without one reads as an empty string.
        const char* default_value;
    };
    const Expected expected[] = {
        // Integers carry their display width: int(1) is written back as int(1).
        {"id", "INT", 10, 0, true, true, 1, true, false, "", "", ""},
        {"pa", "INT", 11, 0, true, false, 0, false, false, "", "", ""},
        {"pb", "VARCHAR", 20, 0, true, false, 0, false, false, "", "", ""},
        {"kind", "ENUM", 4, 0, true, false, 0, false, false, "", "'v1.0','a,b','it''s'", "'v1.0'"},
        {"flags", "SET", 5, 0, false, false, 0, false, false, "", "'x','y.z'", "NULL"},
        {"price", "DECIMAL", 10, 2, false, false, 0, false, false, "", "", "NULL"},
        {"ratio", "FLOAT", 0, 0, false, false, 0, false, false, "", "", "NULL"},
        {"bits", "BIT", 5, 0, false, false, 0, false, false, "", "", "NULL"},
        {"made", "DATETIME", 0, 3, true, false, 0, false, true, "", "", "current_timestamp(3)"},
        {"total", "INT", 11, 0, false, false, 0, false, false, "VIRTUAL", "", "NULL"},
        {"name", "VARCHAR", 40, 0, false, false, 0, false, false, "", "", "NULL"},
    };
    const auto& columns = *child->get_columns();
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(columns.size(), std::size(expected));
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& c = *columns[i];
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(c.get_name(), e.name);
        // Ordinals count from 1, while the list is indexed from 0.
        EXPECT_EQ(c.get_ordinal(), i + 1);
        // Holds the name of the column just before: pa comes after id, and the first column has an
        // empty value.
        EXPECT_EQ(c.get_after(), i == 0 ? "" : columns[i - 1]->get_name());
        EXPECT_EQ(c.get_raw_type(), e.raw);
        EXPECT_EQ(c.get_length(), e.length);
        EXPECT_EQ(c.get_scale(), e.scale);
        EXPECT_EQ(c.get_not_null(), e.not_null);
        EXPECT_EQ(c.get_is_unsigned(), e.is_unsigned);
        EXPECT_EQ(c.get_is_primary_key(), e.primary != 0);
        EXPECT_EQ(c.get_primary_ordinal(), e.primary);
        EXPECT_EQ(c.get_auto_increment(), e.auto_increment);
        EXPECT_EQ(c.get_update_timestamp(), e.on_update);
        // Looks at the first character of the expected text: a zero there means an empty string,
        // so the column is not generated.
        EXPECT_EQ(c.get_is_virtual(), *e.virtual_type != 0);
        EXPECT_EQ(c.get_virtual_type(), e.virtual_type);
        EXPECT_EQ(c.get_enum_values(), e.enum_values);
        EXPECT_EQ(c.get_default_value(), e.default_value);
    }
    // Position 9 is total, declared as pa * 2; the server hands the expression back with the
    // column name in backticks.
    EXPECT_EQ(columns[9]->get_expression(), "`pa` * 2");
    EXPECT_EQ(columns[10]->get_comment(), "shown");
    // pb names no character set or collation of its own, so both values come down from the
    // schema's defaults.
    EXPECT_EQ(columns[2]->get_charset(), "utf8mb4");
    EXPECT_EQ(columns[2]->get_collation(), "utf8mb4_unicode_ci");
}

// Reads what only the deep fill brings, and checks the places where one table's data could be
// taken for another's: a name that works as a pattern, and a check name used twice.
TEST(MariaDBAdapterOnServer, DeepTableFillReadsKeysIndexesChecksTriggersAndOptions) {
    TAVRIN_REQUIRE_SERVER(server);
    Fixture f(server);
    auto child = f.table(wild);
    auto parent = f.table("parent");
    f.adapter->fill_meta_table(child, true);
    f.adapter->fill_meta_table(parent, true);

    // The composite key in key order, not in column order.
    EXPECT_EQ(parent->get_column("b")->get_primary_ordinal(), 1);
    EXPECT_EQ(parent->get_column("a")->get_primary_ordinal(), 2);

    struct Index {
        const char* name;
        // Empty for an ordinary index.
        const char* kind;
        // Each entry is a quoted column with its prefix length or direction behind it, such as
        // `name`(10) or `pa` DESC.
        std::vector<std::string> columns;
    };
    // Three entries, since the primary key is not listed as an index. fk_parent was not declared
    // as a key: the server adds it to support the foreign key, because no declared key begins with
    // pb, pa.
    const Index indexes[] = {
        {"uk_name", "UNIQUE", {"`name`(10)", "`pa`"}},
        {"k_desc", "", {"`pa` DESC"}},
        {"fk_parent", "", {"`pb`", "`pa`"}},
    };
    ASSERT_EQ(child->get_indexes()->size(), std::size(indexes));
    for (const auto& e : indexes) {
        SCOPED_TRACE(e.name);
        const auto& list = *child->get_indexes();
        // Looks the index up by name, so the test does not depend on the order of the list. The
        // size check above rules out extra entries.
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& i) { return i->get_name() == e.name; });
        // Ends the test before the end iterator is dereferenced when an index is missing.
        ASSERT_NE(it, list.end());
        EXPECT_EQ((*it)->get_kind(), e.kind);
        EXPECT_EQ(*(*it)->get_columns(), e.columns);
        EXPECT_EQ((*it)->get_entity(), wild);
        EXPECT_EQ((*it)->get_schema(), f.schema);
    }
    ASSERT_EQ(parent->get_indexes()->size(), 1u);
    // A full-text index reports the same word as kind and as method, whereas uk_name is UNIQUE by
    // kind and BTREE by method.
    EXPECT_EQ(parent->get_indexes()->at(0)->get_kind(), "FULLTEXT");
    EXPECT_EQ(parent->get_indexes()->at(0)->get_method(), "FULLTEXT");

    const auto keys = constraints_of<MetaForeignKey>(*child);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0]->get_name(), "fk_parent");
    // The two column lists pair up by position: pb refers to b, and pa to a.
    EXPECT_EQ(keys[0]->get_local_columns(), "`pb`, `pa`");
    EXPECT_EQ(keys[0]->get_refer_columns(), "`b`, `a`");
    EXPECT_EQ(keys[0]->get_refer_schema(), f.schema);
    EXPECT_EQ(keys[0]->get_refer_table(), "parent");
    EXPECT_EQ(keys[0]->get_delete_action(), "CASCADE");
    // The table declares only ON DELETE, and the update action that was left out reads as
    // RESTRICT.
    EXPECT_EQ(keys[0]->get_update_action(), "RESTRICT");
    EXPECT_EQ(keys[0]->get_match_method(), "");

    // Both tables have a check named "positive"; each gets its own.
    auto other = f.table("other");
    f.adapter->fill_meta_table(other, true);
    // The expected clauses differ only in >= and >, enough to tell the two tables apart. A lookup
    // by constraint name alone would find both rows, and the size check would fail.
    for (const auto& [table, clause] : {std::pair{child, "`price` >= 0"}, std::pair{other, "`price` > 0"}}) {
        const auto checks = constraints_of<MetaCheck>(*table);
        ASSERT_EQ(checks.size(), 1u) << table->get_name();
        EXPECT_EQ(checks[0]->get_name(), "positive");
        EXPECT_EQ(checks[0]->get_check(), clause);
        EXPECT_TRUE(checks[0]->get_enforced());
    }

    ASSERT_EQ(child->get_triggers()->size(), 1u);
    const auto& trigger = *child->get_triggers()->at(0);
    EXPECT_EQ(trigger.get_name(), "trg_child");
    EXPECT_EQ(trigger.get_timing(), "BEFORE");
    EXPECT_EQ(trigger.get_event(), "INSERT");
    EXPECT_EQ(trigger.get_for_each(), "ROW");
    EXPECT_EQ(trigger.get_body(), "BEGIN SET NEW.name = UPPER(NEW.name); END");
    // The table fill reads the definer as the trigger fill does.
    EXPECT_FALSE(trigger.get_definer().empty());
    // A second object with only the trigger's names, filled through the trigger's own reader, so
    // the two ways of reading the definer can be compared.
    auto alone = std::make_shared<MetaTrigger>(trigger.get_database(), trigger.get_schema(), trigger.get_name());
    f.adapter->fill_meta_trigger(alone);
    EXPECT_EQ(trigger.get_definer(), alone->get_definer());

    // The status of exactly this table, though its name as a pattern also matches childx.
    // Only what the table was given: the engine's own row format and the statistics stay out.
    const StringMap options{{"ENGINE", "InnoDB"}, {"COLLATE", "utf8mb4_unicode_ci"}, {"CHARACTER SET", "utf8mb4"}};
    // Compares the whole map, so an option too many fails just as a missing one does.
    EXPECT_EQ(*child->get_options(), options);
    EXPECT_EQ(child->get_comment(), "children");
    auto similar = f.table(wild_match);
    f.adapter->fill_meta_table(similar, true);
    // childx uses another engine than child_%, so a status row taken from the wrong table would
    // change the ENGINE value above or here.
    EXPECT_EQ(similar->get_options()->at("ENGINE"), "MyISAM");

    // Without a primary key no column is in one, whatever the column list says.
    auto nokey = f.table("nokey");
    // The shallow fill has only the column list to go by, and there code is marked as primary. The
    // deep fill below works on the same object and must take that flag back, so the order of the
    // two fills is part of the test.
    f.adapter->fill_meta_table(nokey, false);
    EXPECT_TRUE(nokey->get_column("code")->get_is_primary_key());
    f.adapter->fill_meta_table(nokey, true);
    EXPECT_FALSE(nokey->get_column("code")->get_is_primary_key());
    // Losing the primary flag does not lose the key: u_code is still listed, as a unique index.
    EXPECT_EQ(nokey->get_indexes()->at(0)->get_kind(), "UNIQUE");
}

// Uses the adapter's query counter to show which fills reach the server and which are answered
// from the marks on the object.
TEST(MariaDBAdapterOnServer, MarksSeparateShallowFromDeepFills) {
    TAVRIN_REQUIRE_SERVER(server);
    Fixture f(server);
    auto child = f.table(wild);

    f.adapter->fill_meta_table(child, false);
    EXPECT_TRUE(child->is_filled());
    EXPECT_FALSE(child->is_filled_deep());
    EXPECT_EQ(child->get_columns()->size(), 11u);
    // Indexes and options stay empty after a shallow fill, which is how the later growth can be
    // put down to the deep one.
    EXPECT_TRUE(child->get_indexes()->empty());
    EXPECT_TRUE(child->get_options()->empty());

    // An unchanged counter after the repeated call proves that the fill returned without asking
    // the server.
    const auto before = f.adapter->get_query_count();
    f.adapter->fill_meta_table(child, false);
    EXPECT_EQ(f.adapter->get_query_count(), before);

    // The deep fill adds what the shallow one left out, without reading the columns again.
    f.adapter->fill_meta_table(child, true);
    EXPECT_TRUE(child->is_filled_deep());
    EXPECT_EQ(child->get_columns()->size(), 11u);
    EXPECT_EQ(child->get_indexes()->size(), 3u);
    // The two constraints are the foreign key fk_parent and the check positive.
    EXPECT_EQ(child->get_constraints()->size(), 2u);
    EXPECT_EQ(child->get_triggers()->size(), 1u);
    EXPECT_FALSE(child->get_options()->empty());

    // The deep mark covers both kinds of fill: neither a repeated deep call nor a shallow one may
    // run a query now.
    const auto deep = f.adapter->get_query_count();
    f.adapter->fill_meta_table(child, true);
    f.adapter->fill_meta_table(child, false);
    EXPECT_EQ(f.adapter->get_query_count(), deep);

    // Clears the marks, so the next fill reads from the server again. The counts must be 11 and 3
    // as before; twice as many would mean that the new rows were added to the old ones.
    child->reset();
    f.adapter->fill_meta_table(child, true);
    EXPECT_EQ(child->get_columns()->size(), 11u);
    EXPECT_EQ(child->get_indexes()->size(), 3u);
}

// Checks the database's own attributes with two readers, then the lists and the depth of a deep
// fill, and last the special case of the server's own schema.
TEST(MariaDBAdapterOnServer, DatabaseAndSchemaFills) {
    TAVRIN_REQUIRE_SERVER(server);
    Fixture f(server);

    // The first pass uses the ordinary adapter, the second the one for servers below 10.5, on the
    // same server. They differ in the comment: the older reader must leave it alone.
    for (bool with_comment : {true, false}) {
        SCOPED_TRACE(with_comment);
        auto database = std::make_shared<MetaDatabase>(f.schema);
        // A value set beforehand tells a comment that was not touched from one that was
        // overwritten with an empty text.
        database->set_comment("kept");
        if (with_comment)
            f.adapter->fill_meta_database(database, false);
        else
            MariaDBAdapterBelowV105(f.conn.get()).fill_meta_database(database, false);
        EXPECT_TRUE(database->is_filled());
        EXPECT_EQ(database->get_attributes()->at("CHARACTER SET"), "utf8mb4");
        EXPECT_EQ(database->get_attributes()->at("COLLATE"), "utf8mb4_unicode_ci");
        // The ordinary reader replaces the value with the schema's COMMENT, while the other one
        // leaves "kept" in place.
        EXPECT_EQ(database->get_comment(), with_comment ? "fixture" : "kept");
        ASSERT_EQ(database->get_schemas()->size(), 1u);
        EXPECT_EQ(database->get_schemas()->at(0)->get_name(), f.schema);
        EXPECT_EQ(database->get_schemas()->at(0)->get_database(), f.schema);
    }

    auto database = std::make_shared<MetaDatabase>(f.schema);
    f.adapter->fill_meta_database(database, true);
    // A reference into the database object's list, so database has to stay alive for the checks
    // below.
    const auto& schema = *database->get_schemas()->at(0);
    EXPECT_TRUE(schema.is_filled());
    using Names = std::vector<std::string>;
    // In the server's name order ("_" sorts after the letters).
    EXPECT_EQ(Fixture::names(*schema.get_tables()), (Names{wild_match, wild, "nokey", "other", "parent"}));
    EXPECT_EQ(Fixture::names(*schema.get_views()), (Names{"vü", "v_check", "v_cte"}));
    EXPECT_EQ(Fixture::names(*schema.get_functions()), (Names{"f_add"}));
    EXPECT_EQ(Fixture::names(*schema.get_procedures()), (Names{"p_io", "p_none"}));
    EXPECT_EQ(Fixture::names(*schema.get_events()), (Names{"e_every", "e_once", "e_split"}));

    // The deep fill reaches every kind, procedures and events included.
    for (const auto& table : *schema.get_tables()) EXPECT_TRUE(table->is_filled_deep()) << table->get_name();
    // A view has a single depth of fill, so the plain mark is the one to check, unlike for the
    // tables above.
    for (const auto& view : *schema.get_views()) EXPECT_TRUE(view->is_filled()) << view->get_name();
    // Functions and procedures are two lists of the same type, so one loop can check both.
    for (const auto& list : {schema.get_functions(), schema.get_procedures()})
        for (const auto& routine : *list) {
            EXPECT_TRUE(routine->is_filled()) << routine->get_name();
            EXPECT_EQ(routine->get_schema(), f.schema);
        }
    // In name order the first procedure is p_io, which has two parameters. p_none, the second, has
    // none and would prove nothing here.
    EXPECT_FALSE(schema.get_procedures()->at(0)->get_parameters()->empty());
    for (const auto& event : *schema.get_events()) EXPECT_FALSE(event->get_schedule().empty()) << event->get_name();

    // The server's own schema lists no routines, whoever defined them.
    auto system = std::make_shared<MetaSchema>("mysql", "mysql");
    f.adapter->fill_meta_schema(system, false);
    // Shows that the schema was really read, so the empty routine lists below are a result and not
    // the sign of a fill that did nothing.
    EXPECT_FALSE(system->get_tables()->empty());
    EXPECT_TRUE(system->get_functions()->empty());
    EXPECT_TRUE(system->get_procedures()->empty());
}

// Three views cover the head clauses: one with each clause stated or checked, one with a foreign
// definer and a CTE, and one with the server's defaults and a body in parentheses.
TEST(MariaDBAdapterOnServer, ViewsReadTheirHeadAndCatalogueColumns) {
    TAVRIN_REQUIRE_SERVER(server);
    Fixture f(server);
    struct Expected {
        const char* name;
        // The whole map is compared, so CHECK must be absent for the two views that have no check
        // option.
        StringMap attributes;
        // Only the start of the text, because the server rewrites the rest of the query in its own
        // form.
        const char* definition_start;
        // The names the view gives out: for v_cte this is the alias label, not the column name
        // behind it.
        std::vector<std::string> columns;
    };
    const Expected expected[] = {
        {"v_check",
         {{"ALGORITHM", "MERGE"}, {"CHECK", "LOCAL"}, {"DEFINER", f.definer}, {"SECURITY", "INVOKER"}},
         "select ",
         {"id", "pa"}},
        {"v_cte",
         {{"ALGORITHM", "UNDEFINED"}, {"DEFINER", server.user + "@my-host"}, {"SECURITY", "INVOKER"}},
         "with c as ",
         {"id", "label"}},
        {"vü", {{"ALGORITHM", "UNDEFINED"}, {"DEFINER", f.definer}, {"SECURITY", "DEFINER"}}, "(select 1 AS `one`)", {"one"}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        auto view = std::make_shared<MetaView>(f.schema, f.schema, e.name);
        f.adapter->fill_meta_view(view);
        EXPECT_TRUE(view->is_filled());
        EXPECT_EQ(*view->get_attributes(), e.attributes);
        // rfind from position 0 can match only at the very start, so a result of 0 means that the
        // definition begins with the expected text.
        EXPECT_EQ(view->get_definition().rfind(e.definition_start, 0), 0u) << view->get_definition();
        // The check option is kept in the CHECK attribute, so the definition has to end before
        // that clause.
        EXPECT_EQ(view->get_definition().find("CHECK OPTION"), std::string::npos);
        EXPECT_EQ(Fixture::names(*view->get_columns()), e.columns);
    }
}

// Fills each object alone from its names, without a schema fill before it, and compares the parts
// taken from its definition.
TEST(MariaDBAdapterOnServer, RoutinesTriggersIndexesAndEvents) {
    TAVRIN_REQUIRE_SERVER(server);
    Fixture f(server);
    struct Routine {
        const char* name;
        bool is_function;
        std::vector<std::string> parameters;
        // Empty for a procedure. f_add was declared as INT and reads as int(11), because the
        // server adds the display width here, though it leaves the parameters as written.
        const char* return_type;
        const char* body;
    };
    const Routine routines[] = {
        // Parameters and bodies as they were written: the server prints them back so.
        {"f_add", true, {"x INT", "y INT"}, "int(11)", "RETURN x + y"},
        {"p_io", false, {"IN a INT", "OUT b INT"}, "", "BEGIN SET b = a * 2; END"},
        {"p_none", false, {}, "", "BEGIN SELECT 1; SELECT 2; END"},
    };
    for (const auto& e : routines) {
        SCOPED_TRACE(e.name);
        auto routine = std::make_shared<MetaFunction>(f.schema, f.schema, e.name);
        // Must be set before the fill. One class stands for both kinds, and a function and a
        // procedure may have the same name in one schema, so the name does not tell which to read.
        routine->set_is_function(e.is_function);
        f.adapter->fill_meta_function(routine);
        EXPECT_TRUE(routine->is_filled());
        EXPECT_EQ(routine->get_is_function(), e.is_function);
        EXPECT_EQ(*routine->get_parameters(), e.parameters);
        EXPECT_EQ(routine->get_return_type(), e.return_type);
        EXPECT_EQ(routine->get_body(), e.body);
        // None of the routines states a security clause, so each shows the server's default.
        EXPECT_EQ(routine->get_attributes()->at("SQL SECURITY"), "DEFINER");
    }
    auto add = std::make_shared<MetaFunction>(f.schema, f.schema, "f_add");
    add->set_is_function(true);
    f.adapter->fill_meta_function(add);
    EXPECT_EQ(add->get_attributes()->at("DETERMINISTIC"), "YES");
    EXPECT_EQ(add->get_attributes()->at("COMMENT"), "adds");

    auto trigger = std::make_shared<MetaTrigger>(f.schema, f.schema, "trg_child");
    f.adapter->fill_meta_trigger(trigger);
    EXPECT_TRUE(trigger->is_filled());
    // The object was made without a table name; the fill finds the trigger's table, whose name
    // holds both wildcards.
    EXPECT_EQ(trigger->get_target(), wild);
    EXPECT_EQ(trigger->get_timing(), "BEFORE");
    EXPECT_EQ(trigger->get_event(), "INSERT");
    EXPECT_EQ(trigger->get_body(), "BEGIN SET NEW.name = UPPER(NEW.name); END");
    EXPECT_EQ(trigger->get_definer(), f.definer);

    // An index name is unique only within its table, so the table is part of what identifies it.
    auto index = std::make_shared<MetaIndex>(f.schema, f.schema, wild, "uk_name");
    f.adapter->fill_meta_index(index);
    EXPECT_TRUE(index->is_filled());
    EXPECT_EQ(index->get_kind(), "UNIQUE");
    EXPECT_EQ(index->get_method(), "BTREE");
    EXPECT_EQ(*index->get_columns(), (std::vector<std::string>{"`name`(10)", "`pa`"}));

    struct Event {
        const char* name;
        // Compared as a prefix. e_split was created without STARTS, so the server fills in the
        // time of creation, which the test cannot know; the expected text therefore stops at the
        // opening quote.
        const char* schedule;
        const char* kind;
        // An event that says nothing about completion reads as NOT PRESERVE; only e_once asks to
        // be kept.
        const char* completion;
    };
    const Event events[] = {
        {"e_every", "EVERY 1 DAY STARTS '2030-01-01 00:00:00'", "RECURRING", "NOT PRESERVE"},
        {"e_once", "AT '2031-01-01 00:00:00'", "ONE TIME", "PRESERVE"},
        {"e_split", "EVERY '1:30' HOUR_MINUTE STARTS '", "RECURRING", "NOT PRESERVE"},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(e.name);
        auto event = std::make_shared<MetaEvent>(f.schema, f.schema, e.name);
        f.adapter->fill_meta_event(event);
        EXPECT_EQ(event->get_schedule().rfind(e.schedule, 0), 0u) << event->get_schedule();
        EXPECT_EQ(event->get_kind(), e.kind);
        EXPECT_EQ(event->get_completion(), e.completion);
        // Each of the three events was created with DISABLE, so none of them runs during the test.
        EXPECT_EQ(event->get_state(), "DISABLED");
        EXPECT_EQ(event->get_body(), "DELETE FROM other");
    }
}

// Reads the same role grant from both sides, once through the user and once through the role.
TEST(MariaDBAdapterOnServer, AccountsReadRolesAndRights) {
    TAVRIN_REQUIRE_SERVER(server);
    Fixture f(server);
    auto user = std::make_shared<MetaUser>(f.schema, f.schema, f.user);
    f.adapter->fill_meta_user(user);
    EXPECT_TRUE(user->is_filled());
    // Rights are keyed by the scope they apply to, with quoted names. USAGE on *.* means no global
    // right at all, and WITH GRANT OPTION shows as one more word in the list for parent. The
    // EXECUTE right on p_io has no entry in this map.
    const StringMap privileges{{"*.*", "USAGE"},
                               {"`" + f.schema + "`.`parent`", "SELECT, GRANT OPTION"},
                               {"`" + f.schema + "`.`child_%`", "SELECT"}};
    EXPECT_EQ(*user->get_privileges(), privileges);
    // The key joins role and user with "=", and the value tells whether the role was granted WITH
    // ADMIN OPTION.
    EXPECT_EQ(*user->get_relations(), (StringMap{{f.role_name + "=" + f.user, "true"}}));
    // The stored hash is no password.
    EXPECT_EQ(user->get_password(), "");
    // Hashes of this plugin begin with a star, so the test can recognise one without knowing its
    // value.
    EXPECT_EQ(user->get_attributes()->at("AUTHENTICATION_STRING").substr(0, 1), "*");
    EXPECT_EQ(user->get_attributes()->at("PLUGIN"), "mysql_native_password");
    EXPECT_EQ(user->get_attributes()->at("SSL_TYPE"), "");
    EXPECT_EQ(user->get_attributes()->at("MAX_QUERIES"), "0");

    // Account fills have no depth: once the mark is set, a second call must not run a query.
    const auto read = f.adapter->get_query_count();
    f.adapter->fill_meta_user(user);
    EXPECT_EQ(f.adapter->get_query_count(), read);

    auto role = std::make_shared<MetaRole>(f.schema, f.schema, f.role_name);
    f.adapter->fill_meta_role(role);
    EXPECT_TRUE(role->is_filled());
    // The rights given by two separate GRANT statements come back as one list under one scope.
    EXPECT_EQ(role->get_privileges()->at("`" + f.schema + "`.*"), "SELECT, INSERT, UPDATE");
    // The same key and value as on the user's side, so either object can be used to look up the
    // grant.
    EXPECT_EQ(role->get_relations()->at(f.role_name + "=" + f.user), "true");
}

// A failed read must pass on the server's own error and leave the object unmarked, so that a later
// fill tries again and does not take it for filled.
TEST(MariaDBAdapterOnServer, FailedQueriesPassTheServerErrorAndLeaveNoMark) {
    TAVRIN_REQUIRE_SERVER(server);
    Fixture f(server);
    auto view = std::make_shared<MetaView>(f.schema, f.schema, "missing");
    // A try block in place of EXPECT_THROW, because the error's domain and code are checked as
    // well. Should the fill return normally, ADD_FAILURE reports it.
    try {
        f.adapter->fill_meta_view(view);
        ADD_FAILURE() << "a missing view was filled";
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), "MariaDB");
        // The server's code for a table that does not exist, which it uses for a missing view as
        // well.
        EXPECT_EQ(e.code(), 1146);
    }
    EXPECT_FALSE(view->is_filled());

    // The catalogue has no columns for a table that does not exist; its index list is an error.
    auto table = f.table("missing");
    // The shallow fill only asks for columns and gets no rows, which is not an error. The deep
    // fill on the same object then fails and must not set the deep mark.
    f.adapter->fill_meta_table(table, false);
    EXPECT_TRUE(table->get_columns()->empty());
    EXPECT_THROW(f.adapter->fill_meta_table(table, true), Error);
    EXPECT_FALSE(table->is_filled_deep());
}

// Fills each table twice, once in two steps and once with the combined call, and requires the same
// content from both. The combined call must also keep to its expected number of round trips.
TEST(MariaDBAdapterOnServer, ATableWithItsKeysReadsInOneRoundTripWhatTheTwoStepsRead) {
    TAVRIN_REQUIRE_SERVER(server);
    Fixture f(server);
    // Only this test needs these two objects. They land in the fixture's schema because its USE
    // still holds on this connection, and they are dropped together with it.
    for (const char* sql : {"CREATE TABLE parted (id INT NOT NULL, k INT, PRIMARY KEY (id) USING BTREE, "
                            "KEY k_hash (k) KEY_BLOCK_SIZE=8) PARTITION BY HASH (id) PARTITIONS 2",
                            "CREATE SEQUENCE counter START WITH 5 INCREMENT BY 2"})
        f.conn->execute_no_query(sql);
    const struct {
        std::string table;
        std::size_t round_trips; // with the keys
    } cases[] = {
        {wild, 1},       // foreign key, checks, trigger, prefix and descending keys
        {"parent", 1},   // full-text key, composite primary key
        {"nokey", 1},    // a unique key the catalogue calls primary
        {"other", 1},    // a check named as another table's
        {"parted", 1},   // partitioning, read from the same CREATE text; key methods and block size
        {"counter", 2},  // a sequence's definition has a statement of its own
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        auto apart = f.table(c.table);
        // The deep fill has to come before the keys for this object, because it stands for the two
        // separate steps that the combined call replaces.
        f.adapter->fill_meta_table(apart, true);
        f.adapter->fill_meta_table_keys(apart);
        auto together = f.table(c.table);
        // Taken after the two-step fill, so that only the combined call is counted.
        const auto before = f.adapter->get_round_trip_count();
        f.adapter->fill_meta_table_with_keys(together);
        EXPECT_EQ(f.adapter->get_round_trip_count() - before, c.round_trips);
        EXPECT_TRUE(together->is_filled_deep());
        // Compares everything the model writes out, so a part that the combined call skipped or
        // read differently fails, whichever part it is.
        EXPECT_EQ(to_data(*together), to_data(*apart));
    }

    // A table filled deep already reads only its keys.
    auto filled = f.table("parted");
    f.adapter->fill_meta_table(filled, true);
    // Counted from after the deep fill, so the single round trip below is the one for the keys.
    auto before = f.adapter->get_round_trip_count();
    f.adapter->fill_meta_table_with_keys(filled);
    EXPECT_EQ(f.adapter->get_round_trip_count() - before, 1u);
    // Shows that the keys were really read: the PRIMARY KEY attribute holds the method that parted
    // states in its CREATE text.
    EXPECT_EQ((*filled->get_attributes())["PRIMARY KEY"], "USING BTREE");

    // A missing table fails as the two steps fail, and the connection goes on.
    auto missing = f.table("missing");
    try {
        f.adapter->fill_meta_table_with_keys(missing);
        ADD_FAILURE() << "a missing table was filled";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), 1146);
        // The text has to be the server's own message, with the schema and table name and nothing
        // put before it.
        EXPECT_EQ(e.message(), "Table '" + f.schema + ".missing' doesn't exist");
    }
    EXPECT_FALSE(missing->is_filled_deep());
    // A further query on the same connection must work, which shows that the failed fill left no
    // unread result behind.
    EXPECT_EQ(f.conn->execute_as_scalar("SELECT 1")->to_string(), "1");
}

} // namespace

namespace {

// A connection can hand out an adapter before it is open, but once the server's version is known
// it must hand out the one that fits.
TEST(MariaDBAdapterOnServer, ConnectionHandsOutTheReaderItsServerNeeds) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = MariaDBConnection::create();
    auto before = conn->adapter();
    EXPECT_TRUE(std::dynamic_pointer_cast<MariaDBAdapter>(before));
    conn->open(Tavrin::TestSupport::server_record(server));
    // Worked out from the server's real version, so the test holds on either side of 10.5 without
    // a fixed expectation.
    const bool below = MariaDBConnection::adapter_kind_for(conn->get_version()) ==
                       MariaDBConnection::AdapterKind::BelowV105;
    auto after = conn->adapter();
    // Opening must replace the adapter, even where the new one is of the same kind. The first is
    // still held here, so its address cannot have been reused and the comparison is reliable.
    EXPECT_NE(after, before);
    // The cast succeeds only for the reader of the older servers, so both outcomes are checked
    // against the version.
    EXPECT_EQ(std::dynamic_pointer_cast<MariaDBAdapterBelowV105>(after) != nullptr, below);
    EXPECT_TRUE(conn->explorer());
    // Two calls must give the same object: the explorer is kept by the connection and not made
    // anew each time.
    EXPECT_EQ(conn->explorer(), conn->explorer());
    conn->close();
}

} // namespace

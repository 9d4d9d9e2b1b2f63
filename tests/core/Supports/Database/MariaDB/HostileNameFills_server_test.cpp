// The adapter's catalogue reads for schemas and tables whose names hold quotes, backslashes,
// LIKE wildcards and backticks, on one session whose sql_mode switches NO_BACKSLASH_ESCAPES on and
// off between the fills: every name literal must follow the session's mode at the time.
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IStatement.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaColumn.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaEvent.hpp"
#include "core/Model/MetaFunction.hpp"
#include "core/Model/MetaIndex.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Model/MetaView.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

#include <map>

namespace {

using Tavrin::TestSupport::ServerParams;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
using namespace Tavrin::Verdane::MetaModel;

// Endings of the schema names: each breaks a literal written for the other mode.
const std::vector<std::string> schema_endings{"q'", R"(b\)", R"(b\')", R"(all'\"%_`)"};
// The tables of every schema, in the server's name order.
const std::vector<std::string> table_names{R"(t")", "t'", R"(t'\"%_`)", R"(t\)"};
// The quote comes just before a closing backslash, so both modes are tested at once. With
// backslash escapes on, an undoubled backslash would swallow the literal's closing quote. With
// them off, a doubled one would name an object that does not exist. The routine and event names
// end the same way.
const std::string view_name = R"(v'\)";
const std::string routine_name = R"(p'\)";
const std::string event_name = R"(e'\)";

// Keeps the order of the list, so comparing the result with an expected vector checks order and
// count as well as the names.
template <class T>
std::vector<std::string> names(const MetaList<T>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item->get_name());
    return out;
}

// Creates one schema for each ending and drops them all at the end of the test. The admin
// session's sql_mode is never switched, so the CREATE statements and the reference fills read from
// it share one mode.
struct HostileSchemas {
    std::shared_ptr<MariaDBConnection> admin = MariaDBConnection::create();
    std::vector<std::string> schemas;

    explicit HostileSchemas(const ServerParams& server) {
        admin->open(Tavrin::TestSupport::server_record(server));
        const std::string base = Tavrin::TestSupport::unique_schema_name("hn");
        for (const auto& ending : schema_endings) {
            schemas.push_back(base + ending);
            const std::string s = Sql::quote_identifier(schemas.back());
            run("CREATE DATABASE " + s + " COMMENT " + Sql::quote_string(R"(it's \ here)"));
            // No USE is run, so each object name is qualified with its schema. The lambda reads
            // schemas.back() when called, which is the schema of the current pass.
            const auto t = [&](const std::string& name) { return Sql::quote_name(schemas.back(), name); };
            run("CREATE TABLE " + t(table_names[0]) + " (id INT PRIMARY KEY, `c'\\` VARCHAR(9) DEFAULT " +
                Sql::quote_string(R"(x\'y)") + " COMMENT " + Sql::quote_string(R"(a\'b)") +
                ", KEY `k'\\` (`c'\\`), CONSTRAINT `ck'\\` CHECK (id >= 0))");
            // Starts at 1 because table 0 is the one referred to and must exist first. The number
            // keeps the constraint names apart within the schema: fk'\1, fk'\2 and fk'\3.
            for (std::size_t i = 1; i < table_names.size(); ++i)
                run("CREATE TABLE " + t(table_names[i]) + " (id INT PRIMARY KEY, up INT, CONSTRAINT `fk'\\" + std::to_string(i) +
                    "` FOREIGN KEY (up) REFERENCES " + t(table_names[0]) + " (id))");
            // A single trigger on the first table, whose body holds a literal of its own with a
            // backslash and a quote. The reference pass counts exactly one.
            run("CREATE TRIGGER " + t("tr'\\") + " BEFORE INSERT ON " + t(table_names[0]) +
                " FOR EACH ROW SET NEW.`c'\\` = " + Sql::quote_string(R"(\')"));
            run("CREATE VIEW " + t(view_name) + " AS SELECT id, `c'\\` FROM " + t(table_names[0]));
            run("CREATE PROCEDURE " + t(routine_name) + "(IN `a'\\` INT) SELECT `a'\\`");
            // DISABLE keeps the event from firing while the test runs; only its definition is
            // read.
            run("CREATE EVENT " + t(event_name) + " ON SCHEDULE EVERY 1 DAY DISABLE DO SELECT 1");
        }
    }
    // Each drop has its own try block, so one that fails does not keep the others from running,
    // and no exception leaves the destructor, which would end the program.
    ~HostileSchemas() {
        for (const auto& schema : schemas) {
            try {
                admin->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(schema));
            } catch (...) {
            }
        }
    }
    void run(const std::string& sql) { admin->execute_no_query(sql); }
};

// Every table and view of a schema as its deep fill gives it, keyed by name.
std::map<std::string, std::string> contents(const MetaSchema& schema) {
    // Tables and views share one namespace within a schema, so a view cannot overwrite a table's
    // entry in the map. Routines and events are not in it and have to be compared separately.
    std::map<std::string, std::string> out;
    for (const auto& table : *schema.get_tables()) out[table->get_name()] = to_data(*table);
    for (const auto& view : *schema.get_views()) out[view->get_name()] = to_data(*view);
    return out;
}

// First the admin session's fills are checked by hand and stored as the reference. Then a second
// session goes through three mode settings, and each of its fills must give the same text as the
// reference.
TEST(HostileNameFillsOnServer, DeepSchemaAndTableFillsFollowTheSessionsEscapingMode) {
    TAVRIN_REQUIRE_SERVER(server);
    HostileSchemas fixture(server);

    // What a session in the default mode reads: the reference, checked for the parts that matter.
    std::map<std::string, std::map<std::string, std::string>> expected;
    for (const auto& name : fixture.schemas) {
        SCOPED_TRACE(name);
        auto database = std::make_shared<MetaDatabase>(name);
        fixture.admin->adapter()->fill_meta_database(database, true);
        EXPECT_EQ(database->get_comment(), R"(it's \ here)");
        ASSERT_EQ(database->get_schemas()->size(), 1u);
        const auto& schema = *database->get_schemas()->front();
        // This and the size checks must be ASSERTs, because the lines below take front() and at(i)
        // without looking. Equality with table_names also proves that there are four tables, in
        // the expected order.
        ASSERT_EQ(names(*schema.get_tables()), table_names);
        const auto& first = *schema.get_tables()->front();
        ASSERT_EQ(first.get_columns()->size(), 2u);
        // Column 1 is c'\. Its comment must come back as the four characters a\'b, with no escape
        // added or lost on the way in or out.
        EXPECT_EQ(first.get_columns()->at(1)->get_comment(), R"(a\'b)");
        EXPECT_EQ(names(*first.get_indexes()), std::vector<std::string>{R"(k'\)"});
        EXPECT_EQ(first.get_triggers()->size(), 1u);
        // Tables 1 to 3 each have a foreign key to table 0. An empty constraint list would mean
        // the lookup by table name had found nothing.
        for (std::size_t i = 1; i < table_names.size(); ++i)
            EXPECT_FALSE(schema.get_tables()->at(i)->get_constraints()->empty()) << table_names[i];
        EXPECT_EQ(names(*schema.get_views()), std::vector<std::string>{view_name});
        // The name alone does not prove much, since it comes from the schema's list. The
        // definition, and the parameters and schedule below, need a further read that uses the
        // hostile name itself.
        EXPECT_FALSE(schema.get_views()->front()->get_definition().empty());
        EXPECT_EQ(names(*schema.get_procedures()), std::vector<std::string>{routine_name});
        EXPECT_FALSE(schema.get_procedures()->front()->get_parameters()->empty());
        EXPECT_EQ(names(*schema.get_events()), std::vector<std::string>{event_name});
        EXPECT_FALSE(schema.get_events()->front()->get_schedule().empty());
        expected[name] = contents(schema);
    }

    // One session, its mode switched between the fills (both ways), so a mode read once at open
    // shows as well as one never read.
    struct Mode {
        const char* what;
        // These statements hold no backslash, so the server reads them alike in both modes.
        const char* set;
        // What the session's statement has to report once the SQL above has run.
        Sql::Escapes escapes;
    };
    // CONCAT and REPLACE work on the session's current value, so its other modes stay. For
    // example, REPLACE turns 'A,NO_BACKSLASH_ESCAPES' into 'A,'.
    const Mode modes[] = {
        {"NO_BACKSLASH_ESCAPES", "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')",
         Sql::Escapes::no_backslash},
        {"default mode", "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')", Sql::Escapes::backslash},
        {"NO_BACKSLASH_ESCAPES again", "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')",
         Sql::Escapes::no_backslash},
    };
    auto session = MariaDBConnection::create();
    session->open(Tavrin::TestSupport::server_record(server));
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.what);
        // The mode changes through plain SQL and the adapter is not told of it, so the new setting
        // has to be picked up from the session itself. The next check covers this before any fill
        // depends on it.
        session->execute_no_query(mode.set);
        EXPECT_EQ(session->statement()->get_escapes(), mode.escapes);
        const auto adapter = session->adapter();
        for (const auto& name : fixture.schemas) {
            SCOPED_TRACE(name);
            // The database's deep fill, which fills its schema deep.
            auto database = std::make_shared<MetaDatabase>(name);
            adapter->fill_meta_database(database, true);
            EXPECT_EQ(database->get_comment(), R"(it's \ here)");
            ASSERT_EQ(database->get_schemas()->size(), 1u);
            const auto& schema = *database->get_schemas()->front();
            // Compares the full text of every table and view. Routines and events are outside that
            // map, so the two checks below compare them by name.
            EXPECT_EQ(contents(schema), expected[name]);
            EXPECT_EQ(names(*schema.get_procedures()), std::vector<std::string>{routine_name});
            EXPECT_EQ(names(*schema.get_events()), std::vector<std::string>{event_name});

            // Each table alone.
            for (const auto& table_name : table_names) {
                // A fresh object for each read, because one that is already filled would be passed
                // over without a query. The name is given twice since database and schema are the
                // same thing on this server.
                auto table = std::make_shared<MetaTable>(name, name, table_name);
                adapter->fill_meta_table(table, true);
                EXPECT_TRUE(table->is_filled_deep()) << table_name;
                EXPECT_EQ(to_data(*table), expected[name][table_name]) << table_name;
            }
        }
    }
}

} // namespace

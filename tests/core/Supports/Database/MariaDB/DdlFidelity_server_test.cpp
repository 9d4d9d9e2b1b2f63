// Every table of the grammar fixture read by the adapter, written by the builder into a second
// database and created there must print the same SHOW CREATE text as the original, whether the
// session reads a backslash as an escape or not.
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/Constraints/MetaForeignKey.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

namespace {

using Tavrin::Verdane::MetaModel::MetaForeignKey;
using Tavrin::Verdane::MetaModel::MetaSchema;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;


// Builds the fixture in a source database and keeps the server's text of its tables and sequences.
// Then, once per escape mode, it fills a model from the source, points the model at a fresh copy
// database, builds one script from it, splits and runs that script, and compares the texts. One
// connection serves the whole test, so its default database and its escape mode are shared state
// that each pass sets and then puts back.
TEST(DdlFidelity, EveryTableOfTheGrammarComesBackAsTheServerPrintsIt) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = MariaDBConnection::create();
    conn->open(Tavrin::TestSupport::server_record(server));
    const std::string source = Tavrin::TestSupport::unique_schema_name("gsrc");
    conn->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(source));
    conn->execute_no_query("USE " + Sql::quote_identifier(source));
    // Order matters here: later statements use earlier tables and session settings, so the first
    // error ends the test.
    for (const auto& statement : Tavrin::TestSupport::grammar_fixture()) {
        try {
            conn->execute_no_query(statement);
        } catch (const std::exception& e) {
            FAIL() << e.what() << "\n" << statement;
        }
    }
    std::map<std::string, std::string> original;
    for (const auto& object : Tavrin::TestSupport::grammar_objects()) {
        const std::string kind = object.kind;
        if (kind == "TABLE" || kind == "SEQUENCE") original[object.name] = show_create(*conn, object);
    }

    for (const auto escapes : {Sql::Escapes::backslash, Sql::Escapes::no_backslash}) {
        SCOPED_TRACE(escapes == Sql::Escapes::backslash ? "backslash escapes" : "NO_BACKSLASH_ESCAPES");
        const std::string copy = Tavrin::TestSupport::unique_schema_name("gcopy");
        // Set before the fill and the build, so that reading, writing and running the script all
        // happen under one escape mode.
        Tavrin::TestSupport::set_session_escapes(*conn, escapes);
        auto schema = std::make_shared<MetaSchema>(source, source);
        conn->adapter()->fill_meta_schema(schema, true);

        // The same tables under the copy's name; keys to the source's own tables follow them.
        std::string script;
        for (const auto& table : *schema->get_tables()) {
            conn->adapter()->fill_meta_table_keys(table);
            table->set_database(copy);
            table->set_schema(copy);
            // Only tables and sequences are compared, so triggers stay out of the script.
            table->set_triggers(nullptr);
            // SHOW CREATE TABLE names the referenced database when it differs from the table's
            // own. A key of child still pointing at the source would therefore print differently
            // in the copy.
            for (const auto& constraint : *table->get_constraints())
                if (auto* key = dynamic_cast<MetaForeignKey*>(constraint.get()); key && key->get_refer_schema() == source)
                    key->set_refer_schema(copy);
            script += conn->builder()->build_table(table, true) + "\n";
        }
        conn->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(copy));
        conn->execute_no_query("USE " + Sql::quote_identifier(copy));
        // The script follows the model's table order, so a table may come before the one its
        // foreign key names.
        conn->execute_no_query("SET FOREIGN_KEY_CHECKS = 0");
        Tavrin::Verdane::Foundation::Sql::LexerOptions lexing;
        lexing.backslash_escapes = escapes == Sql::Escapes::backslash;
        for (const auto& statement : Tavrin::Verdane::Foundation::Sql::StatementSplitter::split(script, lexing)) {
            try {
                conn->execute_no_query(statement);
            } catch (const std::exception& e) {
                // Unlike FAIL above, this does not return, so the remaining statements still run.
                ADD_FAILURE() << e.what() << "\n" << statement;
            }
        }
        conn->execute_no_query("SET FOREIGN_KEY_CHECKS = 1");
        for (const auto& object : Tavrin::TestSupport::grammar_objects()) {
            const auto found = original.find(object.name);
            // Views, routines, triggers and events were not recorded, so they are skipped.
            if (found == original.end()) continue;
            EXPECT_EQ(show_create(*conn, object), found->second) << object.name;
        }
        conn->execute_no_query("DROP DATABASE " + Sql::quote_identifier(copy));
        Tavrin::TestSupport::set_session_escapes(*conn, Sql::Escapes::backslash);
        // Dropping the default database leaves the session without one.
        conn->execute_no_query("USE " + Sql::quote_identifier(source));
    }
    conn->execute_no_query("DROP DATABASE " + Sql::quote_identifier(source));
    conn->close();
}

} // namespace

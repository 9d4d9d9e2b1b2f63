/*
 * Runs the inspector's query lists and column type names on a real server to show that the server
 * accepts them. The inspector has no connection of its own and only hands out text; a separate raw
 * connection executes it. One test fills the gaps of the query formats and looks for known choices
 * in the first result column, the other creates a table for each type name.
 */
#include "core/Supports/Database/MariaDB/MariaDBInspector.hpp"

#include "core/Helpers/SqlQuote.hpp"

#include "tests/core/Supports/Database/MariaDB/ServerQuery.hpp"

#include <gtest/gtest.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace MariaDBInspectorServerTest {

namespace {

using Tavrin::TestSupport::RawConnection;
using Tavrin::TestSupport::run_query;
using Tavrin::Verdane::Contracts::Database::DbMetaType;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBInspector;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

// A format of a query list with its gap filled as callers fill it: the value escaped as the body
// of a string literal.
std::string fill(const std::string& format, const std::string& value) {
    auto gap = format.find("%s");
    EXPECT_NE(gap, std::string::npos) << format;
    // The value is escaped but not quoted, because the quotes belong to the format: '%s' filled
    // with utf8mb4 becomes 'utf8mb4'. The 2 skips the characters of "%s".
    return format.substr(0, gap) + Sql::escape_string(value) + format.substr(gap + 2);
}

TEST(MariaDBInspectorOnServer, QueryListsGiveTheirChoicesInTheFirstColumn) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    MariaDBInspector inspector(nullptr);
    // Reports a failing query together with its SQL, so calling it is already a check even when
    // the returned set is not used.
    const auto choices = [&c](const std::string& sql) {
        auto result = run_query(c, sql);
        EXPECT_TRUE(result.ok) << result.error << "\n  in: " << sql;
        return result.column_set(0);
    };

    // Entry 0 lists everything, entry 1 has a gap for a search value. "mb4" finds utf8mb4, so the
    // match is not tied to the start of the name.
    const auto charset = inspector.support(DbMetaType::Charset);
    ASSERT_EQ(charset.size(), 2u);
    EXPECT_TRUE(choices(charset[0]).count("utf8mb4"));
    EXPECT_TRUE(choices(fill(charset[1], "mb4")).count("utf8mb4"));
    EXPECT_FALSE(choices(fill(charset[1], "mb4")).count("latin1"));
    // The value is matched as plain text: "_" and "%" are not wildcards.
    EXPECT_TRUE(choices(fill(charset[1], "_")).empty());
    EXPECT_TRUE(choices(fill(charset[1], "%")).empty());
    EXPECT_TRUE(choices(fill(charset[1], "x' OR '1'='1")).empty());

    const auto collation = inspector.support(DbMetaType::Collation);
    ASSERT_EQ(collation.size(), 2u);
    EXPECT_EQ(fill(collation[1], "utf8mb4"), "SHOW COLLATION WHERE Charset = 'utf8mb4';");
    EXPECT_TRUE(choices(collation[0]).count("latin1_swedish_ci"));
    auto utf8mb4 = choices(fill(collation[1], "utf8mb4"));
    EXPECT_TRUE(utf8mb4.count("utf8mb4_general_ci"));
    EXPECT_FALSE(utf8mb4.count("latin1_swedish_ci"));

    EXPECT_TRUE(choices(inspector.support(DbMetaType::TableEngine).at(0)).count("InnoDB"));
    EXPECT_TRUE(choices(inspector.support(DbMetaType::PluginAuth).at(0)).count("mysql_native_password"));
    // Which parsers exist depends on the server, so only the running of the query is checked.
    choices(inspector.support(DbMetaType::IndexParser).at(0));
    choices(fill(inspector.support(DbMetaType::TableTablespace).at(0), "a'_%"));
}

TEST(MariaDBInspectorOnServer, EveryColumnTypeNameIsAcceptedWithItsDefault) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    Tavrin::TestSupport::ScratchSchema schema(c, "si");
    MariaDBInspector inspector(nullptr);
    for (const auto& name : inspector.support(DbMetaType::ColumnType)) {
        // Entries that start with "##" are group headings, not types.
        if (name.rfind("##", 0) == 0) continue;
        SCOPED_TRACE(name);
        std::string type = name;
        if (name == "CHAR" || name == "VARCHAR" || name == "BINARY" || name == "VARBINARY") type += "(10)";
        // ENUM and SET need a member list, and a default has to be one of the members.
        if (name == "ENUM" || name == "SET") type += "('', 'a')";
        std::string column = "c " + type;
        // Spatial columns take no literal default; every other type must accept the one offered.
        const auto def = inspector.get_type_default(name);
        // BOOLEAN is excluded by name because get_data_type gives Unknown for it.
        const bool takes_default =
            inspector.get_data_type(name) != Tavrin::Providers::Contract::DataType::Geometry && name != "BOOLEAN";
        if (takes_default) column += " DEFAULT " + def;
        EXPECT_TRUE(c.exec("CREATE TABLE " + Sql::quote_name(schema.name(), "t") + " (" + column + ")"));
        // The next type uses the name t again; IF EXISTS covers a CREATE that failed.
        c.exec("DROP TABLE IF EXISTS " + Sql::quote_name(schema.name(), "t"));
    }
}

} // namespace

} // namespace MariaDBInspectorServerTest

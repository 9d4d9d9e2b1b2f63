// Tables read from the server, written back by the builder into a second database and read again:
// both readings must agree, or the builder's DDL loses or changes something.
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Contracts/Database/IBuildable.hpp"
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace MetadataRoundTripServerTest {

namespace {

using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using Tavrin::Verdane::MetaModel::MetaTable;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

// The search resumes after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty string matches at every position and the loop would
// not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// For each fixture the test creates the table in database `a`, reads it into `first`, builds DDL
// from that, runs it in `b`, reads `second` and compares the two as JSON. Both databases live
// until the loop is over, because `child` needs `parent` to exist in each of them.
TEST(MetadataRoundTrip, TablesSurviveFillBuildRunFill) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = MariaDBConnection::create();
    conn->open(Tavrin::TestSupport::server_record(server));
    const std::string a = Tavrin::TestSupport::unique_schema_name("rta");
    const std::string b = Tavrin::TestSupport::unique_schema_name("rtb");
    for (const auto& db : {a, b}) conn->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db));

    struct Row { const char* name; const char* ddl; };
    // In dependency order: a table's foreign keys point only to rows above it.
    const Row rows[] = {
        {"kinds", "CREATE TABLE kinds (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, t TINYINT, s SMALLINT, "
                  "big BIGINT UNSIGNED, d DECIMAL(30,10), f FLOAT, g DOUBLE, dt DATETIME(6), ts TIMESTAMP(3) NULL, "
                  "tm TIME(2), y YEAR, bits BIT(5), c CHAR(3), v VARCHAR(64) NOT NULL DEFAULT 'x', tx TEXT, "
                  "bn BINARY(4), vb VARBINARY(16), bl BLOB, e ENUM('v1.0','a,b','it''s'), st SET('p','q.r'), "
                  "j JSON) ENGINE=InnoDB COMMENT='every kind'"},
        {"parent", "CREATE TABLE parent (a INT NOT NULL, b VARCHAR(20) NOT NULL, note TEXT, PRIMARY KEY (b, a), "
                   "FULLTEXT KEY ft_note (note)) ENGINE=InnoDB"},
        {"child", "CREATE TABLE child (id INT NOT NULL PRIMARY KEY, pa INT NOT NULL, pb VARCHAR(20) NOT NULL, "
                  "price DECIMAL(10,2), made DATETIME(3) NOT NULL DEFAULT CURRENT_TIMESTAMP(3) ON UPDATE "
                  "CURRENT_TIMESTAMP(3), total INT AS (pa * 2) VIRTUAL, name VARCHAR(40) COMMENT 'shown', "
                  "UNIQUE KEY uk_name (name(10), pa), KEY k_pa (pa), CONSTRAINT fk_parent FOREIGN KEY (pb, pa) "
                  "REFERENCES parent (b, a) ON DELETE CASCADE, CONSTRAINT positive CHECK (price >= 0))"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixtures name their tables without a database, so the current one decides where they
        // land. Each pass selects `a` again because the previous pass ended in `b`.
        conn->execute_no_query("USE " + Sql::quote_identifier(a));
        conn->execute_no_query(row.ddl);

        auto first = std::make_shared<MetaTable>(a, a, row.name);
        conn->adapter()->fill_meta_table(first, true);
        // The built DDL carries the name of `a` as a quoted identifier. Swapping the quoted form
        // sends the table, and a reference such as the one in `fk_parent`, to `b`, and leaves
        // unquoted text alone.
        const std::string ddl = replace_all(conn->builder()->build_table(first, true), Sql::quote_identifier(a),
                                            Sql::quote_identifier(b));
        ASSERT_FALSE(ddl.empty());
        conn->execute_no_query("USE " + Sql::quote_identifier(b));
        // The builder may return several statements in one text, so they are split and run one at
        // a time. A failure can then show the exact statement beside the server's message.
        for (const auto& statement : Tavrin::Verdane::Foundation::Sql::StatementSplitter::split(ddl)) {
            try {
                conn->execute_no_query(statement);
            } catch (const std::exception& e) {
                FAIL() << e.what() << "\n" << statement;
            }
        }

        auto second = std::make_shared<MetaTable>(b, b, row.name);
        conn->adapter()->fill_meta_table(second, true);
        // The JSON holds the bare database name, so here the unquoted name is swapped. After that
        // the name of the database is no longer a difference between the two readings.
        const std::string expected = replace_all(Tavrin::Verdane::MetaModel::serialize(*first).dump(2), a, b);
        // The reading holds what the fixture declared (so an empty reading cannot pass).
        for (const char* part : {"id", "pa", "ft_note", "fk_parent", "positive", "uk_name", "every kind"})
            if (std::string(row.ddl).find(part) != std::string::npos) {
                // A part is demanded only of the table whose DDL has it: "ft_note" is looked for
                // in the reading of `parent`, but not in that of `kinds`.
                EXPECT_NE(expected.find(part), std::string::npos) << part;
            }
        EXPECT_EQ(Tavrin::Verdane::MetaModel::serialize(*second).dump(2), expected) << ddl;
    }
    for (const auto& db : {a, b}) conn->execute_no_query("DROP DATABASE " + Sql::quote_identifier(db));
    conn->close();
}

} // namespace MetadataRoundTripServerTest

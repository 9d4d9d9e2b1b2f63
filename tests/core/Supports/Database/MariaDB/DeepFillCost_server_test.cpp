// A deep fill of a schema reads each kind of a table's parts once for the whole schema: the
// statements it sends (the server's own count) do not grow with the number of tables, and the
// tables it fills are the same as when each is filled alone.
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using Tavrin::Verdane::MetaModel::MetaSchema;
using Tavrin::Verdane::MetaModel::MetaTable;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;

long long questions(MariaDBConnection& conn) {
    auto model = conn.execute_as_model("SHOW SESSION STATUS LIKE 'Questions'");
    return std::stoll(model->get_value_at(1, 0)->to_string());
}

// A schema of `tables` tables, each with every part a fill reads: columns, a key, an index, a
// foreign key to the table before it, a check and a trigger.
void create_schema(MariaDBConnection& conn, const std::string& schema, int tables) {
    conn.execute_no_query("CREATE DATABASE " + Sql::quote_identifier(schema));
    conn.execute_no_query("USE " + Sql::quote_identifier(schema));
    for (int i = 0; i < tables; ++i) {
        const std::string name = "t" + std::to_string(i);
        std::string sql = "CREATE TABLE " + name +
                          " (id INT NOT NULL PRIMARY KEY, parent INT, code VARCHAR(8) COMMENT 'c', KEY k_code (code),"
                          " CONSTRAINT ok CHECK (id >= 0)";
        if (i > 0) sql += ", CONSTRAINT fk_" + name + " FOREIGN KEY (parent) REFERENCES t" + std::to_string(i - 1) + " (id)";
        conn.execute_no_query(sql + ") ROW_FORMAT=DYNAMIC");
        conn.execute_no_query("CREATE TRIGGER tr_" + name + " BEFORE INSERT ON " + name +
                              " FOR EACH ROW SET NEW.code = UPPER(NEW.code)");
    }
}

TEST(DeepFillCost, StatementsDoNotGrowWithTheTablesAndTablesMatchSingleFills) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = MariaDBConnection::create();
    conn->open(Tavrin::TestSupport::server_record(server));

    std::vector<long long> sent;
    for (const int tables : {5, 50}) {
        SCOPED_TRACE(tables);
        const std::string schema = Tavrin::TestSupport::unique_schema_name("cost");
        create_schema(*conn, schema, tables);

        auto meta = std::make_shared<MetaSchema>(schema, schema);
        const long long before = questions(*conn);
        conn->adapter()->fill_meta_schema(meta, true);
        // The status query itself is one statement.
        sent.push_back(questions(*conn) - before - 1);
        ASSERT_EQ(meta->get_tables()->size(), static_cast<std::size_t>(tables));

        // Each table as a fill of it alone gives it.
        for (const auto& table : *meta->get_tables()) {
            auto alone = std::make_shared<MetaTable>(schema, schema, table->get_name());
            conn->adapter()->fill_meta_table(alone, true);
            EXPECT_EQ(Tavrin::Verdane::MetaModel::serialize(*table).dump(1),
                      Tavrin::Verdane::MetaModel::serialize(*alone).dump(1));
        }
        // The last table holds every part the schema's reading must have given it.
        const auto& last = *meta->get_tables()->back();
        EXPECT_EQ(last.get_columns()->size(), 3u);
        EXPECT_EQ(last.get_indexes()->size(), 2u); // k_code and the foreign key's own index
        EXPECT_EQ(last.get_triggers()->size(), 1u);
        EXPECT_EQ(last.get_constraints()->size(), 2u); // the foreign key and the check
        EXPECT_EQ(last.get_comment(), "");
        conn->execute_no_query("DROP DATABASE " + Sql::quote_identifier(schema));
    }
    EXPECT_EQ(sent[0], sent[1]);
    EXPECT_LE(sent[1], 12);
    conn->close();
}

} // namespace

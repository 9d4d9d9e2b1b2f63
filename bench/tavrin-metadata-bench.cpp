// Deep metadata fill of one schema, as a whole process (connection included) so that it can be
// timed beside `mariadb-dump --no-data`. Connection as in bench/BenchSupport.hpp.
//
//   tavrin-metadata-bench create SCHEMA TABLES   creates SCHEMA with TABLES tables (each with a key,
//                                                eight columns, two indexes, a foreign key to the
//                                                table before it, a check and a trigger)
//   tavrin-metadata-bench fill SCHEMA            fills SCHEMA deeply with the MariaDB adapter
//
// "fill" prints "tables <n>", "seconds <wall time of the fill>", "queries <n>" and
// "queries_per_table <n>", one per line.

#include "Providers/Contract/Error.hpp"
#include "bench/BenchSupport.hpp"
#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s create SCHEMA TABLES | fill SCHEMA\n", program);
    return 2;
}

void create_schema(Tavrin::Verdane::Contracts::Database::IConnection& conn, const std::string& schema, int tables) {
    namespace Sql = Tavrin::Verdane::Helpers::Sql;
    const std::string s = Sql::quote_identifier(schema);
    conn.execute_no_query("CREATE DATABASE " + s);
    conn.execute_no_query("USE " + s);
    for (int i = 0; i < tables; ++i) {
        const std::string name = "t" + std::to_string(i);
        std::string sql = "CREATE TABLE " + name +
                          " (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, parent INT UNSIGNED, "
                          "code VARCHAR(32) NOT NULL, kind ENUM('a','b','c') NOT NULL DEFAULT 'a', "
                          "amount DECIMAL(12,2), note TEXT, made DATETIME(3) NOT NULL DEFAULT "
                          "CURRENT_TIMESTAMP(3) ON UPDATE CURRENT_TIMESTAMP(3), flag TINYINT(1), "
                          "UNIQUE KEY uk_code (code), KEY k_made (made, kind), CONSTRAINT amount_ok CHECK (amount >= 0)";
        if (i > 0) sql += ", CONSTRAINT fk_" + name + " FOREIGN KEY (parent) REFERENCES t" + std::to_string(i - 1) + " (id)";
        conn.execute_no_query(sql + ") ENGINE=InnoDB");
        conn.execute_no_query("CREATE TRIGGER tr_" + name + " BEFORE INSERT ON " + name +
                              " FOR EACH ROW SET NEW.code = UPPER(NEW.code)");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage(argv[0]);
    const std::string mode = argv[1];
    if ((mode == "create" && argc != 4) || (mode == "fill" && argc != 3) || (mode != "create" && mode != "fill"))
        return usage(argv[0]);
    using namespace Tavrin;
    using namespace Tavrin::Verdane;
    const std::string schema = argv[2];
    auto conn = Supports::Database::MariaDB::MariaDBConnection::create();
    try {
        conn->open(Bench::server_record());
        if (mode == "create") {
            create_schema(*conn, schema, std::atoi(argv[3]));
        } else {
            auto meta = std::make_shared<MetaModel::MetaSchema>(schema, schema);
            const auto start = std::chrono::steady_clock::now();
            conn->adapter()->fill_meta_schema(meta, true);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            const auto* adapter = dynamic_cast<Supports::Database::MariaDB::MariaDBAdapter*>(conn->adapter().get());
            const std::size_t queries = adapter ? adapter->get_query_count() : 0;
            const std::size_t tables = meta->get_tables()->size();
            std::printf("tables %zu\nseconds %.3f\nqueries %zu\nqueries_per_table %.2f\n", tables, seconds, queries,
                        tables ? static_cast<double>(queries) / static_cast<double>(tables) : 0.0);
        }
        conn->close();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        return 1;
    }
    return 0;
}

// Times a deep metadata fill of one schema: creates a schema of TABLES tables (each with a key,
// eight columns, two indexes, a foreign key to the table before it and a check), fills it with the
// MariaDB adapter and reports the wall time and the queries sent per table, then drops the schema.
// Connection from TAVRIN_TEST_MARIADB_HOST/PORT/USER/PASSWORD.
//
//   tavrin-metadata-bench [TABLES]      (500 by default)
//
// Prints "tables <n>", "seconds <wall time of the fill>", "queries <n>" and
// "queries_per_table <n>", one per line.

#include "Providers/Contract/Error.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaSchema.hpp"
#include "core/Supports/Database/MariaDB/MariaDBAdapter.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

int main(int argc, char** argv) {
    const int tables = argc > 1 ? std::atoi(argv[1]) : 500;
    if (tables <= 0) {
        std::fprintf(stderr, "usage: %s [TABLES]\n", argv[0]);
        return 2;
    }
    using namespace Tavrin;
    using namespace Tavrin::Verdane;
    namespace Sql = Helpers::Sql;
    auto setting = Providers::Contract::ServerSetting::create_with_provider("MariaDB");
    setting->set_host(env("TAVRIN_TEST_MARIADB_HOST"));
    setting->set_port(static_cast<std::uint16_t>(std::atoi(env("TAVRIN_TEST_MARIADB_PORT").c_str())));
    setting->set_username(env("TAVRIN_TEST_MARIADB_USER"));
    setting->set_password(env("TAVRIN_TEST_MARIADB_PASSWORD"));

    auto conn = Supports::Database::MariaDB::MariaDBConnection::create();
    const std::string schema = "bench_meta_" + std::to_string(getpid());
    const std::string s = Sql::quote_identifier(schema);
    try {
        conn->open(setting);
        conn->execute_no_query("CREATE DATABASE " + s);
        conn->execute_no_query("USE " + s);
        for (int i = 0; i < tables; ++i) {
            const std::string name = "t" + std::to_string(i);
            std::string sql = "CREATE TABLE " + name +
                              " (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, parent INT UNSIGNED, "
                              "code VARCHAR(32) NOT NULL, kind ENUM('a','b','c') NOT NULL DEFAULT 'a', "
                              "amount DECIMAL(12,2), note TEXT, made DATETIME(3) NOT NULL DEFAULT "
                              "CURRENT_TIMESTAMP(3) ON UPDATE CURRENT_TIMESTAMP(3), flag TINYINT(1), "
                              "UNIQUE KEY uk_code (code), KEY k_made (made, kind), CONSTRAINT amount_ok CHECK (amount >= 0)";
            if (i > 0) sql += ", CONSTRAINT fk_" + name + " FOREIGN KEY (parent) REFERENCES t" + std::to_string(i - 1) + " (id)";
            conn->execute_no_query(sql + ") ENGINE=InnoDB");
        }

        auto adapter = Supports::Database::MariaDB::MariaDBAdapter::create(conn.get());
        auto meta = std::make_shared<MetaModel::MetaSchema>(schema, schema);
        const auto start = std::chrono::steady_clock::now();
        adapter->fill_meta_schema(meta, true);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto queries = adapter->get_query_count();
        std::printf("tables %zu\nseconds %.3f\nqueries %zu\nqueries_per_table %.2f\n", meta->get_tables()->size(),
                    seconds, queries, static_cast<double>(queries) / static_cast<double>(tables));
        conn->execute_no_query("DROP DATABASE " + s);
        conn->close();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        try {
            conn->execute_no_query("DROP DATABASE IF EXISTS " + s);
        } catch (const Error&) {
        }
        return 1;
    }
    return 0;
}

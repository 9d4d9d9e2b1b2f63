// The completion collector's fill of one connection's cache, as a whole process (connection
// included) so that it can be timed beside the mariadb client reading the same catalogue rows.
// Connection as in bench/BenchSupport.hpp.
//
//   tavrin-completion-bench create SCHEMA TABLES COLUMNS   creates SCHEMA with TABLES tables of
//                                                          COLUMNS columns each
//   tavrin-completion-bench fill SCHEMA                    fills a cache for SCHEMA as the initial
//                                                          database (keyword file seeded into a
//                                                          temporary folder)
//
// "fill" prints "seconds <wall time of the pass>", "queries <n>", "queries_per_table <n>" and
// "members <n>", one per line.

#include "Providers/Contract/Error.hpp"
#include "application/IntelliSense/Collectors/MariaDBCollector.hpp"
#include "bench/BenchSupport.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s create SCHEMA TABLES COLUMNS | fill SCHEMA\n", program);
    return 2;
}

void create_schema(Tavrin::Verdane::Contracts::Database::IConnection& conn, const std::string& schema, int tables,
                   int columns) {
    namespace Sql = Tavrin::Verdane::Helpers::Sql;
    conn.execute_no_query("CREATE DATABASE " + Sql::quote_identifier(schema));
    conn.execute_no_query("USE " + Sql::quote_identifier(schema));
    for (int i = 0; i < tables; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "t%04d_table", i);
        std::string sql = std::string("CREATE TABLE ") + name + " (id INT PRIMARY KEY";
        for (int c = 1; c < columns; ++c)
            sql += ", c" + std::to_string(c) + "_value VARCHAR(40) COMMENT 'column " + std::to_string(c) + "'";
        conn.execute_no_query(sql + ")");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage(argv[0]);
    const std::string mode = argv[1];
    if ((mode == "create" && argc != 5) || (mode == "fill" && argc != 3) || (mode != "create" && mode != "fill"))
        return usage(argv[0]);
    using namespace Tavrin;
    const std::string schema = argv[2];
    auto record = Bench::server_record();
    if (mode == "fill") record->set_initial(schema);
    auto conn = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    try {
        conn->open(record);
        if (mode == "create") {
            create_schema(*conn, schema, std::atoi(argv[3]), std::atoi(argv[4]));
        } else {
            char folder[] = "/tmp/tavrin-completion-bench-XXXXXX";
            if (!mkdtemp(folder)) return 1;
            IntelliSense::IntelliSetting keywords(folder);
            keywords.load();
            IntelliSense::DataHost host(schema);
            IntelliSense::MariaDBCollector collector(keywords.get_vendor("MARIADB"));
            const auto start = std::chrono::steady_clock::now();
            collector.collect(host, conn, schema);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            IntelliSense::DataHost::Members tables;
            const int n = host.get_members_by_schema(tables, schema, "t", 1 << 30);
            std::filesystem::remove_all(folder);
            std::printf("seconds %.3f\nqueries %zu\nqueries_per_table %.4f\nmembers %zu\n", seconds,
                        collector.get_query_count(),
                        n ? static_cast<double>(collector.get_query_count()) / n : 0.0, host.size());
        }
        conn->close();
    } catch (const Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        return 1;
    }
    return 0;
}

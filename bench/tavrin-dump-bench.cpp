// Dumps one table with the dump worker, runs a script with the script-run worker, or exports a
// table to CSV with the export wizard's run, exactly as the windows do (without a window), and
// reports wall time and the process's peak resident memory. Connection as in bench/BenchSupport.hpp.
//
//   tavrin-dump-bench dump DATABASE TABLE FILE
//   tavrin-dump-bench execute FILE [DATABASE]
//   tavrin-dump-bench export DATABASE TABLE FILE
//
// Prints "seconds <wall time>", "peak_bytes <peak resident bytes>", "processed <n>" and
// "errors <n>", one per line; message lines of the run go to standard error.

#include "services/Tools/DumperRunHost.hpp"
#include "services/Tools/ExecutorRunHost.hpp"
#include "services/Tools/ExportRunHost.hpp"

#include "Providers/Contract/Error.hpp"
#include "bench/BenchSupport.hpp"
#include "core/Model/MetaTable.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

int usage(const char* program) {
    std::fprintf(stderr, "usage: %s dump DATABASE TABLE FILE | execute FILE [DATABASE] | export DATABASE TABLE FILE\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage(argv[0]);
    const std::string mode = argv[1];
    if (((mode == "dump" || mode == "export") && argc != 5) || (mode == "execute" && argc > 4) ||
        (mode != "dump" && mode != "execute" && mode != "export"))
        return usage(argv[0]);

    using namespace Tavrin;
    auto setting = Bench::server_record();
    auto connection = Verdane::Supports::Database::MariaDB::MariaDBConnection::create();
    try {
        connection->open(setting);
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        return 1;
    }

    auto progress = Verdane::Contracts::ThreadProgress::create();
    const auto start = std::chrono::steady_clock::now();
    if (mode == "dump") {
        const std::string database = argv[2];
        auto table = std::make_shared<Verdane::MetaModel::MetaTable>(database, database, argv[3]);
        Tools::DumperRunHost::create({argv[4], Tools::all_ddl, "MariaDB", {table}}, connection, progress)->run();
    } else if (mode == "export") {
        // The run opens nothing itself: it is handed a session of its own, as the wizard's is.
        Tools::ExportRunHost::Options options;
        options.database = options.schema = argv[2];
        options.format = "csv";
        options.options = {{"DELIMITER_COLUMN", ","}, {"DELIMITER_ROWNEW", "\n"}, {"HAS_HEADER", "true"},
                           {"QUOTATION_LIST", "\"-\"-\"\"-\"\""}, {"QUOTATION_TIME", "ifneed"}};
        options.objects = {{argv[3], argv[4], {}}};
        Tools::ExportRunHost::create(options, connection->open_sibling(), progress)->run();
    } else {
        Tools::ExecutorRunHost::create({argv[2], "UTF-8", false, argc > 3 ? argv[3] : ""}, connection, progress)->run();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    connection->close();

    std::lock_guard guard(progress->mutex);
    for (const auto& line : progress->messages) std::fprintf(stderr, "%s\n", line.c_str());
    std::printf("seconds %.3f\npeak_bytes %lld\nprocessed %llu\nerrors %llu\n", seconds, Bench::peak_resident_bytes(),
                static_cast<unsigned long long>(progress->processed), static_cast<unsigned long long>(progress->error));
    return progress->error == 0 ? 0 : 1;
}

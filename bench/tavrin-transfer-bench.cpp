// Copies one table into another database of the same server with the data transfer job, as the
// transfer wizard runs it (without a window), and reports wall time and the process's peak
// resident memory. Connection as in bench/BenchSupport.hpp.
//
//   tavrin-transfer-bench DATABASE TABLE TARGET_DATABASE [BATCH]
//
// Prints "seconds <wall time>", "peak_bytes <peak resident bytes>", "processed <n>" and
// "errors <n>", one per line; message lines of the run go to standard error.

#include "Providers/Contract/Error.hpp"
#include "bench/BenchSupport.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/Transfer.hpp"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s DATABASE TABLE TARGET_DATABASE [BATCH]\n", argv[0]);
        return 2;
    }
    using namespace Tavrin;
    using Verdane::Supports::Database::MariaDB::MariaDBConnection;
    const std::string database = argv[1], table = argv[2], target = argv[3];
    auto source = MariaDBConnection::create();
    auto destination = MariaDBConnection::create();
    try {
        source->open(Bench::server_record());
        destination->open(Bench::server_record());
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        return 1;
    }
    auto options = Verdane::Transform::OptionMap::create({
        {"OPTION|SOURCE|DATABASE", database},
        {"OPTION|TARGET|DATABASE", target},
        {"schema|" + database + "|MODE", "false"},
        {"table|" + table + "|MODE", "true"},
        {"table|" + table + "|BATCH", argc == 5 ? argv[4] : "1000"},
    });
    auto job = Verdane::Transform::Transfer::create(options);
    job->set_server_source(source);
    job->set_server_target(destination);
    auto progress = Verdane::Contracts::ThreadProgress::create();
    job->set_progress(progress);
    const auto start = std::chrono::steady_clock::now();
    job->handle();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    source->close();
    destination->close();

    std::lock_guard guard(progress->mutex);
    for (const auto& line : progress->messages)
        if (line.find("transfer data") == std::string::npos) std::fprintf(stderr, "%s\n", line.c_str());
    std::printf("seconds %.3f\npeak_bytes %lld\nprocessed %llu\nerrors %llu\n", seconds, Bench::peak_resident_bytes(),
                static_cast<unsigned long long>(progress->processed), static_cast<unsigned long long>(progress->error));
    return progress->error == 0 ? 0 : 1;
}

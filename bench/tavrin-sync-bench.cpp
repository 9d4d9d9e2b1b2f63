// Compares one table with its copy in another database of the same server with the data
// synchronizer, as the data synchronization wizard runs it (without a window), deletes included,
// and reports wall times and the process's peak resident memory. Connection as in
// bench/BenchSupport.hpp.
//
//   tavrin-sync-bench compare DATABASE TABLE TARGET_DATABASE SCRIPT_COPY
//   tavrin-sync-bench apply DATABASE TABLE TARGET_DATABASE
//
// "compare" writes the script and copies it to SCRIPT_COPY (for the mariadb client to run);
// "apply" compares and runs the script on the target as the output page does. Prints
// "compare_seconds", "apply_seconds" (apply only), "inserts", "updates", "deletes", "statements"
// and "peak_bytes", one per line.

#include "Providers/Contract/Error.hpp"
#include "bench/BenchSupport.hpp"
#include "core/Contracts/ThreadProgress.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "core/Transform/UserdataSynchronizer.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "compare" && argc == 6) || (mode == "apply" && argc == 5))) {
        std::fprintf(stderr, "usage: %s compare DATABASE TABLE TARGET_DATABASE SCRIPT_COPY\n"
                             "       %s apply DATABASE TABLE TARGET_DATABASE\n", argv[0], argv[0]);
        return 2;
    }
    using namespace Tavrin;
    using Verdane::Supports::Database::MariaDB::MariaDBConnection;
    using Verdane::Transform::RowChange;
    const std::string database = argv[2], table = argv[3], target = argv[4];
    auto source = MariaDBConnection::create();
    auto destination = MariaDBConnection::create();
    try {
        source->open(Bench::server_record());
        destination->open(Bench::server_record());
        auto options = Verdane::Transform::OptionMap::create({
            {"OPTION|SOURCE|DATABASE", database},
            {"OPTION|TARGET|DATABASE", target},
            {"table|" + table + "|MODE", "true"},
        });
        auto job = Verdane::Transform::UserdataSynchronizer::create(options);
        job->set_server_source(source);
        job->set_server_target(destination);
        auto progress = Verdane::Contracts::ThreadProgress::create();
        job->set_progress(progress);
        job->initialize();
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        job->preview();
        if (job->get_results().size() != 1 || !job->get_results()[0].problem.empty()) {
            std::fprintf(stderr, "the pair was not compared: %s\n",
                         job->get_results().empty() ? "no pair" : job->get_results()[0].problem.c_str());
            return 1;
        }
        // A whole synchronization: the target's extra rows go too.
        job->set_keep(0, RowChange::remove, true);
        const std::string script = job->script_file();
        const double compare = std::chrono::duration<double>(Clock::now() - start).count();
        const auto& counts = job->get_results()[0].counts;
        std::printf("compare_seconds %.3f\n", compare);
        if (mode == "compare") {
            std::filesystem::copy_file(script, argv[5], std::filesystem::copy_options::overwrite_existing);
        } else {
            const auto applying = Clock::now();
            job->handle();
            std::printf("apply_seconds %.3f\n", std::chrono::duration<double>(Clock::now() - applying).count());
            std::lock_guard guard(progress->mutex);
            if (progress->error) {
                for (const auto& line : progress->messages) std::fprintf(stderr, "%s\n", line.c_str());
                return 1;
            }
        }
        std::printf("inserts %llu\nupdates %llu\ndeletes %llu\npeak_bytes %lld\n",
                    static_cast<unsigned long long>(counts[0]), static_cast<unsigned long long>(counts[1]),
                    static_cast<unsigned long long>(counts[2]), Bench::peak_resident_bytes());
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        return 1;
    }
    source->close();
    destination->close();
    return 0;
}

// Reads one query into a table model through the MariaDB driver and reports wall time and the
// process's peak resident memory. Connection as in bench/BenchSupport.hpp.
//
//   tavrin-bench DATABASE QUERY
//
// Prints "rows <n>", "seconds <wall time>", "peak_bytes <peak resident bytes>" and
// "arena_bytes <bytes held for cells>", one per line.

#include "Providers/Contract/Error.hpp"
#include "bench/BenchSupport.hpp"
#include "Providers/Support/MariaDB/MariaDBProvider.hpp"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATABASE QUERY\n", argv[0]);
        return 2;
    }
    using namespace Tavrin::Providers;
    auto setting = Tavrin::Bench::server_record();
    setting->set_initial(argv[1]);
    try {
        Support::MariaDBProvider provider;
        provider.open(setting, "");
        auto start = std::chrono::steady_clock::now();
        auto model = provider.execute_model(argv[2]);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("rows %zu\nseconds %.3f\npeak_bytes %lld\narena_bytes %zu\n", model->get_n_items(), seconds,
                    Tavrin::Bench::peak_resident_bytes(), model->get_arena_bytes());
        provider.close();
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        return 1;
    }
    return 0;
}

// Reads one query into a table model through the MariaDB driver and reports wall time and the
// process's peak resident memory. Connection from TAVRIN_TEST_MARIADB_HOST/PORT/USER/PASSWORD.
//
//   tavrin-bench DATABASE QUERY
//
// Prints "rows <n>", "seconds <wall time>", "peak_bytes <peak resident bytes>" and
// "arena_bytes <bytes held for cells>", one per line.

#include "Providers/Contract/Error.hpp"
#include "Providers/Support/MariaDB/MariaDBProvider.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// VmHWM: the peak resident set size of this process.
long long peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATABASE QUERY\n", argv[0]);
        return 2;
    }
    using namespace Tavrin::Providers;
    auto setting = Contract::ServerSetting::create_with_provider("MariaDB");
    setting->set_host(env("TAVRIN_TEST_MARIADB_HOST"));
    setting->set_port(static_cast<std::uint16_t>(std::atoi(env("TAVRIN_TEST_MARIADB_PORT").c_str())));
    setting->set_username(env("TAVRIN_TEST_MARIADB_USER"));
    setting->set_password(env("TAVRIN_TEST_MARIADB_PASSWORD"));
    setting->set_initial(argv[1]);
    try {
        Support::MariaDBProvider provider;
        provider.open(setting, "");
        auto start = std::chrono::steady_clock::now();
        auto model = provider.execute_model(argv[2]);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("rows %zu\nseconds %.3f\npeak_bytes %lld\narena_bytes %zu\n", model->get_n_items(), seconds,
                    peak_resident_bytes(), model->get_arena_bytes());
        provider.close();
    } catch (const Tavrin::Error& e) {
        std::fprintf(stderr, "%s error %d: %s\n", e.domain().c_str(), e.code(), e.what());
        return 1;
    }
    return 0;
}

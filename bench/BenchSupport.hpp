#pragma once

// What the measurement programs share: the throwaway server's record and the process's peak memory.

#include "Providers/Contract/ServerSetting.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

namespace Tavrin::Bench {

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// VmHWM: the peak resident set size of this process.
inline long long peak_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    }
    return -1;
}

// The server from TAVRIN_TEST_MARIADB_HOST/PORT/USER/PASSWORD; with TAVRIN_BENCH_TLS=on over TLS
// checked against TAVRIN_TEST_MARIADB_CA (scripts/bench gives the client tools the same setting).
inline Providers::Contract::ServerSettingPtr server_record() {
    auto setting = Providers::Contract::ServerSetting::create_with_provider("MariaDB");
    setting->set_host(env("TAVRIN_TEST_MARIADB_HOST"));
    setting->set_port(static_cast<std::uint16_t>(std::atoi(env("TAVRIN_TEST_MARIADB_PORT").c_str())));
    setting->set_username(env("TAVRIN_TEST_MARIADB_USER"));
    setting->set_password(env("TAVRIN_TEST_MARIADB_PASSWORD"));
    const bool tls = env("TAVRIN_BENCH_TLS") == "on";
    setting->set_ssl_using(tls);
    if (tls) setting->set_ssl_ca_file(env("TAVRIN_TEST_MARIADB_CA"));
    return setting;
}

} // namespace Tavrin::Bench

#include "tests/support/TestServer.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace Tavrin::TestSupport {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::optional<ServerParams> test_server() {
    ServerParams p;
    p.host = env("TAVRIN_TEST_MARIADB_HOST");
    p.user = env("TAVRIN_TEST_MARIADB_USER");
    if (p.host.empty() || p.user.empty()) return std::nullopt;
    p.port = static_cast<unsigned>(std::strtoul(env("TAVRIN_TEST_MARIADB_PORT").c_str(), nullptr, 10));
    p.socket = env("TAVRIN_TEST_MARIADB_SOCKET");
    p.password = env("TAVRIN_TEST_MARIADB_PASSWORD");
    return p;
}

std::string unique_schema_name(const std::string& prefix) {
    static std::atomic<unsigned> counter{0};
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(now % 1000000) + "_" +
           std::to_string(counter++);
}

bool running_in_ci() {
    std::string ci = env("CI");
    return !ci.empty() && ci != "0" && ci != "false";
}

} // namespace Tavrin::Test

/*
 * Reads the test server's settings from the environment and makes schema names that carry the
 * process id, by which a run tells databases of its own from those of a process beside it.
 */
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
    // The host and the user alone decide whether there is a server; an unset port parses as 0.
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

bool made_by_another_test(const std::string& name) {
    // "<prefix>_<pid>_<clock>_<counter>": the three numbers from the end.
    std::string numbers[3];
    auto end = name.size();
    for (auto& number : numbers) {
        // Each pass takes the number before the last separator, so underscores in the prefix do no
        // harm: "my_tt_812_345_0" gives 0, 345, then 812, and numbers[2] is the process id.
        if (end == 0) return false;
        const auto sep = name.rfind('_', end - 1);
        if (sep == std::string::npos || sep + 1 == end) return false;
        number = name.substr(sep + 1, end - sep - 1);
        if (number.find_first_not_of("0123456789") != std::string::npos) return false;
        end = sep;
    }
    return numbers[2] != std::to_string(getpid());
}

bool running_in_ci() {
    std::string ci = env("CI");
    return !ci.empty() && ci != "0" && ci != "false";
}

} // namespace Tavrin::Test

#pragma once

#include <optional>
#include <string>

namespace Tavrin::TestSupport {

// Address and credentials of the throwaway server that scripts/test starts.
struct ServerParams {
    std::string host;
    unsigned port = 0;
    std::string socket;
    std::string user;
    std::string password;
};

// Read from TAVRIN_TEST_MARIADB_*; empty when they are not set.
std::optional<ServerParams> test_server();

// A schema name no other test run uses, safe as an identifier.
std::string unique_schema_name(const std::string& prefix = "tt");

// Whether a name was made by unique_schema_name in another test process: tests running beside
// this one make and drop such databases at any moment.
bool made_by_another_test(const std::string& name);

bool running_in_ci();

// An environment variable's value, empty when it is not set.
std::string env(const char* name);

} // namespace Tavrin::TestSupport

// Opens a server test: without a server it fails under CI=true (a server test must never pass
// silently there) and is skipped elsewhere.
#define TAVRIN_REQUIRE_SERVER(var)                                                   \
    auto var##_opt = ::Tavrin::TestSupport::test_server();                                   \
    if (!var##_opt) {                                                                 \
        if (::Tavrin::TestSupport::running_in_ci())                                          \
            FAIL() << "TAVRIN_TEST_MARIADB_* is not set: run the tests through scripts/test"; \
        GTEST_SKIP() << "no test server (run scripts/test)";                          \
    }                                                                                 \
    const ::Tavrin::TestSupport::ServerParams& var = *var##_opt

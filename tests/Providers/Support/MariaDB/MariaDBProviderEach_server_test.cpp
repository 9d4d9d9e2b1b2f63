// Rows handed over one at a time while they stream from the server: all of them in order, an early
// stop that leaves the connection usable, and the failures of a statement without rows.
#include "Providers/Support/MariaDB/MariaDBProvider.hpp"

#include "Providers/Contract/Error.hpp"
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>

using namespace Tavrin::Providers::Contract;
using Tavrin::Providers::Support::MariaDBProvider;

namespace {

std::shared_ptr<MariaDBProvider> open(const Tavrin::TestSupport::ServerParams& p) {
    auto s = ServerSetting::create_with_provider("MariaDB");
    s->set_host(p.host);
    s->set_port(static_cast<std::uint16_t>(p.port));
    s->set_username(p.user);
    s->set_password(p.password);
    auto provider = MariaDBProvider::create();
    provider->open(s, "");
    return provider;
}

TEST(MariaDBProviderEach, StreamsEveryRowAndStopsWhenAsked) {
    TAVRIN_REQUIRE_SERVER(server);
    auto provider = open(server);
    const std::string query = "SELECT seq, IF(seq % 2, NULL, X'0001') FROM mysql.seq_1_to_3000";

    std::int64_t expected = 1;
    std::size_t nulls = 0;
    provider->execute_each(query, [&](IDataReader& row) {
        EXPECT_EQ(row.get_int64(0), expected++);
        if (row.is_null(1))
            ++nulls;
        else
            EXPECT_EQ(row.get_binary(1), (std::vector<std::uint8_t>{0, 1}));
        return true;
    });
    EXPECT_EQ(expected, 3001);
    EXPECT_EQ(nulls, 1500u);

    // The rows left after a stop are read off the wire: the next statement works.
    int seen = 0;
    provider->execute_each(query, [&](IDataReader&) { return ++seen < 10; });
    EXPECT_EQ(seen, 10);
    EXPECT_EQ(provider->execute_scalar("SELECT 42")->to_string(), "42");

    // A row handler's failure reaches the caller, and the connection stays usable.
    EXPECT_THROW(provider->execute_each(query, [](IDataReader&) -> bool { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    EXPECT_EQ(provider->execute_scalar("SELECT 43")->to_string(), "43");

    for (const char* statement : {"DO 1", "SELECT * FROM no_such_database.no_such_table"}) {
        SCOPED_TRACE(statement);
        EXPECT_THROW(provider->execute_each(statement, [](IDataReader&) { return true; }), Tavrin::Error);
        EXPECT_EQ(provider->execute_scalar("SELECT 44")->to_string(), "44");
    }
    provider->close();
}

} // namespace

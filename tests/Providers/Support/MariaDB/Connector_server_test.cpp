// The throwaway server is reachable through Connector/C and keeps utf8mb4 text whole.
#include "tests/support/TestServer.hpp"

#include <gtest/gtest.h>
#include <mysql.h>

#include <memory>

namespace {

using Conn = std::unique_ptr<MYSQL, decltype(&mysql_close)>;

Conn connect(const Tavrin::TestSupport::ServerParams& p) {
    Conn c(mysql_init(nullptr), &mysql_close);
    // Has to come before mysql_real_connect, since the character set is agreed in the handshake.
    mysql_optionsv(c.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(c.get(), p.host.c_str(), p.user.c_str(), p.password.c_str(), nullptr, p.port,
                            nullptr, 0)) {
        ADD_FAILURE() << "connect: " << mysql_error(c.get());
        // The error text is read before c is destroyed. The empty handle makes the caller's
        // ASSERT_TRUE stop the test.
        return Conn(nullptr, &mysql_close);
    }
    return c;
}

// Gives the first column of the first row. NULL, no row and a statement without a result set all
// give an empty string, so CREATE and INSERT can go through it too.
std::string scalar(MYSQL* c, const std::string& sql) {
    if (mysql_real_query(c, sql.data(), sql.size()) != 0) {
        ADD_FAILURE() << sql << ": " << mysql_error(c);
        return {};
    }
    MYSQL_RES* res = mysql_store_result(c);
    if (!res) return {};
    MYSQL_ROW row = mysql_fetch_row(res);
    unsigned long* len = mysql_fetch_lengths(res);
    // The length comes from the library, so zero bytes survive. The copy is made before the result
    // that owns the row is freed.
    std::string v = row && row[0] ? std::string(row[0], len[0]) : std::string();
    mysql_free_result(res);
    return v;
}

} // namespace

TEST(ThrowawayServer, SelectOneOverTcp) {
    TAVRIN_REQUIRE_SERVER(server);
    auto c = connect(server);
    ASSERT_TRUE(c);
    EXPECT_EQ(scalar(c.get(), "SELECT 1"), "1");
}

TEST(ThrowawayServer, Utf8mb4RoundTrip) {
    TAVRIN_REQUIRE_SERVER(server);
    auto c = connect(server);
    ASSERT_TRUE(c);
    const std::string text = "naïve — 漢字 🐬";
    const auto schema = Tavrin::TestSupport::unique_schema_name();
    scalar(c.get(), "CREATE SCHEMA `" + schema + "` DEFAULT CHARACTER SET utf8mb4");
    scalar(c.get(), "CREATE TABLE `" + schema + "`.t (s VARCHAR(50)) DEFAULT CHARSET=utf8mb4");
    scalar(c.get(), "INSERT INTO `" + schema + "`.t VALUES ('" + text + "')");
    EXPECT_EQ(scalar(c.get(), "SELECT s FROM `" + schema + "`.t"), text);
    // Counts characters, not bytes: 5 + 1 + 1 + 1 + 2 + 1 + 1 = 12, with the dolphin as one.
    EXPECT_EQ(scalar(c.get(), "SELECT CHAR_LENGTH(s) FROM `" + schema + "`.t"), "12");
    scalar(c.get(), "DROP SCHEMA `" + schema + "`");
}

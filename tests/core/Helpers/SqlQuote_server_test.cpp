// The quoting functions checked against the server itself: literals must read back byte-equal,
// and the escaping must be exactly what the connector's mysql_real_escape_string writes.
#include "core/Helpers/SqlQuote.hpp"
#include "tests/core/Helpers/RawConnection.hpp"

#include <gtest/gtest.h>

// Compiled with other test files of this program in one unit: its names stay its own.
namespace SqlQuoteServerTest {

namespace Sql = Tavrin::Verdane::Helpers::Sql;
using Tavrin::TestSupport::all_bytes;
using Tavrin::TestSupport::RawConnection;
using Tavrin::TestSupport::ScratchSchema;
using namespace std::string_literals;

namespace {

// Built once and shared by the tests. The entries with a NUL byte need the s suffix, because a
// plain literal would be cut at that byte.
const std::vector<std::string>& tricky_texts() {
    static const std::vector<std::string> texts{
        "",
        "O'Brien",
        "'",
        "''",
        "\\",
        "\\'",
        "ends with backslash\\",
        "\\\\'; DROP TABLE t; --",
        "' OR '1'='1",
        "\"double\" and `back`",
        "nul\0inside"s,
        "\0"s,
        "cr\rlf\ncrlf\r\n",
        "ctrl-z\032",
        "%_ wildcards",
        "naïve — 漢字 🐬",
        "\\N",
        "NULL",
    };
    return texts;
}

std::string connector_escape(RawConnection& c, const std::string& s) {
    // The connector requires room for two bytes per input byte plus a terminator. It returns the
    // length without that terminator, and the resize trims the buffer to it.
    std::string buf(s.size() * 2 + 1, '\0');
    unsigned long n = mysql_real_escape_string(c.get(), buf.data(), s.data(), s.size());
    buf.resize(n);
    return buf;
}

const Sql::Escapes both_modes[] = {Sql::Escapes::backslash, Sql::Escapes::no_backslash};

} // namespace

TEST(SqlQuoteServer, EscapingIsWhatTheConnectorWrites) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    for (auto mode : both_modes) {
        // The session must be switched first, because the connector escapes according to the mode
        // of the connection it is given. Otherwise the two sides would be compared under different
        // rules.
        c.set_no_backslash_escapes(mode == Sql::Escapes::no_backslash);
        EXPECT_EQ(connector_escape(c, all_bytes()), Sql::escape_string(all_bytes(), mode));
        for (const auto& t : tricky_texts()) EXPECT_EQ(connector_escape(c, t), Sql::escape_string(t, mode)) << t;
    }
}

TEST(SqlQuoteServer, EveryByteReadsBackThroughAStringLiteral) {
    TAVRIN_REQUIRE_SERVER(server);
    // A binary connection reads any byte sequence as a string, so all 256 byte values can be checked.
    RawConnection c(server, "binary");
    ASSERT_TRUE(c);
    for (auto mode : both_modes) {
        c.set_no_backslash_escapes(mode == Sql::Escapes::no_backslash);
        // One statement returns 257 columns: the whole byte string first, then one column per byte
        // value. This is why byte b is read from r[b + 1] below.
        std::string select = "SELECT " + Sql::quote_string(all_bytes(), mode);
        for (int b = 0; b < 256; ++b)
            select += ", " + Sql::quote_string("<"s + static_cast<char>(b) + ">", mode);
        auto r = c.row(select);
        // Guards the indexing that follows, since a refused query yields an empty row.
        ASSERT_EQ(r.size(), 257u);
        EXPECT_EQ(r[0], all_bytes());
        for (int b = 0; b < 256; ++b) EXPECT_EQ(r[b + 1], "<"s + static_cast<char>(b) + ">") << "byte " << b;
    }
}

TEST(SqlQuoteServer, TrickyTextsReadBackInUtf8mb4) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    for (auto mode : both_modes) {
        c.set_no_backslash_escapes(mode == Sql::Escapes::no_backslash);
        // A cell is an optional string, so the text "NULL" must come back as four characters and
        // not as an SQL NULL. If the query fails, at(0) throws instead of reading past the end of
        // the empty row.
        for (const auto& t : tricky_texts()) EXPECT_EQ(c.row("SELECT " + Sql::quote_string(t, mode)).at(0), t) << t;
    }
}

TEST(SqlQuoteServer, BinaryLiteralReadsBackEveryByte) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    EXPECT_EQ(c.row("SELECT " + Sql::quote_binary(all_bytes())).at(0), all_bytes());
    // An empty hex literal must read back as an empty string, not as NULL.
    EXPECT_EQ(c.row("SELECT " + Sql::quote_binary(std::string_view())).at(0), "");
}

TEST(SqlQuoteServer, HostileIdentifiersNameTheirOwnObjects) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    // Declared after the connection, so it is destroyed first and can still drop the schema
    // through it.
    ScratchSchema schema(c);
    // Without doubling, the backtick after "t" would end the identifier and the rest would be read
    // as SQL.
    const std::string table = "t`; DROP TABLE x; -- \"q\"";
    const std::string column = "c`o'l \\ 漢";
    ASSERT_TRUE(c.exec("CREATE TABLE " + Sql::quote_name(schema.name(), table) + " (" +
                       Sql::quote_identifier(column) + " INT)"));
    ASSERT_TRUE(c.exec("INSERT INTO " + Sql::quote_name(schema.name(), table) + " VALUES (7)"));
    EXPECT_EQ(c.scalar("SELECT " + Sql::quote_identifier(column) + " FROM " + Sql::quote_name(schema.name(), table)),
              "7");
    // Looks the same names up as string literals. One match shows that the server stored the table
    // and column names exactly as given, beyond the quoted forms agreeing with each other.
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
                       Sql::quote_string(schema.name()) + " AND TABLE_NAME = " + Sql::quote_string(table) +
                       " AND COLUMN_NAME = " + Sql::quote_string(column)),
              "1");
}

TEST(SqlQuoteServer, AccountNamesWithAtInTheUserName) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    // The user name itself holds an "@", so the account has two, and only the split at the last
    // one leaves localhost as the host.
    const std::string user = Tavrin::TestSupport::unique_schema_name("u@x`y");
    const std::string account = user + "@localhost";
    ASSERT_TRUE(c.exec("CREATE USER " + Sql::quote_account(account)));
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM mysql.user WHERE User = " + Sql::quote_string(user) +
                       " AND Host = 'localhost'"),
              "1");
    // Accounts belong to the server and not to a schema, so no ScratchSchema would remove this
    // one.
    c.exec("DROP USER " + Sql::quote_account(account));
}

} // namespace SqlQuoteServerTest

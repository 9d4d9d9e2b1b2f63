/*
 * Checks, without a server, the exact SQL text written for identifiers, string and binary
 * literals, account names and privilege levels. Most tests run a table of inputs against the
 * expected text. Where a function has an inverse, the result is split again and must give back the
 * original parts. String literals are checked in both escape modes, and through the functions that
 * append to text a writer already holds.
 */
#include "core/Helpers/SqlQuote.hpp"

#include <gtest/gtest.h>

namespace Sql = Tavrin::Verdane::Helpers::Sql;
using namespace std::string_literals;

TEST(SqlQuote, Identifiers) {
    struct Case { std::string_view db, name, expected; };
    const Case cases[] = {
        {"", "t", "`t`"},
        {"", "a`b", "`a``b`"},
        {"", "``", "``````"},
        {"", "x y.z", "`x y.z`"},
        {"", "\"q\"", "`\"q\"`"},
        {"s", "t", "`s`.`t`"},
        {"s`1", "t`2", "`s``1`.`t``2`"},
        {"", "", "``"},
    };
    // An empty database leaves out the qualifier and its dot. Backticks inside a name are doubled,
    // so a name of two backticks becomes six: four inside and one at each end.
    for (const auto& c : cases) EXPECT_EQ(Sql::quote_name(c.db, c.name), c.expected) << c.name;
    EXPECT_EQ(Sql::quote_identifier("a`b"), "`a``b`");
}

TEST(SqlQuote, StringLiterals) {
    struct Case { std::string text, backslash, no_backslash; };
    // The second column escapes with backslashes, while the third only doubles single quotes and
    // leaves other bytes raw. For a backslash followed by a quote, the first mode writes two
    // escaped pairs, and the second keeps the backslash and doubles the quote.
    const Case cases[] = {
        {"", "''", "''"},
        {"plain", "'plain'", "'plain'"},
        {"O'Brien", "'O\\'Brien'", "'O''Brien'"},
        {"a\\b", "'a\\\\b'", "'a\\b'"},
        {"say \"hi\"", "'say \\\"hi\\\"'", "'say \"hi\"'"},
        {"a\0b"s, "'a\\0b'", "'a\0b'"s},
        {"l1\nl2\r\n", "'l1\\nl2\\r\\n'", "'l1\nl2\r\n'"},
        {"z\032z", "'z\\Zz'", "'z\032z'"},
        {"\\'", "'\\\\\\''", "'\\'''"},
        {"漢字 🐬", "'漢字 🐬'", "'漢字 🐬'"},
        {"'''", "'\\'\\'\\''", "''''''''"},
        {"\n\nx\n", "'\\n\\nx\\n'", "'\n\nx\n'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sql::quote_string(c.text), c.backslash) << c.text;
        EXPECT_EQ(Sql::quote_string(c.text, Sql::Escapes::no_backslash), c.no_backslash) << c.text;
        // Appended after what a writer already holds, the same literal.
        std::string line = "VALUES(";
        Sql::append_quoted_string(line, c.text, Sql::Escapes::no_backslash);
        EXPECT_EQ(line, "VALUES(" + c.no_backslash) << c.text;
        line = "VALUES(";
        Sql::append_quoted_string(line, c.text);
        EXPECT_EQ(line, "VALUES(" + c.backslash) << c.text;
    }
}

TEST(SqlQuote, BinaryLiterals) {
    EXPECT_EQ(Sql::quote_binary(std::string_view()), "X''");
    // The quote character is written as its hex value 27, so nothing in the data can end the
    // literal. The s suffix keeps the leading NUL byte in the input.
    EXPECT_EQ(Sql::quote_binary("\x00\x0a\xff'"s), "X'000AFF27'");
    std::string line = "1, ";
    Sql::append_quoted_binary(line, "\x00\x0a\xff'"s);
    EXPECT_EQ(line, "1, X'000AFF27'");
}

TEST(SqlQuote, AccountsSplitAtTheLastAt) {
    struct Case { std::string_view account, quoted, user, host; bool has_host; };
    // In "a@b@c" the last "@" divides user "a@b" from host "c". The flag separates "root" from
    // "bob@": both have an empty host, but only the second keeps an "@" when quoted.
    const Case cases[] = {
        {"root", "`root`", "root", "", false},
        {"root@localhost", "`root`@`localhost`", "root", "localhost", true},
        {"a@b@c", "`a@b`@`c`", "a@b", "c", true},
        {"mail@example.org@%", "`mail@example.org`@`%`", "mail@example.org", "%", true},
        {"x`y@h`st", "`x``y`@`h``st`", "x`y", "h`st", true},
        {"@", "``@``", "", "", true},
        {"bob@", "`bob`@``", "bob", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sql::quote_account(c.account), c.quoted) << c.account;
        auto n = Sql::split_account(c.account);
        EXPECT_EQ(n.user, c.user);
        EXPECT_EQ(n.host, c.host);
        EXPECT_EQ(n.has_host, c.has_host);
    }
}

TEST(SqlQuote, PrivilegeLevelsKeepDatabaseAndTableApart) {
    struct Case { std::string_view database, table, level; };
    const Case cases[] = {
        {"*", "*", "*.*"},
        {"shop", "*", "`shop`.*"},
        {"my.data", "*", "`my.data`.*"},
        {"a.b", "t.x", "`a.b`.`t.x`"},
        {"we`ird 'db'", "t`", "`we``ird 'db'`.`t```"},
        {"my\\_db", "*", "`my\\_db`.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level));
        EXPECT_EQ(Sql::privilege_level(c.database, c.table), c.level);
        Sql::PrivilegeLevel level;
        // Splitting the written level must undo the quoting. In `a.b`.`t.x` only the dot between
        // the quoted names divides them, and a bare star stays a star.
        ASSERT_TRUE(Sql::split_privilege_level(c.level, level));
        EXPECT_EQ(level.database, c.database);
        EXPECT_EQ(level.table, c.table);
    }
    Sql::PrivilegeLevel level;
    ASSERT_TRUE(Sql::split_privilege_level("shop.*", level)); // unquoted, as older files hold it
    EXPECT_EQ(level.database, "shop");
    // Refused are a missing or extra part, an unclosed quote, an empty side, text between a name
    // and the dot, and a single-quoted name.
    for (std::string_view bad : {"", "shop", "`a`.`b`.`c`", "`a", ".*", "`a`.", "`a` `b`.*", "'a'.*"})
        EXPECT_FALSE(Sql::split_privilege_level(bad, level)) << bad;

    EXPECT_EQ(Sql::quote_grantee("bob@%"), "`bob`@`%`");
    // An empty host is dropped here, whereas quote_account keeps it and writes "bob@" with an
    // empty quoted host.
    EXPECT_EQ(Sql::quote_grantee("editor@"), "`editor`");
    EXPECT_EQ(Sql::quote_grantee("ed`itor"), "`ed``itor`");
}

TEST(SqlQuote, DatabasePatternsMatchTheirNameOnly) {
    const std::pair<std::string_view, std::string_view> names[] = {
        {"shop", "shop"}, {"my_db", "my\\_db"}, {"100%", "100\\%"}, {"back\\slash", "back\\\\slash"}, {"a.b`c", "a.b`c"}};
    for (const auto& [name, pattern] : names) {
        // In a database pattern "_" and "%" are wildcards, so they are escaped to match
        // themselves, and so is the backslash. The name my_db would otherwise also match a
        // database called myxdb.
        EXPECT_EQ(Sql::database_pattern(name), pattern);
        std::string back;
        ASSERT_TRUE(Sql::database_of_pattern(pattern, back)) << pattern;
        EXPECT_EQ(back, name);
    }
    std::string back;
    // An unescaped wildcard can match several databases, so such a pattern has no single name to
    // return.
    EXPECT_FALSE(Sql::database_of_pattern("tt_%", back));
    EXPECT_FALSE(Sql::database_of_pattern("my_db", back));
}

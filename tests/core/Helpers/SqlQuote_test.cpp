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
    for (const auto& c : cases) EXPECT_EQ(Sql::quote_name(c.db, c.name), c.expected) << c.name;
    EXPECT_EQ(Sql::quote_identifier("a`b"), "`a``b`");
}

TEST(SqlQuote, StringLiterals) {
    struct Case { std::string text, backslash, no_backslash; };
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
    EXPECT_EQ(Sql::quote_binary("\x00\x0a\xff'"s), "X'000AFF27'");
    std::string line = "1, ";
    Sql::append_quoted_binary(line, "\x00\x0a\xff'"s);
    EXPECT_EQ(line, "1, X'000AFF27'");
}

TEST(SqlQuote, AccountsSplitAtTheLastAt) {
    struct Case { std::string_view account, quoted, user, host; bool has_host; };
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

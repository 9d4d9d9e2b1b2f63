/*
 * Checks, string for string, the SQL text that the builder functions make from picked names,
 * condition tokens, FROM tokens and limit fields. Most tests loop over a local table of cases,
 * feed each input to one writer and compare the whole result, so line breaks and indentation are
 * part of what is pinned down. Conditions and FROM clauses go in as flat token lists in which open
 * and close tokens carry the nesting. No server is needed, and the only shared state is a few
 * constant tokens.
 */
#include "services/Builder/ClauseText.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tavrin::Builder;

namespace {

// A piece gives two texts: label() joins the parts bare for display, while sql() puts each part in
// backticks and doubles a backtick inside it. The dot in or`der.s therefore stays within one
// quoted name. The star and typed text are not quoted in either.
TEST(BuilderPiece, PicksAreWrittenFromTheirPartsAndTypedTextAsTyped) {
    struct Case {
        const char* what;
        Piece piece;
        std::string label;
        std::string sql;
    };
    Piece counted = Piece::column("o", "id");
    // The aggregate wraps whatever the piece already writes, so the same field gives
    // COUNT(`o`.`id`) here and COUNT(*) on the star below.
    counted.aggregate = "COUNT";
    Piece all = Piece::star();
    all.aggregate = "COUNT";
    const Case cases[] = {
        {"a table whose name holds a dot and a backtick", Piece::table("temp_toast", "or`der.s"), "temp_toast.or`der.s",
         "`temp_toast`.`or``der.s`"},
        {"a column under an alias with a space", Piece::column("the o", "größe"), "the o.größe", "`the o`.`größe`"},
        {"an aggregate of a column", counted, "COUNT(o.id)", "COUNT(`o`.`id`)"},
        {"the star stays bare", Piece::star(), "*", "*"},
        {"COUNT of the star", all, "COUNT(*)", "COUNT(*)"},
        {"typed text is SQL, commas and all", Piece::typed("CONCAT(a, b)"), "CONCAT(a, b)", "CONCAT(a, b)"},
    };
    // EXPECT lets the loop go on after a mismatch, and c.what tells which case failed.
    for (const auto& c : cases) {
        EXPECT_EQ(c.piece.label(), c.label) << c.what;
        EXPECT_EQ(c.piece.sql(), c.sql) << c.what;
    }
    // Unlike sql(), name_sql() quotes typed text as well, so a reserved word such as select can
    // serve as a name. For a column it gives the column alone, without its table or alias.
    EXPECT_EQ(Piece::typed("select").name_sql(), "`select`");
    EXPECT_EQ(Piece::typed("a`b").name_sql(), "`a``b`");
    EXPECT_EQ(Piece::column("o", "total").name_sql(), "`total`");
    EXPECT_TRUE(Piece::typed("").empty());
    EXPECT_TRUE(Piece().empty());
}

// Empty text stands for a condition still showing its placeholder, which the writer must leave
// out.
CondToken cond(const std::string& text) { return {CondToken::condition, text}; }
CondToken conn(const std::string& text) { return {CondToken::connector, text}; }
const CondToken open_{CondToken::open, {}};
const CondToken close_{CondToken::close, {}};
// The underscore is needed here, as plain not is an operator keyword in C++.
const CondToken not_{CondToken::negate, {}};

// Of the connectors between two written conditions, the first one counts. In a = 1 OR (left out)
// AND c = 3, the OR stays and the AND goes with the placeholder; empty brackets behave alike,
// giving a = 1 AND d = 4. Each written line starts with a line break and two spaces, plus two more
// for each open bracket.
TEST(BuilderConditions, PlaceholdersBracketsAndConnectorsNeverLeaveBrokenSql) {
    struct Case {
        const char* what;
        std::vector<CondToken> tokens;
        std::string text;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"one condition", {cond("a = 1")}, "\n  a = 1"},
        {"connectors end the line", {cond("a = 1"), conn("OR"), cond("b IS NULL")}, "\n  a = 1 OR\n  b IS NULL"},
        {"a left-out condition takes its connector",
         {cond("a = 1"), conn("OR"), cond(""), conn("AND"), cond("c = 3")},
         "\n  a = 1 OR\n  c = 3"},
        {"a left-out first condition leaves no connector in front",
         {cond(""), conn("AND"), cond("b = 2")},
         "\n  b = 2"},
        {"a left-out last condition leaves no connector behind", {cond("a = 1"), conn("AND"), cond("")}, "\n  a = 1"},
        {"only placeholders write nothing", {cond(""), conn("AND"), cond("")}, ""},
        {"brackets nest and indent",
         {cond("a = 1"), conn("AND"), open_, cond("b = 2"), conn("OR"), cond("c = 3"), close_},
         "\n  a = 1 AND\n  (\n    b = 2 OR\n    c = 3\n  )"},
        {"empty brackets are left out with their connector",
         {cond("a = 1"), conn("AND"), open_, cond(""), close_, conn("OR"), cond("d = 4")},
         "\n  a = 1 AND\n  d = 4"},
        {"NOT before a condition", {not_, cond("a = 1"), conn("AND"), cond("b = 2")}, "\n  NOT a = 1 AND\n  b = 2"},
        {"NOT before a bracket",
         {not_, open_, cond("a = 1"), conn("OR"), cond("b = 2"), close_},
         "\n  NOT (\n    a = 1 OR\n    b = 2\n  )"},
        {"NOT before a left-out condition negates nothing", {not_, cond(""), conn("AND"), cond("b = 2")}, "\n  b = 2"},
        {"a stray ) is dropped", {cond("a = 1"), close_, conn("AND"), cond("b = 2")}, "\n  a = 1 AND\n  b = 2"},
        {"an unclosed ( still closes", {open_, cond("a = 1")}, "\n  (\n    a = 1\n  )"},
        {"two conditions without a connector are joined by AND",
         {cond("a = 1"), cond("b = 2")},
         "\n  a = 1 AND\n  b = 2"},
    };
    for (const auto& c : cases) EXPECT_EQ(write_conditions(c.tokens), c.text) << c.what;
}

// An incomplete row gives empty text, the very form write_conditions leaves out. IS NOT NULL needs
// no value and ignores the 9 given to it, and a custom row writes its name text alone, without the
// [Custom] operator.
TEST(BuilderConditions, OneRowWritesNameOperatorAndValueOnlyWhenComplete) {
    struct Case {
        std::string name, op, value;
        bool custom;
        std::string text;
    };
    const Case cases[] = {
        {"a", "=", "1", false, "a = 1"},
        {"a", "=", "", false, ""}, // the value still shows its placeholder
        {"", "=", "1", false, ""}, // no name
        {"a", "IS NULL", "", false, "a IS NULL"},
        {"a", "IS NOT NULL", "9", false, "a IS NOT NULL"},
        {"a", "IN", "(1, 2)", false, "a IN (1, 2)"},
        {"a", "BETWEEN", "1 AND 5", false, "a BETWEEN 1 AND 5"},
        {"a <> b", "[Custom]", "", true, "a <> b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(write_condition(c.name, c.op, c.value, c.custom), c.text) << c.name << " " << c.op << " " << c.value;
}

FromToken entry(const std::string& text, const std::string& alias = {}) { return {FromToken::entry, text, alias, {}}; }
// The join type travels in the text field and the ON condition in the last one; the alias between
// them stays empty.
FromToken join(const std::string& type, const std::string& condition = {}) {
    return {FromToken::join, type, {}, condition};
}
// Within this namespace these constants hide the C library's fopen and fclose, so a call to those
// would need a leading ::.
const FromToken fopen{FromToken::open, {}, {}, {}};
const FromToken fclose{FromToken::close, {}, {}, {}};

// A join token comes before its right-hand table, yet its ON must follow that table, so the
// condition has to be held back until the operand is written. In the bracket case k.id = o.k waits
// for the closing bracket, while o.id = p.o is written inside, right after p. A comma ends the
// previous line; other joins get a line of their own.
TEST(BuilderFrom, JoinsWriteOnOnlyWhereTheServerTakesIt) {
    struct Case {
        const char* what;
        std::vector<FromToken> tokens;
        std::string text;
    };
    const Case cases[] = {
        {"nothing", {}, ""},
        {"one table", {entry("`s`.`a`")}, "\n  `s`.`a`"},
        {"a comma follows the first name",
         {entry("`s`.`a`", "`x`"), join(","), entry("`s`.`b`")},
         "\n  `s`.`a` `x`,\n  `s`.`b`"},
        {"INNER JOIN with ON",
         {entry("`s`.`orders`", "`o`"), join("INNER JOIN", "o.id = i.order_id"), entry("`s`.`items`", "`i`")},
         "\n  `s`.`orders` `o`\n  INNER JOIN\n  `s`.`items` `i`\n  ON\n    o.id = i.order_id"},
        {"a join without a condition writes no ON",
         {entry("a"), join("LEFT JOIN"), entry("b")},
         "\n  a\n  LEFT JOIN\n  b"},
        {"CROSS and comma joins never write ON",
         {entry("a"), join("CROSS JOIN", "x = y"), entry("b"), join(",", "x = y"), entry("c")},
         "\n  a\n  CROSS JOIN\n  b,\n  c"},
        {"the outer ON follows the bracket",
         {entry("k"), join("INNER JOIN", "k.id = o.k"), fopen, entry("o"), join("LEFT JOIN", "o.id = p.o"), entry("p"),
          fclose},
         "\n  k\n  INNER JOIN\n  (\n    o\n    LEFT JOIN\n    p\n    ON\n      o.id = p.o\n  )\n  ON\n    k.id = o.k"},
        {"a dangling join is left out", {entry("a"), join("INNER JOIN", "c")}, "\n  a"},
        {"a join in front joins nothing", {join(","), entry("a")}, "\n  a"},
        {"empty brackets are left out", {entry("a"), join(","), fopen, fclose}, "\n  a"},
        {"entries without a join row between them are joined by a comma", {entry("a"), entry("b")}, "\n  a,\n  b"},
        {"a typed subquery is written as typed", {entry("(SELECT 1 AS x)", "`t`")}, "\n  (SELECT 1 AS x) `t`"},
    };
    for (const auto& c : cases) EXPECT_EQ(write_from(c.tokens), c.text) << c.what;
}

TEST(BuilderFrom, OffersTheJoinsMariaDbHas) {
    std::vector<std::string> written;
    // The list is compared as a whole, so a changed order fails as surely as a missing join.
    // MariaDB has no FULL OUTER JOIN.
    for (const auto& type : join_types()) written.emplace_back(type.sql);
    EXPECT_EQ(written, (std::vector<std::string>{",", "INNER JOIN", "LEFT JOIN", "RIGHT JOIN", "CROSS JOIN"}));
}

// MariaDB takes OFFSET only after a LIMIT, so an offset of 18 alone gets the largest unsigned
// 64-bit number as its count. Blanks count as empty, and an unreadable count falls back to 1000,
// an unreadable offset to 0. 010 is read as decimal 10, not octal 8, and a count too big for 64
// bits also becomes 1000.
TEST(BuilderLimit, EmptyCountIsNoLimitAndOnlyDecimalDigitsAreNumbers) {
    struct Case {
        std::string offset, count, text;
    };
    const Case cases[] = {
        {"", "", ""},
        {"  ", " ", ""},
        {"20", "50", "LIMIT 50\nOFFSET 20"},
        {"", "50", "LIMIT 50\nOFFSET 0"},
        {"18", "", "LIMIT 18446744073709551615\nOFFSET 18"},
        {"", " 7 ", "LIMIT 7\nOFFSET 0"},
        {"", "010", "LIMIT 10\nOFFSET 0"},
        {"", "abc", "LIMIT 1000\nOFFSET 0"},
        {"", "0x10", "LIMIT 1000\nOFFSET 0"},
        {"", "-5", "LIMIT 1000\nOFFSET 0"},
        {"x", "3", "LIMIT 3\nOFFSET 0"},
        {"", "99999999999999999999", "LIMIT 1000\nOFFSET 0"},
        {"", "18446744073709551615", "LIMIT 18446744073709551615\nOFFSET 0"},
    };
    // The quotes in the message make blank inputs visible when a case fails.
    for (const auto& c : cases)
        EXPECT_EQ(write_limit(c.offset, c.count), c.text) << "'" << c.offset << "' '" << c.count << "'";
}

} // namespace

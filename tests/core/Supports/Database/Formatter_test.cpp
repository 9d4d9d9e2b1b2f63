/*
 * Checks the two layouts a formatter can give SQL text: beautify breaks it into indented clauses,
 * minify joins it into as few lines as its comments and DELIMITER lines allow. Fixed pairs of
 * input and output pin the exact layout. A wider set of statements is then compared token by token
 * before and after, with white space and the case of words left out. The last tests cover options
 * and very deep nesting.
 */
#include "core/Supports/Database/Formatter.hpp"

#include "core/Foundation/Sql/Lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tavrin::Verdane::Foundation::Sql::Lexer;
using Tavrin::Verdane::Foundation::Sql::TokenKind;
using Tavrin::Verdane::Supports::Database::Formatter;

namespace {

// The tokens without white space, words in upper case: what formatting must leave alone.
std::vector<std::string> significant(const std::string& text) {
    // Comments, literals and quoted names stay in the list exactly as written, and only plain
    // words lose their case. A comment that swallowed the code after it would therefore show up as
    // a changed token.
    std::vector<std::string> out;
    for (const auto& t : Lexer::tokenize(text)) {
        if (t.kind == TokenKind::Whitespace) continue;
        std::string s(t.text(text));
        if (t.kind == TokenKind::Word)
            for (char& c : s)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(s);
    }
    return out;
}

const std::vector<std::string>& corpus() {
    // Built on the first call and then kept, so the reference returned stays valid for the whole
    // run.
    static const std::vector<std::string> texts{
        "select a, b from t where x = 1 and y = 2",
        "select a from (select b from t) x where c = 1",
        "SELECT t.`from`, 'a  from  b, c' AS \"x  y\" FROM t LEFT JOIN u ON t.id = u.id inner join v using (id)",
        "select case when a > 1 then 'x' else 'y' end from t group by a order by b desc limit 3",
        "select a from t union all select b from u union (select c from w)",
        "INSERT INTO t SELECT a FROM u WHERE b IN (SELECT c FROM v) AND NOT EXISTS (SELECT 1 FROM w)",
        "DELETE FROM t -- old rows\nWHERE id<10 # and more\nAND x = 'y -- not a comment'",
        "UPDATE t SET a = a--1, b = /* keep  this */ 2 WHERE c BETWEEN 1 AND 2 OR d LIKE 'x%'",
        "/*!40101 SET @saved = @@character_set_client */;\nSET NAMES utf8mb4;\nSELECT 1 -- last\n;",
        "DELIMITER $$\nCREATE PROCEDURE p()\nBEGIN\n  IF 1 THEN SELECT 'a;b'; END IF;\nEND$$\nDELIMITER ;\nCALL p();",
        "select x'0A', n'y', _utf8mb4'z', @v, @@sql_mode, 1e3, 0x1F, `a``b` from dual",
        "select count(*) over (partition by a order by b) from t where a is not null having count(*) > 1",
        "with c as (select 1 as x) select x from c where x in (1, 2)",
        "select 1--(select 2) from t", // a break after the two minus signs would start a comment
    };
    return texts;
}

} // namespace

TEST(Formatter, BeautifyLaysOutClauses) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    // The expected texts show the indentation rules: a list item, AND or OR goes eight blanks in,
    // a sub-query four. A word outside the layout's keywords keeps its case, so "insert into"
    // stays in lower case before an upper-case SELECT. After a line comment the original line end
    // stays, even where the comma then starts a line.
    const std::vector<Case> cases{
        {"select list, where and and", "select a, b from t where x = 1 and y = 2",
         "SELECT a,\n        b\nFROM t\nWHERE x = 1\n        AND y = 2"},
        {"sub-query in FROM", "select a from (select b from t) x where c = 1",
         "SELECT a\nFROM\n    (SELECT b\n    FROM t) x\nWHERE c = 1"},
        {"keyword in a literal stays", "select 'a from  b, c', d from t",
         "SELECT 'a from  b, c',\n        d\nFROM t"},
        {"no keyword", "a   +\n\n b", "a + b"},
        {"consecutive breaks make one", "select a from t union (select b from u)",
         "SELECT a\nFROM t\nUNION\n    (SELECT b\n    FROM u)"},
        {"join words start the line", "select a from t left join u on t.i = u.i cross join v",
         "SELECT a\nFROM t\nLEFT JOIN u\n    ON t.i = u.i\nCROSS JOIN v"},
        {"group and order by", "select a from t group  by a order\nby a",
         "SELECT a\nFROM t\nGROUP BY a\nORDER BY a"},
        {"then breaks after itself", "select case when a then 1 else 2 end as c from t",
         "SELECT\n    CASE\n    WHEN a THEN\n    1\n    ELSE 2\n    END AS c\nFROM t"},
        {"qualified names are not keywords", "select t.from, t.order from t",
         "SELECT t.from,\n        t.order\nFROM t"},
        {"no blank lost before SELECT", "insert into t select a from u", "insert into t SELECT a\nFROM u"},
        {"line comment keeps its line end", "select a -- first\n, b from t",
         "SELECT a -- first\n, b\nFROM t"},
        {"comment before the delimiter", "select 1 -- one\n;select 2;", "SELECT 1 -- one\n;\nSELECT 2;"},
        {"DELIMITER lines stay", "DELIMITER $$\nselect 1 from t$$\nDELIMITER ;\nselect 2;",
         "DELIMITER $$\nSELECT 1\nFROM t$$\nDELIMITER ;\nSELECT 2;"},
    };
    Formatter f;
    for (const auto& c : cases) EXPECT_EQ(f.beautify(c.input), c.output) << c.name;
}

TEST(Formatter, MinifyPutsTextOnOneLine) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    // A blank before an opening parenthesis is dropped, as in "t( x)", but not the line end that
    // closes a comment, or "(1)" would become part of it. DELIMITER lines keep their own lines for
    // the same reason: the rest of the line is read as the delimiter.
    const std::vector<Case> cases{
        {"blanks and parentheses", "SELECT \n a \n , \n b \n FROM \n t \n ( \n x \n )", "SELECT a , b FROM t( x)"},
        {"literals keep their blanks", "SELECT  'a   b',\n\"c\n d\"", "SELECT 'a   b', \"c\n d\""},
        {"line comment keeps its line end", "DELETE FROM t -- old\nWHERE id<10", "DELETE FROM t -- old\nWHERE id<10"},
        {"hash comment before a parenthesis", "SELECT # c\n(1)", "SELECT # c\n(1)"},
        {"statements joined", "SELECT 1;\n\nSELECT 2 -- two\n;", "SELECT 1; SELECT 2 -- two\n;"},
        {"DELIMITER lines stay", "DELIMITER $$\nSELECT\n1$$\nDELIMITER ;\nSELECT 2;",
         "DELIMITER $$\nSELECT 1$$\nDELIMITER ;\nSELECT 2;"},
        {"case is kept", "select  a\nfrom t", "select a from t"},
    };
    Formatter f;
    for (const auto& c : cases) EXPECT_EQ(f.minify(c.input), c.output) << c.name;
}

// Formatting changes white space and the case of words only.
TEST(Formatter, KeepsEveryTokenOfTheCorpus) {
    Formatter f;
    for (const std::string& text : corpus()) {
        // Both sides are reduced to tokens first, so this holds for any layout and fails when a
        // token is lost, joined, split or moved.
        EXPECT_EQ(significant(f.beautify(text)), significant(text)) << text;
        EXPECT_EQ(significant(f.minify(text)), significant(text)) << text;
        // Formatting a formatted text again must change nothing, so indentation cannot pile up.
        EXPECT_EQ(f.beautify(f.beautify(text)), f.beautify(text)) << text;
    }
}

TEST(Formatter, OptionsReplaceEarlierValues) {
    Formatter f;
    f.option("LINE_START", "SELECT,FROM");
    f.option("LINE_START", "WHERE");
    f.option("LINE_BREAK", "AND");
    // The second value replaces the first instead of joining it, and two names were set, so the
    // map holds two entries.
    EXPECT_EQ(f.options().at("LINE_START"), "WHERE");
    EXPECT_EQ(f.options().size(), 2u);
    EXPECT_EQ(f.beautify("select a from t"), "SELECT a\nFROM t"); // the rules do not read them
}

TEST(Formatter, DeepSubQueriesStopIndentingAtTheLastLevel) {
    // Each of the 110 rounds opens one sub-query inside the last, and the closing loop below has
    // to run as often to keep the parentheses balanced.
    std::string sql = "SELECT a FROM t WHERE";
    for (int i = 0; i < 110; ++i) sql += " x IN (SELECT a FROM t WHERE";
    sql += " 1";
    for (int i = 0; i < 110; ++i) sql += ")";
    const std::string out = Formatter().beautify(sql);
    EXPECT_EQ(significant(out), significant(sql));
    // At four blanks a level, 400 blanks are 100 levels. The remaining sub-queries stay at that
    // depth, so a run of 404 blanks must not occur, while the tokens are still complete.
    EXPECT_NE(out.find("\n" + std::string(400, ' ') + "(SELECT"), std::string::npos);
    EXPECT_EQ(out.find(std::string(404, ' ')), std::string::npos);
}

/*
 * Checks how a script is cut into statements by the delimiter in force, with quotes, comments,
 * routine bodies, DELIMITER lines and the script's own sql_mode taken into account. One shared
 * table of scripts runs through three paths: split on the whole text, feed and next on small
 * chunks, and segments, which must give back the script without loss. The remaining tests cover
 * what a table of plain scripts cannot show: lexer options, state kept between calls, the wait for
 * more text, and a sink that stops the stream. A new rule of cutting is best added as a table row,
 * since it is then tried at many chunk sizes too.
 */
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "tests/core/Foundation/Sql/PieceReader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tavrin::Verdane::Foundation::Sql::LexerOptions;
using Tavrin::Verdane::Foundation::Sql::Segment;
using Tavrin::Verdane::Foundation::Sql::StatementSplitter;

namespace {

// One script and the statements it must yield. The name is printed when a check fails, as the
// scripts are long and look alike.
struct SplitCase {
    const char* name;
    // Written as C++ literals, so \\' in a row is a single backslash and a quote in the SQL.
    std::string script;
    // In script order and without their delimiters. White space and comments before a statement
    // stay part of it: "SELECT 1; SELECT 2;" gives "SELECT 1" and " SELECT 2" with its blank.
    std::vector<std::string> statements;
};

// Built once on first use and handed out by reference, so the tests that loop over it see the same
// rows and none may change them.
const std::vector<SplitCase>& split_cases() {
    // A piece of only white space or ordinary comments yields nothing, so ";; ;\n;SELECT 1;;\n"
    // gives one statement, but an executable comment counts as a statement. A DELIMITER line is
    // consumed, and the line feed after it opens the next statement; without an argument it is
    // passed on as a statement that ends with its line. In bodies written without DELIMITER a
    // semicolon cuts only once each opened block has met its END. That is why the rows pair
    // look-alikes: IF as a statement, as a function and in IF NOT EXISTS, CASE ended by END or END
    // CASE, and BEGIN as a block or as a transaction.
    static const std::vector<SplitCase> cases{
        // Plain cutting.
        {"two statements", "SELECT 1;SELECT 2;", {"SELECT 1", "SELECT 2"}},
        {"piece kept unstripped", "SELECT 1; SELECT 2;", {"SELECT 1", " SELECT 2"}},
        {"last statement without delimiter", "SELECT 1;\nSELECT 2", {"SELECT 1", "\nSELECT 2"}},
        {"empty pieces skipped", ";; ;\n;SELECT 1;;\n", {"SELECT 1"}},
        {"only white space", " \n\t ", {}},
        {"crlf line ends", "SELECT 1;\r\nSELECT 2;\r\n", {"SELECT 1", "\r\nSELECT 2"}},

        // Quotes of all three kinds.
        {"single quote holds delimiter", "SELECT 'a;b';SELECT 2", {"SELECT 'a;b'", "SELECT 2"}},
        {"doubled single quote", "SELECT 'it''s;';SELECT 2", {"SELECT 'it''s;'", "SELECT 2"}},
        {"backslash-escaped quote", "SELECT 'a\\';b';SELECT 2", {"SELECT 'a\\';b'", "SELECT 2"}},
        {"escaped backslash before closing quote", "SELECT 'a\\\\';SELECT 2", {"SELECT 'a\\\\'", "SELECT 2"}},
        {"escaped and doubled quotes in a row", "SELECT 'x\\'y\\'''z;\\\\';SELECT 2",
         {"SELECT 'x\\'y\\'''z;\\\\'", "SELECT 2"}},
        {"double quotes", "SELECT \"x;\\\"y\", \"a\"\"b;\";SELECT 2", {"SELECT \"x;\\\"y\", \"a\"\"b;\"", "SELECT 2"}},
        {"backticks with doubled backtick", "SELECT `a;b`, `c``;d` FROM t;SELECT 2",
         {"SELECT `a;b`, `c``;d` FROM t", "SELECT 2"}},
        {"no backslash escape in backticks", "SELECT `a\\`;SELECT 2", {"SELECT `a\\`", "SELECT 2"}},
        {"prefixed literals", "SELECT X'3B', N'a;', _utf8mb4'b;';SELECT 2",
         {"SELECT X'3B', N'a;', _utf8mb4'b;'", "SELECT 2"}},
        {"quoted user variable", "SET @`x;y` = 1;SELECT @'a;b'", {"SET @`x;y` = 1", "SELECT @'a;b'"}},
        {"unterminated quote runs to the end", "SELECT 'abc;\nSELECT 2;", {"SELECT 'abc;\nSELECT 2;"}},

        // Comments.
        {"dash comment holds delimiter", "SELECT 1 -- a;b\n;SELECT 2", {"SELECT 1 -- a;b\n", "SELECT 2"}},
        {"dash comment before tab", "SELECT 1 --\ta;b\n;SELECT 2", {"SELECT 1 --\ta;b\n", "SELECT 2"}},
        {"dash comment before crlf", "SELECT 1 --\r\n;SELECT 2", {"SELECT 1 --\r\n", "SELECT 2"}},
        {"two dashes without space are minus minus", "SELECT 1--1;SELECT 2", {"SELECT 1--1", "SELECT 2"}},
        {"hash comment", "SELECT 1 # x;y\n;SELECT 2", {"SELECT 1 # x;y\n", "SELECT 2"}},
        {"block comment", "SELECT /* ; */ 1;SELECT 2", {"SELECT /* ; */ 1", "SELECT 2"}},
        {"block comment is not nested", "SELECT /* /* */ 1;SELECT 2", {"SELECT /* /* */ 1", "SELECT 2"}},
        {"executable comment is a statement", "/*!40101 SET NAMES utf8mb4 */;/*M!100100 SET @a=1; */;",
         {"/*!40101 SET NAMES utf8mb4 */", "/*M!100100 SET @a=1; */"}},
        {"comment before a statement stays with it", "-- head\nSELECT 1;", {"-- head\nSELECT 1"}},
        {"comment-only pieces skipped", "/* only */;SELECT 1; -- end\n# tail", {"SELECT 1"}},

        // The DELIMITER command.
        {"DELIMITER $$ and back",
         "DELIMITER $$\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\nEND$$\nDELIMITER ;\nCALL p();",
         {"\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\nEND", "\nCALL p()"}},
        {"delimiter inside a word is still found", "DELIMITER $$\nSELECT 1 AS a$b$$SELECT 2$$",
         {"\nSELECT 1 AS a$b", "SELECT 2"}},
        {"new delimiter not cut inside quotes", "delimiter //\nSELECT '//';//\nDELIMITER ;\nSELECT 1;",
         {"\nSELECT '//';", "\nSELECT 1"}},
        {"dump style ;;",
         "DELIMITER ;;\n/*!50003 CREATE*/ /*!50003 TRIGGER t1 BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a = 1; END */;;\n"
         "DELIMITER ;\nSELECT 1;",
         {"\n/*!50003 CREATE*/ /*!50003 TRIGGER t1 BEFORE INSERT ON t FOR EACH ROW BEGIN SET NEW.a = 1; END */",
          "\nSELECT 1"}},
        {"quoted delimiter argument, rest of line ignored", "DELIMITER '$$' ignored\nSELECT 1$$", {"\nSELECT 1"}},
        {"DELIMITER with crlf", "DELIMITER $$\r\nSELECT 1$$\r\nDELIMITER ;\r\nSELECT 2;",
         {"\nSELECT 1", "\nSELECT 2"}}, // the CR belongs to the DELIMITER line
        {"DELIMITER without argument goes to the server", "DELIMITER\nSELECT 1;", {"DELIMITER", "\nSELECT 1"}},
        {"DELIMITER only at the start of a statement", "SELECT 1 AS delimiter;SELECT 2",
         {"SELECT 1 AS delimiter", "SELECT 2"}},

        // Bodies kept whole without DELIMITER.
        {"procedure with nested blocks",
         "CREATE PROCEDURE p(IN n INT)\nBEGIN\n  DECLARE i INT DEFAULT 0;\n  lbl: LOOP\n    SET i = i + 1;\n"
         "    IF i > n THEN LEAVE lbl; ELSEIF i = 2 THEN ITERATE lbl; END IF;\n  END LOOP lbl;\n"
         "  CASE n WHEN 1 THEN SELECT 'one'; ELSE BEGIN SELECT 'many'; END; END CASE;\nEND;\nSELECT 2;",
         {"CREATE PROCEDURE p(IN n INT)\nBEGIN\n  DECLARE i INT DEFAULT 0;\n  lbl: LOOP\n    SET i = i + 1;\n"
          "    IF i > n THEN LEAVE lbl; ELSEIF i = 2 THEN ITERATE lbl; END IF;\n  END LOOP lbl;\n"
          "  CASE n WHEN 1 THEN SELECT 'one'; ELSE BEGIN SELECT 'many'; END; END CASE;\nEND",
          "\nSELECT 2"}},
        {"WHILE, REPEAT and FOR loops",
         "CREATE PROCEDURE p() BEGIN DECLARE i INT DEFAULT 0; WHILE i < 3 DO SET i = i + 1; END WHILE; "
         "REPEAT SET i = i - 1; UNTIL i = 0 END REPEAT; FOR j IN 1..3 DO SELECT j; END FOR; END;SELECT 1",
         {"CREATE PROCEDURE p() BEGIN DECLARE i INT DEFAULT 0; WHILE i < 3 DO SET i = i + 1; END WHILE; "
          "REPEAT SET i = i - 1; UNTIL i = 0 END REPEAT; FOR j IN 1..3 DO SELECT j; END FOR; END",
          "SELECT 1"}},
        {"handler and cursor",
         "CREATE PROCEDURE p() BEGIN DECLARE c CURSOR FOR SELECT 1; DECLARE CONTINUE HANDLER FOR NOT FOUND "
         "BEGIN END; SELECT IF(1, 2, 3); END;SELECT 2",
         {"CREATE PROCEDURE p() BEGIN DECLARE c CURSOR FOR SELECT 1; DECLARE CONTINUE HANDLER FOR NOT FOUND "
          "BEGIN END; SELECT IF(1, 2, 3); END",
          "SELECT 2"}},
        {"keywords inside literals and names of a body",
         "CREATE PROCEDURE p() BEGIN SELECT 'END;'; SELECT `begin`; /* END; */ END;SELECT 1",
         {"CREATE PROCEDURE p() BEGIN SELECT 'END;'; SELECT `begin`; /* END; */ END", "SELECT 1"}},
        {"function returning an expression",
         "CREATE FUNCTION f(x INT) RETURNS INT DETERMINISTIC RETURN IF(x > 0, CASE WHEN x > 9 THEN 2 ELSE 1 END, 0);"
         "SELECT f(1);",
         {"CREATE FUNCTION f(x INT) RETURNS INT DETERMINISTIC RETURN IF(x > 0, CASE WHEN x > 9 THEN 2 ELSE 1 END, 0)",
          "SELECT f(1)"}},
        {"nested CASE expressions end twice",
         "CREATE FUNCTION f(a INT) RETURNS INT BEGIN RETURN CASE WHEN a > 0 THEN CASE WHEN a > 9 THEN 2 ELSE 1 END "
         "ELSE 0 END; END;SELECT 1",
         {"CREATE FUNCTION f(a INT) RETURNS INT BEGIN RETURN CASE WHEN a > 0 THEN CASE WHEN a > 9 THEN 2 ELSE 1 END "
          "ELSE 0 END; END",
          "SELECT 1"}},
        {"procedure body that is one IF", "CREATE PROCEDURE p(x INT) IF x > 0 THEN SELECT 1; END IF;SELECT 2",
         {"CREATE PROCEDURE p(x INT) IF x > 0 THEN SELECT 1; END IF", "SELECT 2"}},
        {"procedure body after characteristics", "CREATE PROCEDURE p() NOT DETERMINISTIC COMMENT 'c' "
         "WHILE 0 DO SELECT 1; END WHILE;SELECT 2",
         {"CREATE PROCEDURE p() NOT DETERMINISTIC COMMENT 'c' WHILE 0 DO SELECT 1; END WHILE", "SELECT 2"}},
        {"IF() in a one-statement procedure", "CREATE PROCEDURE p() SELECT IF(1, 2, 3);SELECT 2",
         {"CREATE PROCEDURE p() SELECT IF(1, 2, 3)", "SELECT 2"}},
        {"IF NOT EXISTS opens nothing", "CREATE PROCEDURE IF NOT EXISTS p() SELECT 1;SELECT 2",
         {"CREATE PROCEDURE IF NOT EXISTS p() SELECT 1", "SELECT 2"}},
        {"definer before the routine kind",
         "CREATE OR REPLACE DEFINER=`root`@`localhost` PROCEDURE p() BEGIN SELECT 1; END;SELECT 2",
         {"CREATE OR REPLACE DEFINER=`root`@`localhost` PROCEDURE p() BEGIN SELECT 1; END", "SELECT 2"}},
        {"trigger with a block",
         "CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW BEGIN IF NEW.a < 0 THEN SET NEW.a = 0; END IF; END;"
         "INSERT INTO t VALUES (1);",
         {"CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW BEGIN IF NEW.a < 0 THEN SET NEW.a = 0; END IF; END",
          "INSERT INTO t VALUES (1)"}},
        {"trigger without a block", "CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW SET NEW.a = 1;SELECT 1;",
         {"CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW SET NEW.a = 1", "SELECT 1"}},
        {"trigger body that is one IF",
         "CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW IF NEW.a < 0 THEN SET NEW.a = 0; END IF;SELECT 1",
         {"CREATE TRIGGER trg BEFORE INSERT ON t FOR EACH ROW IF NEW.a < 0 THEN SET NEW.a = 0; END IF", "SELECT 1"}},
        {"event",
         "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t WHERE a < 0; INSERT INTO t VALUES (1); END;"
         "SELECT 1;",
         {"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t WHERE a < 0; INSERT INTO t VALUES (1); END",
          "SELECT 1"}},
        {"anonymous block", "BEGIN NOT ATOMIC DECLARE x INT; SET x = 1; SELECT x; END;SELECT 2;",
         {"BEGIN NOT ATOMIC DECLARE x INT; SET x = 1; SELECT x; END", "SELECT 2"}},
        {"BEGIN as a transaction", "BEGIN;INSERT INTO t VALUES (1);COMMIT;",
         {"BEGIN", "INSERT INTO t VALUES (1)", "COMMIT"}},
        {"labelled anonymous loop", "lbl: LOOP LEAVE lbl; END LOOP;SELECT 1",
         {"lbl: LOOP LEAVE lbl; END LOOP", "SELECT 1"}},
        {"IF outside a routine", "IF 1 = 1 THEN SELECT 1; ELSE SELECT 2; END IF;SELECT 3;",
         {"IF 1 = 1 THEN SELECT 1; ELSE SELECT 2; END IF", "SELECT 3"}},
        {"CASE and IF() in an ordinary statement", "SELECT CASE WHEN a THEN 1 END, IF(a,1,2) FROM t;SELECT 2",
         {"SELECT CASE WHEN a THEN 1 END, IF(a,1,2) FROM t", "SELECT 2"}},
        {"ordinary CREATE TABLE", "CREATE TABLE `end` (`begin` INT, `if` INT);SELECT 1",
         {"CREATE TABLE `end` (`begin` INT, `if` INT)", "SELECT 1"}},

        // Ordinary statements, whose code between literals and comments is passed over quickly.
        {"rows with every kind of literal and comment",
         "INSERT INTO t VALUES (1,'a;b',-2.5e3,X'3B',\"c;\",`d;`),(0x3B,N'e;',@'f;') -- x;y\n/* ; */#;\n;SELECT 2",
         {"INSERT INTO t VALUES (1,'a;b',-2.5e3,X'3B',\"c;\",`d;`),(0x3B,N'e;',@'f;') -- x;y\n/* ; */#;\n",
          "SELECT 2"}},
        {"operators that look like comment starts", "SELECT 4/2, 3-1, 1--1, 2 -- c;\n;SELECT 2",
         {"SELECT 4/2, 3-1, 1--1, 2 -- c;\n", "SELECT 2"}},
        {"delimiter of symbols after plain code", "DELIMITER //\nINSERT INTO t VALUES (8/2, '//')//SELECT 2//",
         {"\nINSERT INTO t VALUES (8/2, '//')", "SELECT 2"}},
        {"two-character delimiter right after a number", "DELIMITER ;;\nINSERT INTO t VALUES (1);;SELECT 2;;",
         {"\nINSERT INTO t VALUES (1)", "SELECT 2"}},
    };
    return cases;
}

// Feeds the script in chunks and takes out every statement that is complete after each one, the
// way a caller reading a file would. The result must equal that of a single split call.
std::vector<std::string> split_in_chunks(const std::string& script, std::size_t chunk) {
    StatementSplitter splitter;
    std::vector<std::string> out;
    // The last chunk may be shorter, as substr stops at the end of the script. An empty script
    // feeds nothing and goes straight to finish.
    for (std::size_t i = 0; i < script.size(); i += chunk) {
        splitter.feed(std::string_view(script).substr(i, chunk));
        while (auto s = splitter.next()) out.push_back(*s);
    }
    // Until this call the splitter holds back an end that might still go on. The second round of
    // next is needed to get a last statement that has no delimiter after it, such as "\nSELECT 2"
    // in the table.
    splitter.finish();
    while (auto s = splitter.next()) out.push_back(*s);
    return out;
}

} // namespace

TEST(StatementSplitter, SplitsEveryCase) {
    for (const auto& c : split_cases()) {
        // EXPECT rather than ASSERT, so one failing row does not hide the ones after it.
        EXPECT_EQ(StatementSplitter::split(c.script), c.statements) << c.name;
    }
}

// The same statements whatever the size of the pieces the text arrives in, so chunk boundaries
// fall inside quotes, escapes, comment openers, "--", delimiters and DELIMITER lines.
TEST(StatementSplitter, ChunkBoundariesChangeNothing) {
    for (const auto& c : split_cases()) {
        // Size 1 puts a boundary between every two bytes. The larger sizes leave some openers and
        // delimiters whole and cut others, so both the held back and the direct way of reading
        // them are tried.
        for (std::size_t chunk : {1, 2, 3, 5, 7, 13}) {
            EXPECT_EQ(split_in_chunks(c.script, chunk), c.statements) << c.name << ", chunks of " << chunk;
        }
    }
}

TEST(StatementSplitter, NoBackslashEscapes) {
    // The one value given here turns backslash escapes off.
    LexerOptions plain{false};
    // The literal is 'a\' and the semicolon after it cuts. With escapes on, the backslash would
    // take the closing quote and the whole text would be a single unfinished statement. The second
    // check asks the same of double quotes.
    EXPECT_EQ(StatementSplitter::split("SELECT 'a\\';SELECT 2", plain),
              (std::vector<std::string>{"SELECT 'a\\'", "SELECT 2"}));
    EXPECT_EQ(StatementSplitter::split("SELECT \"a\\\";SELECT 2", plain),
              (std::vector<std::string>{"SELECT \"a\\\"", "SELECT 2"}));
}

// The script's own SET sql_mode decides how the statements after it read a backslash, as on the
// server: with escapes 'a\';SELECT ' is one literal (and the rest runs to the end), without them
// 'a\' is a literal and a second statement follows.
TEST(StatementSplitter, FollowsTheScriptsOwnSqlMode) {
    // Read with escapes, the quote after b opens a literal that never ends. The last semicolon
    // lies inside it, so it stays in the one statement expected for that reading, whereas the two
    // statements of the other reading have lost theirs.
    const std::string probe = "SELECT 'a\\';SELECT 'b';";
    const std::vector<std::string> escaped{"SELECT 'a\\';SELECT 'b';"};
    const std::vector<std::string> plain{"SELECT 'a\\'", "SELECT 'b'"};
    struct Case {
        const char* name;
        // The mode the run begins with, given to split_stream through LexerOptions. It is also
        // what SET sql_mode = DEFAULT must return to.
        bool starts_with_escapes;
        std::string head; // statements before the probe
        // Points at one of the two lists above, which tell the modes apart: one statement when the
        // backslash escapes, two when it does not.
        const std::vector<std::string>* probe_reads;
    };
    // Only a change to the session's mode with a value the splitter can work out may alter the
    // reading. GLOBAL, a CONCAT expression and the words inside a string leave it alone. A list
    // that lacks NO_BACKSLASH_ESCAPES turns escapes on again, which the ANSI_QUOTES row shows by
    // starting without them. The row that saves the mode into a variable puts SELECT 'x\' in
    // between, so it fails both when the switch is missed and when the saved value is not brought
    // back.
    const Case cases[] = {
        {"SET sql_mode", true, "SET sql_mode = 'STRICT_ALL_TABLES,NO_BACKSLASH_ESCAPES';", &plain},
        {"SET SESSION, lower case", true, "set session sql_mode='no_backslash_escapes';", &plain},
        {"SET @@SESSION.sql_mode", true, "SET @@SESSION.sql_mode = 'NO_BACKSLASH_ESCAPES';", &plain},
        {"SET @@sql_mode back to escapes", false, "SET @@sql_mode = 'ANSI_QUOTES';", &escaped},
        {"GLOBAL changes nothing here", true, "SET GLOBAL sql_mode = 'NO_BACKSLASH_ESCAPES';", &escaped},
        {"inside an executable comment", true, "/*!40101 SET SQL_MODE='NO_BACKSLASH_ESCAPES' */;", &plain},
        {"DEFAULT is the mode the run began with", true,
         "SET sql_mode = 'NO_BACKSLASH_ESCAPES';SET sql_mode = DEFAULT;", &escaped},
        {"saved and given back", true,
         "SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_BACKSLASH_ESCAPES';SELECT 'x\\';"
         "/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;",
         &escaped},
        {"an unknown value leaves the mode", true, "SET sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');",
         &escaped},
        {"a literal holding the words changes nothing", true, "SELECT 'SET sql_mode = ''NO_BACKSLASH_ESCAPES''';",
         &escaped},
        {"inside a DELIMITER block", true, "DELIMITER ;;\nSET sql_mode = 'NO_BACKSLASH_ESCAPES';;\nDELIMITER ;\n",
         &plain},
    };
    for (const auto& c : cases) {
        // 4096 is longer than any of these scripts, so each arrives in one piece. The new mode
        // must then still apply to text that was already in the buffer when SET was read.
        for (std::size_t chunk : {1, 3, 4096}) {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            const std::string script = c.head + probe;
            std::vector<std::string> all;
            StatementSplitter::split_stream(
                Tavrin::TestSupport::PieceReader(script, chunk),
                [&](std::string&& s) {
                    // A DELIMITER line leaves its line end before the next statement.
                    all.push_back(s.substr(s.find_first_not_of('\n')));
                    return true;
                },
                LexerOptions{c.starts_with_escapes});
            // The tail is taken by counting back from the end, which would step before the first
            // element if fewer statements had come out. ASSERT leaves the test before that
            // happens.
            ASSERT_GE(all.size(), c.probe_reads->size());
            // The heads hold different numbers of statements, so only those belonging to the probe
            // are compared.
            const std::vector<std::string> tail(all.end() - static_cast<std::ptrdiff_t>(c.probe_reads->size()),
                                                all.end());
            EXPECT_EQ(tail, *c.probe_reads);
        }
    }
}

// The delimiter belongs to the splitter and not to a single feed. After the first statement is
// taken, // still ends the next one, and the semicolon in "\nSELECT 2;\n" is plain text.
TEST(StatementSplitter, DelimiterStaysInForceAcrossStatements) {
    StatementSplitter splitter;
    splitter.feed("DELIMITER //\nSELECT 1//");
    EXPECT_EQ(splitter.next(), std::optional<std::string>("\nSELECT 1"));
    EXPECT_EQ(splitter.delimiter(), "//");
    splitter.feed("\nSELECT 2;\n//");
    EXPECT_EQ(splitter.next(), std::optional<std::string>("\nSELECT 2;\n"));
    // Everything fed so far has been handed out, so next reports nothing rather than an empty
    // statement.
    EXPECT_EQ(splitter.next(), std::nullopt);
}

// Text after the last delimiter is not a statement yet. If it were given out at once, the 0 that
// follows would be lost from the number and become a piece of its own.
TEST(StatementSplitter, StopsAtTheLastCompleteStatementUntilFinished) {
    StatementSplitter splitter;
    splitter.feed("SELECT 1; SELECT 2");
    EXPECT_EQ(splitter.next(), std::optional<std::string>("SELECT 1"));
    EXPECT_EQ(splitter.next(), std::nullopt); // "SELECT 2" may still go on
    splitter.feed("0");
    // Says that no more text will come, which makes the end of the text close the statement just
    // as a delimiter would.
    splitter.finish();
    EXPECT_EQ(splitter.next(), std::optional<std::string>(" SELECT 20"));
    EXPECT_EQ(splitter.next(), std::nullopt);
}

// Unlike split, segments leaves nothing out: blank pieces, DELIMITER lines and the delimiters
// themselves all appear. Joining body and terminator in order must therefore rebuild the script
// byte for byte.
TEST(StatementSplitter, SegmentsGiveTheTextBack) {
    for (const auto& c : split_cases()) {
        std::string joined;
        for (const Segment& s : StatementSplitter::segments(c.script)) {
            joined.append(s.body);
            joined.append(s.terminator);
        }
        EXPECT_EQ(joined, c.script) << c.name;
    }
    // Three segments are expected: the command with the comment before it, the statement ended by
    // $$, and the remaining comment. The line feed after the command belongs to the body that
    // follows.
    const auto segs = StatementSplitter::segments("-- x\nDELIMITER $$\nSELECT 1$$ -- end");
    // ASSERT, because the checks below index up to the third segment.
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].kind, Segment::Kind::DelimiterCommand);
    EXPECT_EQ(segs[0].body, "-- x\nDELIMITER $$");
    EXPECT_EQ(segs[1].body, "\nSELECT 1");
    EXPECT_EQ(segs[1].terminator, "$$");
    // Holds just " -- end", a piece that split would skip; here it is kept and marked instead.
    EXPECT_TRUE(segs[2].blank);
}

// The sink's return value decides whether reading goes on. It is true after the first statement (1
// < 2) and false after the second, so SELECT 3 must not be delivered even though the script holds
// it complete.
TEST(StatementSplitter, StreamStopsWhenTheSinkSaysSo) {
    const std::string script = "SELECT 1;SELECT 2;SELECT 3;";
    std::vector<std::string> got;
    StatementSplitter::split_stream(Tavrin::TestSupport::PieceReader(script, 4), [&](std::string&& s) {
        got.push_back(s);
        return got.size() < 2;
    });
    EXPECT_EQ(got, (std::vector<std::string>{"SELECT 1", "SELECT 2"}));
}

// A script of tables, a trigger, a function, a procedure and an event, written both with and
// without DELIMITER, split by the splitter and run statement by statement on the server.
#include "core/Foundation/Sql/StatementSplitter.hpp"
#include "tests/core/Foundation/Sql/PieceReader.hpp"
#include "tests/core/Helpers/RawConnection.hpp"

#include <gtest/gtest.h>
#include <glibmm/miscutils.h>
#include <glibmm/spawn.h>

using Tavrin::TestSupport::RawConnection;
using Tavrin::TestSupport::ScratchSchema;
using Tavrin::Verdane::Foundation::Sql::StatementSplitter;

namespace {

const char* const kScript = R"sql(-- tables
CREATE TABLE t (id INT PRIMARY KEY, a INT, note VARCHAR(60));
CREATE TABLE log (msg VARCHAR(100));
# a trigger without DELIMITER
CREATE TRIGGER t_bi BEFORE INSERT ON t FOR EACH ROW
BEGIN
  IF NEW.a < 0 THEN SET NEW.a = 0; END IF;
  INSERT INTO log VALUES (CONCAT('insert;', NEW.id));
END;
CREATE FUNCTION f(x INT) RETURNS INT DETERMINISTIC
BEGIN
  DECLARE r INT DEFAULT 0;
  CASE WHEN x > 9 THEN SET r = 2; WHEN x > 0 THEN SET r = 1; ELSE SET r = 0; END CASE;
  RETURN r;
END;
DELIMITER $$
CREATE PROCEDURE fill(IN n INT)
BEGIN
  DECLARE i INT DEFAULT 0;
  lbl: LOOP
    SET i = i + 1;
    IF i > n THEN LEAVE lbl; END IF;
    INSERT INTO t VALUES (i, 5 - i, 'it''s; "quoted" /* not a comment */ -- nor this');
  END LOOP lbl;
  WHILE i > 0 DO SET i = i - 1; END WHILE;
END$$
CREATE EVENT ev ON SCHEDULE EVERY 1 DAY DISABLE DO BEGIN DELETE FROM log; END$$
DELIMITER ;
CALL fill(7);
INSERT INTO t VALUES (100, -1, 'a\';b'); # a comment; after the statement
/*!40101 SET @x = 1 */;
BEGIN NOT ATOMIC
  DECLARE n INT DEFAULT (SELECT COUNT(*) FROM t);
  IF n = 8 THEN SET @y = 'eight'; ELSE SET @y = 'other'; END IF;
END;
)sql";

// Runs a script statement by statement, streamed in small pieces as the SQL execute tool reads a
// file; returns how many statements ran.
int run_script(RawConnection& c, const std::string& script) {
    int run = 0;
    StatementSplitter::split_stream(Tavrin::TestSupport::PieceReader(script, 5), [&](std::string&& sql) {
        ++run;
        return c.exec(sql);
    });
    return run;
}

} // namespace

TEST(StatementSplitterServer, SplitScriptOfRoutinesAndTriggersRuns) {
    TAVRIN_REQUIRE_SERVER(server);
    RawConnection c(server);
    ASSERT_TRUE(c);
    ScratchSchema schema(c, "split");
    ASSERT_TRUE(c.exec("USE `" + schema.name() + "`"));

    EXPECT_EQ(run_script(c, kScript), 10);

    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t"), "8");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM log"), "8");
    EXPECT_EQ(c.scalar("SELECT SUM(a) FROM t"), "10"); // 4+3+2+1+0, negatives raised to 0 by the trigger
    EXPECT_EQ(c.scalar("SELECT note FROM t WHERE id = 100"), "a';b");
    EXPECT_EQ(c.scalar("SELECT note FROM t WHERE id = 1"), "it's; \"quoted\" /* not a comment */ -- nor this");
    EXPECT_EQ(c.scalar("SELECT CONCAT(f(0), f(5), f(10))"), "012");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE()"), "1");
    EXPECT_EQ(c.scalar("SELECT CONCAT(@x, @y)"), "1eight");
}

// The server's own dump tool writes DELIMITER ;; blocks and executable comments; its dump of the
// schema above must load again through the splitter.
TEST(StatementSplitterServer, DumpOfTheServerToolLoadsAgain) {
    TAVRIN_REQUIRE_SERVER(server);
    const std::string dump_tool = Glib::find_program_in_path("mariadb-dump");
    if (dump_tool.empty()) GTEST_SKIP() << "mariadb-dump is not installed";
    RawConnection c(server);
    ASSERT_TRUE(c);
    ScratchSchema source(c, "dumpsrc");
    ScratchSchema target(c, "dumpdst");
    ASSERT_TRUE(c.exec("USE `" + source.name() + "`"));
    ASSERT_EQ(run_script(c, kScript), 10);

    std::vector<std::string> argv{dump_tool, "--no-defaults", "--host=" + server.host,
                                  "--port=" + std::to_string(server.port), "--user=" + server.user,
                                  "--routines", "--triggers", "--events", source.name()};
    std::vector<std::string> envp = Glib::listenv();
    for (auto& name : envp) name += "=" + Glib::getenv(name);
    envp.push_back("MYSQL_PWD=" + server.password); // never on the command line
    std::string dump, errors;
    int status = 0;
    Glib::spawn_sync("", argv, envp, Glib::SpawnFlags::DEFAULT, {}, &dump, &errors, &status);
    ASSERT_EQ(status, 0) << errors;
    ASSERT_NE(dump.find("DELIMITER ;;"), std::string::npos);

    ASSERT_TRUE(c.exec("USE `" + target.name() + "`"));
    run_script(c, dump);
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM t"), "8");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM log"), "8");
    EXPECT_EQ(c.scalar("SELECT CONCAT(f(0), f(5), f(10))"), "012");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"), "2");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE()"), "1");
    EXPECT_EQ(c.scalar("SELECT COUNT(*) FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE()"), "1");
}

// Scripts run statement by statement in the database the window shows: cut only where the splitter
// cuts, counted, and stopped (or not) at the first failure.
#include "services/Tools/ExecutorRunHost.hpp"

#include "core/Helpers/SqlQuote.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using Tavrin::Tools::ExecutorRunHost;
using Tavrin::Verdane::Contracts::ThreadProgress;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
namespace fs = std::filesystem;

// One script and what its run must leave behind: the counts in the progress record, the number of
// message lines and the contents of table t. The rows that name no encoding are read as UTF-8, the
// default of the last member.
struct Case {
    const char* name;
    const char* script;
    bool continue_on_error;
    // The total also stands for the processed count, and a failed statement is part of both: the
    // stopped script of three statements gives total 2 and error 1, because its third is not
    // reached.
    std::uint64_t total, error;
    // A failed statement leaves one line, and a run stopped by it leaves one more: 1 line with
    // continue on, 2 with it off.
    std::size_t lines;
    const char* rows; // the table afterwards, values joined by "|"
    const char* encoding = "UTF-8";
};

// Empty pieces and DELIMITER lines do not count. The doubled semicolon in the first script still
// gives 3 statements, and the second gives 4: two CREATE PROCEDURE and two CALL, although each
// body holds semicolons of its own.
const Case cases[] = {
    {"semicolons in strings and comments",
     "INSERT INTO t VALUES ('a;b'); -- not; a cut\n/* nor; this */ INSERT INTO t VALUES (\"c;\");;\n"
     "INSERT INTO t VALUES ('it''s;'); # last; comment",
     false, 3, 0, 0, "a;b|c;|it's;"},
    {"a DELIMITER block and a body kept whole",
     "DELIMITER $$\nCREATE PROCEDURE p() BEGIN INSERT INTO t VALUES ('x'); INSERT INTO t VALUES ('y'); END$$\n"
     "DELIMITER ;\nCALL p();\nCREATE PROCEDURE q() BEGIN INSERT INTO t VALUES ('z'); END;\nCALL q();\n",
     false, 4, 0, 0, "x|y|z"},
    {"a failure ends the run when continue is off",
     "INSERT INTO t VALUES ('1');\nINSERT INTO nowhere VALUES (1);\nINSERT INTO t VALUES ('2');", false, 2, 1, 2, "1"},
    {"a failure is passed when continue is on",
     "INSERT INTO t VALUES ('1');\nINSERT INTO nowhere VALUES (1);\nINSERT INTO t VALUES ('2');", true, 3, 1, 1, "1|2"},
    {"pieces of comments and blanks only are not sent", "-- nothing\n;\n  ;\n/* x */;\nINSERT INTO t VALUES ('k');\n-- end\n",
     false, 1, 0, 0, "k"},
    {"another encoding is converted", "INSERT INTO t VALUES ('\xE9t\xE9');", false, 1, 0, 0, "\xC3\xA9t\xC3\xA9",
     "ISO-8859-1"},
};

TEST(ExecutorRunHostServer, ScriptsRunAsTheSplitterCutsThem) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = MariaDBConnection::create();
    conn->open(Tavrin::TestSupport::server_record(server));
    const std::string db = Tavrin::TestSupport::unique_schema_name("exec");
    const std::string file = (fs::temp_directory_path() / (db + ".sql")).string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new database, since the rows in t and the procedures p and q of
        // an earlier case would change the result or make a CREATE fail.
        conn->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db));
        conn->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db));
        conn->execute_no_query("CREATE TABLE " + Sql::quote_name(db, "t") + " (v VARCHAR(20))");
        // The session stands elsewhere: the script's unqualified names must reach the chosen database.
        conn->execute_no_query("USE mysql");
        // The temporary stream closes at the end of this statement, so the script is on disk
        // before the run reads it. Binary mode keeps bytes such as \xE9 as they are, and opening
        // the file again drops the script of the case before.
        std::ofstream(file, std::ios::binary) << c.script;

        auto progress = ThreadProgress::create();
        // run() works in the calling thread, so the results can be checked as soon as it returns.
        ExecutorRunHost::create({file, c.encoding, c.continue_on_error, db}, conn, progress)->run();

        std::lock_guard guard(progress->mutex);
        EXPECT_TRUE(progress->finished);
        EXPECT_EQ(progress->total, c.total);
        EXPECT_EQ(progress->processed, c.total);
        EXPECT_EQ(progress->error, c.error);
        // This one has to be an ASSERT: front() below must not be reached with an empty list.
        ASSERT_EQ(progress->messages.size(), c.lines);
        if (c.error) {
            // "time statement\n===>error" for the failed statement.
            const std::string& line = progress->messages.front();
            // The text up to the arrow shows that the statement is reported without its closing
            // semicolon.
            EXPECT_NE(line.find(" INSERT INTO nowhere VALUES (1)\n===>"), std::string::npos) << line;
            // The search begins after the schema part of the table name, which differs from run to
            // run.
            EXPECT_NE(line.find("nowhere' doesn't exist"), std::string::npos) << line;
        }
        // Sorting by value makes the joined text independent of the order in which rows are
        // returned. Each case leaves at least one row, so the result is not NULL.
        auto model = conn->execute_as_model("SELECT GROUP_CONCAT(v ORDER BY v SEPARATOR '|') FROM " +
                                            Sql::quote_name(db, "t"));
        EXPECT_EQ(model->get_value_at(0, 0)->to_string(), c.rows);
        // The workspace's session is back in its own database.
        EXPECT_EQ(conn->execute_as_scalar("SELECT DATABASE()")->to_string(), "mysql");
    }
    conn->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db));
    std::error_code ignored;
    fs::remove(file, ignored);
    conn->close();
}

// A script runs on a session of its own: its settings and variables never reach the workspace's
// session, and that session is never the one the statements ran on.
TEST(ExecutorRunHostServer, ScriptRunsOnItsOwnSession) {
    TAVRIN_REQUIRE_SERVER(server);
    auto conn = MariaDBConnection::create();
    conn->open(Tavrin::TestSupport::server_record(server));
    const std::string db = Tavrin::TestSupport::unique_schema_name("exec");
    const std::string file = (fs::temp_directory_path() / (db + ".sql")).string();
    conn->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db));
    conn->execute_no_query("CREATE TABLE " + Sql::quote_name(db, "t") + " (v BIGINT)");
    // The third statement stores the id of the connection it runs on, which gives the test
    // something to compare with the workspace's own id.
    std::ofstream(file, std::ios::binary) << "SET @mark = 'script';\nSET SESSION sql_mode = 'NO_BACKSLASH_ESCAPES';\n"
                                             "INSERT INTO t SELECT CONNECTION_ID();\n";

    auto progress = ThreadProgress::create();
    ExecutorRunHost::create({file, "UTF-8", false, db}, conn, progress)->run();
    {
        // The lock ends with this block, before the queries that follow.
        std::lock_guard guard(progress->mutex);
        EXPECT_EQ(progress->error, 0u);
        EXPECT_EQ(progress->total, 3u);
    }
    EXPECT_NE(conn->execute_as_scalar("SELECT v FROM " + Sql::quote_name(db, "t"))->to_string(),
              conn->execute_as_scalar("SELECT CONNECTION_ID()")->to_string());
    // A user variable that was not set in a session reads as NULL there, so a value here would
    // mean that the script had run on this session.
    EXPECT_TRUE(conn->execute_as_scalar("SELECT @mark")->get_is_null());
    // LIKE gives 0 or 1, and 0 says that the mode is not among those of this session.
    EXPECT_EQ(conn->execute_as_scalar("SELECT @@SESSION.sql_mode LIKE '%NO_BACKSLASH_ESCAPES%'")->to_string(), "0");
    conn->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db));
    std::error_code ignored;
    fs::remove(file, ignored);
    conn->close();
}

} // namespace

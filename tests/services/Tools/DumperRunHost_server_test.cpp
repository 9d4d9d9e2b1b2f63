// A database dumped and restored must come back the same: the same rows (CHECKSUM TABLE) and the
// same objects (the filled metadata), whether our script is run by our own script runner or by
// the mariadb command-line client, and a mariadb-dump script must run through our runner too.
#include "services/Tools/DumperRunHost.hpp"
#include "services/Tools/ExecutorRunHost.hpp"

#include "core/Contracts/Database/IAdaptable.hpp"
#include "core/Helpers/SqlQuote.hpp"
#include "core/Model/MetaDatabase.hpp"
#include "core/Model/MetaJson.hpp"
#include "core/Supports/Database/MariaDB/MariaDBConnection.hpp"
#include "tests/core/Supports/Database/MariaDB/GrammarFixture.hpp"
#include "tests/core/Supports/Database/MariaDB/ServerRecord.hpp"
#include "tests/application/Tools/ClientRun.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

using Tavrin::Tools::DdlKind;
using Tavrin::Tools::DumperRunHost;
using Tavrin::Tools::ExecutorRunHost;
using Tavrin::Verdane::Contracts::ThreadProgress;
using Tavrin::Verdane::MetaModel::MetaDatabase;
using Tavrin::Verdane::MetaModel::MetaTable;
using Tavrin::Verdane::Supports::Database::MariaDB::MariaDBConnection;
using Tavrin::TestSupport::run_client;
namespace Sql = Tavrin::Verdane::Helpers::Sql;
namespace fs = std::filesystem;

// Every kind of value a dump must carry exactly, a table crossing the old 1000-row page size, a
// foreign-key cycle, a view read by another view (named so that name order is the wrong order),
// routines with bodies full of ";", a trigger that would change restored rows if it existed
// before them, and an event.
const char* const fixture[] = {
    "CREATE TABLE kinds (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, t TINYINT, big BIGINT UNSIGNED, "
    "d DECIMAL(30,10), f FLOAT, g DOUBLE, dt DATETIME(6), ts TIMESTAMP(6) NULL, tm TIME(3), y YEAR, bits BIT(5), "
    "c CHAR(3), v VARCHAR(64), tx TEXT, bn BINARY(4), vb VARBINARY(16), bl BLOB, e ENUM('a','it''s'), "
    "st SET('p','q'), j JSON, twice INT AS (t * 2) VIRTUAL)",
    "INSERT INTO kinds (id, t, big, d, f, g, dt, ts, tm, y, bits, c, v, tx, bn, vb, bl, e, st, j) VALUES "
    "(0, -128, 18446744073709551615, 12345678901234567890.0123456789, 1.5, 0.1, '2024-02-29 23:59:59.123456', "
    "'2038-01-19 03:14:07.999999', '-838:59:59.000', 2155, b'10101', 'ab', 'Zoë ✓ 😀 \\'q\\' \"d\" \\\\ ;', "
    "'line\\nnext\\r\\ttab\\Z', X'00010200', X'00FF00', X'0000', 'it''s', 'p,q', '{\"k\": [1, null]}'), "
    "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL), "
    "(NULL, 0, 0, -0.0000000001, -3.4e38, 1.7976931348623157e308, '1000-01-01 00:00:00.000001', "
    "'1970-01-01 00:00:01', '838:59:59.999', 1901, b'0', '', '', '', X'', X'', X'', 'a', '', '[]')",
    "CREATE TABLE many (id INT PRIMARY KEY, label VARCHAR(40), amount DECIMAL(12,2))",
    "INSERT INTO many SELECT seq, CONCAT('row ', seq), seq / 7 FROM seq_1_to_2500",
    "SET FOREIGN_KEY_CHECKS = 0",
    "CREATE TABLE hen (id INT PRIMARY KEY, egg_id INT, CONSTRAINT hen_egg FOREIGN KEY (egg_id) REFERENCES egg (id))",
    "CREATE TABLE egg (id INT PRIMARY KEY, hen_id INT, CONSTRAINT egg_hen FOREIGN KEY (hen_id) REFERENCES hen (id))",
    "INSERT INTO hen VALUES (1, 1), (2, 2)",
    "INSERT INTO egg VALUES (1, 1), (2, 1)",
    "SET FOREIGN_KEY_CHECKS = 1",
    "CREATE TABLE ledger (id INT PRIMARY KEY, amount INT)",
    "INSERT INTO ledger VALUES (1, 10), (2, 20)",
    "CREATE TRIGGER ledger_bump BEFORE INSERT ON ledger FOR EACH ROW BEGIN SET NEW.amount = NEW.amount + 1000; "
    "SET NEW.amount = NEW.amount * 2; END",
    "CREATE VIEW b_base AS SELECT id, label FROM many WHERE id % 2 = 0",
    "CREATE VIEW a_top AS SELECT id FROM b_base WHERE id < 10",
    "CREATE FUNCTION twice_of(x INT) RETURNS INT DETERMINISTIC BEGIN DECLARE r INT; SET r = x * 2; "
    "RETURN r; END",
    "CREATE PROCEDURE add_row(IN n INT) BEGIN INSERT INTO ledger VALUES (n, 1); SELECT 'done;' AS note; END",
    "CREATE EVENT nightly ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 00:00:00' DISABLE DO "
    "UPDATE ledger SET amount = amount + 1",
};
const char* const tables[] = {"kinds", "many", "hen", "egg", "ledger"};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DumpRoundTrip : public ::testing::Test {
protected:
    void start(const Tavrin::TestSupport::ServerParams& server) {
        params_ = server;
        conn_ = MariaDBConnection::create();
        conn_->open(Tavrin::TestSupport::server_record(params_));
        db_ = Tavrin::TestSupport::unique_schema_name("dump");
        file_ = (fs::temp_directory_path() / (db_ + ".sql")).string();
    }
    void TearDown() override {
        if (!conn_) return;
        conn_->execute_no_query("DROP DATABASE IF EXISTS " + Sql::quote_identifier(db_));
        conn_->close();
        std::error_code ignored;
        if (!getenv("KEEP_DUMP")) fs::remove(file_, ignored);
        fs::remove(file_ + ".mariadb-dump", ignored);
    }

    void create_fixture() {
        conn_->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db_));
        conn_->execute_no_query("USE " + Sql::quote_identifier(db_));
        for (const char* statement : fixture) {
            try {
                conn_->execute_no_query(statement);
            } catch (const std::exception& e) {
                FAIL() << e.what() << "\n" << statement;
            }
        }
    }

    std::map<std::string, std::string> checksums() {
        std::map<std::string, std::string> sums;
        for (const char* table : tables) {
            auto model = conn_->execute_as_model("CHECKSUM TABLE " + Sql::quote_name(db_, table) + " EXTENDED");
            sums[table] = model->get_n_items() ? model->get_value_at(1, 0)->to_string() : "missing";
        }
        return sums;
    }

    std::string metadata() {
        // The catalogue writes a view's names unqualified for a session inside the view's database.
        conn_->execute_no_query("USE " + Sql::quote_identifier(db_));
        auto database = std::make_shared<MetaDatabase>(db_);
        conn_->adapter()->fill_meta_database(database, true);
        // The average row length is a statistic of the rows' history, not part of the table.
        for (const auto& schema : *database->get_schemas())
            for (const auto& table : *schema->get_tables()) table->get_options()->erase("AVG_ROW_LENGTH");
        return Tavrin::Verdane::MetaModel::serialize(*database).dump(1);
    }

    std::shared_ptr<ThreadProgress> dump(std::vector<Tavrin::Verdane::MetaModel::MetaObjectPtr> objects,
                                         DdlKind kinds = Tavrin::Tools::all_ddl, bool rows = true) {
        auto progress = ThreadProgress::create();
        DumperRunHost::create({file_, kinds, "MariaDB", std::move(objects), rows}, conn_, progress)
            ->run();
        return progress;
    }

    std::shared_ptr<ThreadProgress> execute(const std::string& file) {
        auto progress = ThreadProgress::create();
        ExecutorRunHost::create({file, "UTF-8", false, ""}, conn_, progress)->run();
        return progress;
    }

    std::vector<std::string> client_args(const char* program) const {
        return Tavrin::TestSupport::client_args(params_, program);
    }

    Tavrin::TestSupport::ServerParams params_;
    std::shared_ptr<MariaDBConnection> conn_;
    std::string db_;
    std::string file_;
};

// Partial files of the target left beside it.
std::size_t partial_files(const std::string& target) {
    const fs::path path(target);
    std::size_t found = 0;
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().rfind(path.filename().string() + ".partial-", 0) == 0) ++found;
    return found;
}

std::string messages(const ThreadProgress& progress) {
    std::string text;
    for (const auto& line : progress.messages) text += line + "\n";
    return text;
}

TEST_F(DumpRoundTrip, RestoredByOurRunnerAndByTheClientAndTheClientsDumpRunsHere) {
    TAVRIN_REQUIRE_SERVER(server);
    start(server);
    ASSERT_NO_FATAL_FAILURE(create_fixture());
    const auto sums = checksums();
    const std::string meta = metadata();
    for (const char* table : tables) ASSERT_NE(sums.at(table), "missing") << table;

    auto progress = dump({std::make_shared<MetaDatabase>(db_)});
    {
        std::lock_guard guard(progress->mutex);
        EXPECT_TRUE(progress->finished);
        EXPECT_EQ(progress->error, 0u);
        // One database before the data, five tables after it: the counters end together.
        EXPECT_EQ(progress->total, 1u + std::size(tables));
        EXPECT_EQ(progress->processed, 1u + std::size(tables));
        ASSERT_EQ(progress->messages.size(), 1u) << messages(*progress);
        EXPECT_NE(progress->messages.front().find("Dump work finished"), std::string::npos);
    }
    // Without rows the tables are not counted a second time: the summary still ends complete.
    {
        auto structure = dump({std::make_shared<MetaDatabase>(db_)}, Tavrin::Tools::all_ddl, false);
        std::lock_guard guard(structure->mutex);
        EXPECT_TRUE(structure->finished);
        EXPECT_EQ(structure->total, 1u);
        EXPECT_EQ(structure->processed, 1u);
        // Rows are written qualified; the procedure's own INSERT is not.
        EXPECT_EQ(read_file(file_).find("INSERT INTO " + Sql::quote_identifier(db_) + "."), std::string::npos);
    }
    progress = dump({std::make_shared<MetaDatabase>(db_)});
    const std::string script = read_file(file_);
    // Settings first, restored last; every row one INSERT naming its database and columns.
    EXPECT_EQ(script.rfind("SET @OLD_CHARACTER_SET_CLIENT", 0), 0u) << script.substr(0, 200);
    EXPECT_NE(script.find("SQL_MODE='NO_AUTO_VALUE_ON_ZERO'"), std::string::npos);
    EXPECT_NE(script.find("INSERT INTO " + Sql::quote_name(db_, "many") + "(`id`, `label`, `amount`) VALUES(2500, "),
              std::string::npos);
    // The trigger comes after the rows, as it was typed, created from inside its database.
    const auto trigger = script.find("TRIGGER ledger_bump BEFORE INSERT ON ledger FOR EACH ROW BEGIN");
    ASSERT_NE(trigger, std::string::npos);
    EXPECT_LT(script.find("INSERT INTO " + Sql::quote_name(db_, "ledger")), trigger);
    EXPECT_LT(script.find("USE " + Sql::quote_identifier(db_) + ";\nDELIMITER ;;\n"), trigger);
    EXPECT_EQ(script.find(" LIMIT "), std::string::npos);

    const std::string drop = "DROP DATABASE " + Sql::quote_identifier(db_);
    struct Restore {
        const char* name;
        std::function<void()> run;
    };
    const Restore restores[] = {
        {"our runner",
         [&] {
             auto run = execute(file_);
             std::lock_guard guard(run->mutex);
             EXPECT_TRUE(run->finished);
             EXPECT_EQ(run->error, 0u) << messages(*run);
         }},
        {"mariadb client",
         [&] {
             auto args = client_args("mariadb");
             EXPECT_EQ(run_client(args, params_.password, file_, ""), 0);
         }},
    };
    for (const auto& restore : restores) {
        SCOPED_TRACE(restore.name);
        conn_->execute_no_query(drop);
        restore.run();
        EXPECT_EQ(checksums(), sums);
        EXPECT_EQ(metadata(), meta);
    }

    // The client's own dump of the restored database runs through our runner.
    auto args = client_args("mariadb-dump");
    for (const char* option : {"--routines", "--events", "--triggers", "--databases"}) args.push_back(option);
    args.push_back(db_);
    const std::string theirs = file_ + ".mariadb-dump";
    ASSERT_EQ(run_client(args, params_.password, "", theirs), 0);
    conn_->execute_no_query(drop);
    auto run = execute(theirs);
    {
        std::lock_guard guard(run->mutex);
        EXPECT_EQ(run->error, 0u) << messages(*run);
    }
    EXPECT_EQ(checksums(), sums);
    EXPECT_EQ(metadata(), meta);
}


// The grammar fixture dumped from a session in either escaping mode comes back exactly (every
// object's SHOW CREATE text, every table's checksum) through our runner and through the client,
// and the client's own dump of it runs through our runner on a session in that mode. In the
// second round the client's session starts without backslash escapes as well, as on a server
// that runs so (set per session: other tests share the server).
TEST_F(DumpRoundTrip, EveryFormOfTheGrammarComesBackInBothEscapingModes) {
    TAVRIN_REQUIRE_SERVER(server);
    start(server);
    const std::string q = Sql::quote_identifier(db_);
    conn_->execute_no_query("CREATE DATABASE " + q);
    conn_->execute_no_query("USE " + q);
    for (const auto& statement : Tavrin::TestSupport::grammar_fixture()) {
        try {
            conn_->execute_no_query(statement);
        } catch (const std::exception& e) {
            FAIL() << e.what() << "\n" << statement;
        }
    }
    const auto texts = Tavrin::TestSupport::show_all(*conn_);
    const auto sums = Tavrin::TestSupport::checksum_all(*conn_);
    for (const auto& [name, text] : texts) ASSERT_NE(text, "(missing)") << name;

    const auto compare = [&] {
        conn_->execute_no_query("USE " + q);
        const auto now = Tavrin::TestSupport::show_all(*conn_);
        for (const auto& [name, text] : texts) EXPECT_EQ(now.at(name), text) << name;
        EXPECT_EQ(Tavrin::TestSupport::checksum_all(*conn_), sums);
    };
    for (const auto escapes : {Sql::Escapes::backslash, Sql::Escapes::no_backslash}) {
        SCOPED_TRACE(escapes == Sql::Escapes::backslash ? "backslash escapes" : "NO_BACKSLASH_ESCAPES");
        Tavrin::TestSupport::set_session_escapes(*conn_, escapes);
        auto progress = dump({std::make_shared<MetaDatabase>(db_)});
        {
            std::lock_guard guard(progress->mutex);
            EXPECT_EQ(progress->error, 0u);
            EXPECT_EQ(progress->processed, progress->total);
            EXPECT_EQ(progress->messages.size(), 1u) << messages(*progress);
        }
        struct Restore {
            const char* name;
            std::function<void(const std::string&)> run;
        };
        const Restore restores[] = {
            {"our runner",
             [&](const std::string& file) {
                 auto run = execute(file);
                 std::lock_guard guard(run->mutex);
                 EXPECT_EQ(run->error, 0u) << messages(*run);
             }},
            {"mariadb client",
             [&](const std::string& file) {
                 // Its session starts in the mode of the source, as on a server that runs in it.
                 auto args = client_args("mariadb");
                 if (escapes == Sql::Escapes::no_backslash)
                     args.push_back("--init-command=SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
                 EXPECT_EQ(run_client(args, params_.password, file, ""), 0);
             }},
        };
        for (const auto& restore : restores) {
            SCOPED_TRACE(restore.name);
            conn_->execute_no_query("DROP DATABASE " + q);
            restore.run(file_);
            compare();
        }

        // The client's own dump of it, run by ours on a session in this mode. (That dump creates
        // stand-in views first, which a view WITH CHECK OPTION over another view cannot be built
        // on: the client's restore fails there too, so that one view is left out.)
        auto args = client_args("mariadb-dump");
        for (const char* option : {"--routines", "--events", "--triggers", "--databases"}) args.push_back(option);
        args.push_back("--ignore-table=" + db_ + ".a_top");
        args.push_back(db_);
        const std::string theirs = file_ + ".mariadb-dump";
        ASSERT_EQ(run_client(args, params_.password, "", theirs), 0);
        conn_->execute_no_query("DROP DATABASE " + q);
        auto run = execute(theirs);
        {
            std::lock_guard guard(run->mutex);
            EXPECT_EQ(run->error, 0u) << messages(*run);
        }
        conn_->execute_no_query("USE " + q);
        EXPECT_EQ(Tavrin::TestSupport::checksum_all(*conn_), sums);
        // The whole database again for the next round.
        conn_->execute_no_query("DROP DATABASE " + q);
        execute(file_);
    }
    Tavrin::TestSupport::set_session_escapes(*conn_, Sql::Escapes::backslash);
}

TEST_F(DumpRoundTrip, AnObjectThatCannotBeReadFailsTheRunAndLeavesTheTargetAsItWas) {
    TAVRIN_REQUIRE_SERVER(server);
    start(server);
    conn_->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db_));
    conn_->execute_no_query("CREATE TABLE " + Sql::quote_name(db_, "kept") + " (id INT)");
    conn_->execute_no_query("INSERT INTO " + Sql::quote_name(db_, "kept") + " VALUES (7)");
    std::ofstream(file_) << "previous";

    // A table that is not there: its line, counted, and no script that looks whole.
    auto progress = dump({std::make_shared<MetaTable>(db_, db_, "gone"), std::make_shared<MetaTable>(db_, db_, "kept")});
    {
        std::lock_guard guard(progress->mutex);
        EXPECT_TRUE(progress->finished);
        EXPECT_EQ(progress->error, 1u);
        ASSERT_EQ(progress->messages.size(), 2u) << messages(*progress);
        EXPECT_NE(progress->messages.front().find("gone"), std::string::npos);
        EXPECT_NE(progress->messages.back().find("was not written"), std::string::npos);
    }
    EXPECT_EQ(read_file(file_), "previous");
    EXPECT_EQ(partial_files(file_), 0u);

    // A file that cannot be written: one line, finished, nothing read.
    auto blocked = ThreadProgress::create();
    auto host = DumperRunHost::create({fs::temp_directory_path().string(), DdlKind::none, "",
                                       {std::make_shared<MetaDatabase>(db_)}},
                                      conn_, blocked);
    host->run();
    EXPECT_NE(host->get_file_error().find(fs::temp_directory_path().string()), std::string::npos);
    std::lock_guard guard(blocked->mutex);
    EXPECT_TRUE(blocked->finished);
    EXPECT_EQ(blocked->processed, 0u);
    ASSERT_EQ(blocked->messages.size(), 1u);
    EXPECT_NE(blocked->messages.front().find(fs::temp_directory_path().string()), std::string::npos);
}

// A run stopped while a large table streams (its session killed from another session, or the run
// cancelled) fails: the worker says so, the error is counted, the target keeps what it held and no
// partial file is left.
TEST_F(DumpRoundTrip, ARunStoppedMidwayFailsAndLeavesTheTargetAsItWas) {
    TAVRIN_REQUIRE_SERVER(server);
    start(server);
    conn_->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db_));
    conn_->execute_no_query("CREATE TABLE " + Sql::quote_name(db_, "big") + " (id INT PRIMARY KEY, pad VARCHAR(100))");
    conn_->execute_no_query("INSERT INTO " + Sql::quote_name(db_, "big") +
                            " SELECT seq, REPEAT('x', 100) FROM " + Sql::quote_name(db_, "seq_1_to_1000000"));
    auto observer = MariaDBConnection::create();
    observer->open(Tavrin::TestSupport::server_record(params_));
    // The session streaming the table's rows, 0 while there is none.
    const auto streaming = [&]() -> long long {
        auto id = observer->execute_as_scalar("SELECT MIN(ID) FROM information_schema.PROCESSLIST WHERE INFO LIKE "
                                              "'%FROM " + Sql::quote_name(db_, "big") + "%' AND ID <> CONNECTION_ID()");
        return id && !id->get_is_null() ? std::stoll(id->to_string()) : 0;
    };
    struct Case {
        const char* name;
        std::function<void(DumperRunHost&, long long session)> stop;
        const char* says;
    };
    const Case cases[] = {
        {"the session killed", [&](DumperRunHost&, long long session) {
             observer->execute_no_query("KILL " + std::to_string(session)); }, ""},
        {"cancelled", [](DumperRunHost& host, long long) { host.cancel(); }, "cancelled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file_, std::ios::trunc) << "previous";
        auto progress = ThreadProgress::create();
        auto host = DumperRunHost::create({file_, Tavrin::Tools::all_ddl, "MariaDB",
                                           {std::make_shared<MetaTable>(db_, db_, "big")}}, conn_, progress);
        bool written = true;
        std::thread worker([&] { written = host->run(); });
        long long session = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!(session = streaming()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_NE(session, 0) << "the rows were never read";
        c.stop(*host, session);
        worker.join();

        EXPECT_FALSE(written);
        {
            std::lock_guard guard(progress->mutex);
            EXPECT_TRUE(progress->finished);
            EXPECT_GE(progress->error, 1u);
            ASSERT_FALSE(progress->messages.empty());
            EXPECT_NE(progress->messages.back().find("was not written"), std::string::npos) << messages(*progress);
            EXPECT_NE(messages(*progress).find(c.says), std::string::npos) << messages(*progress);
            EXPECT_EQ(messages(*progress).find("Dump work finished"), std::string::npos);
        }
        EXPECT_FALSE(host->get_error().empty());
        EXPECT_EQ(read_file(file_), "previous");
        EXPECT_EQ(partial_files(file_), 0u);
    }
    observer->close();
}

// TIMESTAMP rows are written in UTC, as the script restores them, whatever zone the user's session
// is in; rows read on the user's own session (when a second session cannot be opened) leave that
// session's zone as it was.
TEST_F(DumpRoundTrip, TimestampsAreWrittenInUtcOnEitherSession) {
    TAVRIN_REQUIRE_SERVER(server);
    start(server);
    conn_->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db_));
    conn_->execute_no_query("SET time_zone = '+00:00'");
    conn_->execute_no_query("CREATE TABLE " + Sql::quote_name(db_, "stamps") + " (at TIMESTAMP(3) NULL)");
    conn_->execute_no_query("INSERT INTO " + Sql::quote_name(db_, "stamps") + " VALUES ('2001-02-03 04:05:06.789')");

    for (const bool second_session : {true, false}) {
        SCOPED_TRACE(second_session ? "second session" : "the user's session");
        // The record the connection was opened with no longer opens a session.
        if (!second_session) conn_->get_server()->set_password(params_.password + "-changed");
        conn_->execute_no_query("SET time_zone = '+05:00'");
        auto progress = dump({std::make_shared<MetaTable>(db_, db_, "stamps")});
        {
            std::lock_guard guard(progress->mutex);
            EXPECT_EQ(progress->messages.size(), 1u) << messages(*progress);
        }
        EXPECT_NE(read_file(file_).find("VALUES('2001-02-03 04:05:06.789');"), std::string::npos) << read_file(file_);
        EXPECT_EQ(conn_->execute_as_scalar("SELECT @@SESSION.time_zone")->to_string(), "+05:00");
    }
}

// Rows read on the user's own session never end a transaction the user has open there: they are
// read inside it (the uncommitted row is in the file) and the user can still roll it back.
TEST_F(DumpRoundTrip, ATransactionTheUserHasOpenIsNotEnded) {
    TAVRIN_REQUIRE_SERVER(server);
    start(server);
    conn_->execute_no_query("CREATE DATABASE " + Sql::quote_identifier(db_));
    const std::string table = Sql::quote_name(db_, "work");
    conn_->execute_no_query("CREATE TABLE " + table + " (id INT PRIMARY KEY) ENGINE=InnoDB");
    conn_->execute_no_query("INSERT INTO " + table + " VALUES (1)");
    // No second session: the rows come from the user's session.
    conn_->get_server()->set_password(params_.password + "-changed");
    conn_->execute_no_query("BEGIN");
    conn_->execute_no_query("INSERT INTO " + table + " VALUES (2)");

    auto progress = dump({std::make_shared<MetaTable>(db_, db_, "work")});
    {
        std::lock_guard guard(progress->mutex);
        EXPECT_EQ(progress->messages.size(), 1u) << messages(*progress);
    }
    EXPECT_NE(read_file(file_).find("VALUES(2);"), std::string::npos) << read_file(file_);
    EXPECT_EQ(conn_->execute_as_scalar("SELECT @@in_transaction")->to_string(), "1");
    conn_->execute_no_query("ROLLBACK");
    EXPECT_EQ(conn_->execute_as_scalar("SELECT COUNT(*) FROM " + table)->to_string(), "1");
}

// Each DDL switch that is off leaves its kind out of the script; the rows are always written.
TEST_F(DumpRoundTrip, DdlSwitchesChooseWhatIsCreated) {
    TAVRIN_REQUIRE_SERVER(server);
    start(server);
    const std::string q = Sql::quote_identifier(db_);
    conn_->execute_no_query("CREATE DATABASE " + q);
    conn_->execute_no_query("CREATE TABLE " + q + ".t (id INT)");
    conn_->execute_no_query("INSERT INTO " + q + ".t VALUES (5)");
    conn_->execute_no_query("CREATE TRIGGER " + q + ".trg BEFORE INSERT ON " + q + ".t FOR EACH ROW SET NEW.id = NEW.id");
    conn_->execute_no_query("CREATE VIEW " + q + ".v AS SELECT id FROM " + q + ".t");
    conn_->execute_no_query("CREATE FUNCTION " + q + ".f() RETURNS INT DETERMINISTIC RETURN 1");
    conn_->execute_no_query("CREATE EVENT " + q + ".e ON SCHEDULE EVERY 1 DAY DISABLE DO SET @x = 1");

    struct Case {
        DdlKind kinds;
        bool database, table, view, function, event;
    };
    const Case cases[] = {
        {Tavrin::Tools::all_ddl, true, true, true, true, true},
        {DdlKind::none, false, false, false, false, false},
        {DdlKind::table, false, true, false, false, false},
        {DdlKind::database | DdlKind::view | DdlKind::function, true, false, true, true, false},
        {DdlKind::schema, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Tavrin::Tools::ddl_label(c.kinds));
        auto progress = dump({std::make_shared<MetaDatabase>(db_)}, c.kinds);
        {
            std::lock_guard guard(progress->mutex);
            EXPECT_EQ(progress->messages.size(), 1u) << messages(*progress);
        }
        const std::string text = read_file(file_);
        EXPECT_EQ(text.find("CREATE DATABASE") != std::string::npos, c.database) << text;
        EXPECT_EQ(text.find("CREATE TABLE") != std::string::npos, c.table) << text;
        EXPECT_EQ(text.find("TRIGGER") != std::string::npos, c.table) << text;
        EXPECT_EQ(text.find(" VIEW ") != std::string::npos, c.view) << text;
        EXPECT_EQ(text.find("FUNCTION") != std::string::npos, c.function) << text;
        EXPECT_EQ(text.find("EVENT") != std::string::npos, c.event) << text;
        EXPECT_NE(text.find("VALUES(5);"), std::string::npos) << text;
    }
}

} // namespace
